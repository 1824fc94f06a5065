// The dirty grid and the rectangle tests, in the host's 16-bit rectangle arithmetic.
#include "offscreen_bitmap.h"
#include "renderer.h"

namespace flipbook {
namespace {

int16_t Short(int32_t v) {
  return static_cast<int16_t>(v);
}

struct Rect16 {
  int16_t left, top, right, bottom;
};

Rect16 MakeRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  return {Short(x), Short(y), Short(Short(x) + Short(width)), Short(Short(y) + Short(height))};
}

// Strictly: rectangles that only touch do not overlap.
bool Overlap(const Rect16& a, const Rect16& b) {
  return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

}  // namespace

bool BoundsOverlap(const SpriteRecord* a, const SpriteRecord* b) {
  if (a->Bitmap == nullptr || b->Bitmap == nullptr) return false;
  return Overlap(MakeRect(a->X, a->Y, a->Bitmap->width, a->Bitmap->height),
                 MakeRect(b->X, b->Y, b->Bitmap->width, b->Bitmap->height));
}

bool LastBoundsOverlap(const SpriteRecord* a, const SpriteRecord* b) {
  return Overlap(MakeRect(a->LastX, a->LastY, a->LastWidth, a->LastHeight),
                 MakeRect(b->LastX, b->LastY, b->LastWidth, b->LastHeight));
}

void MarkDirty(SurfaceRecord* s, int16_t x, int16_t y, int16_t width, int16_t height) {
  if (s->DirtyGrid == nullptr) return;
  int32_t c0 = CellIndex(x, kCellSize), c1 = CellIndex(Short(x + width), kCellSize);
  int32_t r0 = CellIndex(y, kCellSize), r1 = CellIndex(Short(y + height), kCellSize);
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > s->GridColumns - 1) c1 = s->GridColumns - 1;
  if (r1 > s->GridRows - 1) r1 = s->GridRows - 1;
  for (int32_t row = r0; row <= r1; ++row) {
    for (int32_t column = c0; column <= c1; ++column)
      s->DirtyGrid[row * s->GridColumns + column] = 1;
  }
}

}  // namespace flipbook
