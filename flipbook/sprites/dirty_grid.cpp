// The dirty grid and the rectangle tests, in the host's 16-bit rectangle arithmetic.
#include <algorithm>

#include "draw_target.h"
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

namespace {

// MarkDirty, with what changed in the area when that is known (else all of it did).
void MarkCells(SurfaceRecord* s, int16_t x, int16_t y, int16_t width, int16_t height,
               const ChangedPixels* changed) {
  if (s->DirtyGrid == nullptr) return;
  int32_t c0 = CellIndex(x, kCellSize), c1 = CellIndex(Short(x + width), kCellSize);
  int32_t r0 = CellIndex(y, kCellSize), r1 = CellIndex(Short(y + height), kCellSize);
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > s->GridColumns - 1) c1 = s->GridColumns - 1;
  if (r1 > s->GridRows - 1) r1 = s->GridRows - 1;
  // What changed, for the copy to the window to take no more of a cell than that.
  CellChange* changes = s->Screen != nullptr && s->Screen->cellCount == s->GridColumns * s->GridRows
                            ? s->Screen->cellChanges
                            : nullptr;
  if (changed != nullptr && (changed->right <= changed->left || changed->bottom <= changed->top)) {
    // Nothing changed in the area (a sprite drawn again where it showed): its cells are dirty,
    // and those that were not have nothing to copy.
    for (int32_t row = r0; row <= r1; ++row) {
      uint8_t* dirty = s->DirtyGrid + row * s->GridColumns;
      for (int32_t column = c0; column <= c1; ++column) {
        if (dirty[column] != 0) continue;
        dirty[column] = 1;
        if (changes != nullptr) changes[row * s->GridColumns + column] = kNothingChanged;
      }
    }
    return;
  }
  // The area as the cells take it: its far edges count. Pixels known to have changed count as
  // they are.
  int32_t left = x, top = y, right = Short(x + width) + 1, bottom = Short(y + height) + 1;
  if (changed != nullptr) {
    left = changed->left;
    top = changed->top;
    right = changed->right;
    bottom = changed->bottom;
  }
  for (int32_t row = r0; row <= r1; ++row) {
    for (int32_t column = c0; column <= c1; ++column) {
      const int32_t cell = row * s->GridColumns + column;
      const bool wasDirty = s->DirtyGrid[cell] != 0;
      s->DirtyGrid[cell] = 1;
      if (changes == nullptr) continue;
      CellChange& a = changes[cell];
      // A cell dirty without an area of its own (all of it) stays whole.
      if (wasDirty && WholeCell(a)) continue;
      const int32_t cellLeft = kCellSize * column, cellTop = kCellSize * row;
      const int32_t l = std::max(left, cellLeft), t = std::max(top, cellTop);
      const int32_t r = std::min(right, cellLeft + kCellSize);
      const int32_t b = std::min(bottom, cellTop + kCellSize);
      if (l >= r || t >= b) {
        // Nothing that changed lies in the cell; without that knowledge, all of it may have.
        if (changed == nullptr) {
          a = {};
        } else if (!wasDirty) {
          a = kNothingChanged;
        }
      } else if (!wasDirty) {
        a = {Short(l), Short(t), Short(r), Short(b)};
      } else {
        a = {Short(std::min<int32_t>(a.left, l)), Short(std::min<int32_t>(a.top, t)),
             Short(std::max<int32_t>(a.right, r)), Short(std::max<int32_t>(a.bottom, b))};
      }
    }
  }
}

}  // namespace

void MarkDirty(SurfaceRecord* s, int16_t x, int16_t y, int16_t width, int16_t height) {
  MarkCells(s, x, y, width, height, nullptr);
}

void MarkDirtyWhereChanged(SurfaceRecord* s, int16_t x, int16_t y, int16_t width, int16_t height,
                           const ChangedPixels& changed) {
  MarkCells(s, x, y, width, height, &changed);
}

}  // namespace flipbook
