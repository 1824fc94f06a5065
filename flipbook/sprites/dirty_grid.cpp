// The dirty grid and the rectangle tests, in the host's 16-bit rectangle arithmetic.
#include "rect16.h"
#include "renderer.h"

namespace flipbook {
namespace {

int16_t Short(int32_t v) {
  return static_cast<int16_t>(v);
}

}  // namespace

bool BoundsOverlap(const SpriteRecord* a, const SpriteRecord* b) {
  if (a->Bitmap == nullptr || b->Bitmap == nullptr) return false;
  return Overlap(CurrentRect(a), CurrentRect(b));
}

bool LastBoundsOverlap(const SpriteRecord* a, const SpriteRecord* b) {
  return Overlap(LastRect(a), LastRect(b));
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
