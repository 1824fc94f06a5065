// Rectangles as the overlap tests take them: edges in the host's 16-bit arithmetic, right and
// bottom exclusive.
#pragma once

#include <cstdint>

#include "offscreen_bitmap.h"
#include "sprite_records.h"

namespace flipbook {

struct Rect16 {
  int16_t left, top, right, bottom;
};

inline Rect16 MakeRect16(int32_t x, int32_t y, int32_t width, int32_t height) {
  const auto left = static_cast<int16_t>(x), top = static_cast<int16_t>(y);
  return {left, top, static_cast<int16_t>(left + static_cast<int16_t>(width)),
          static_cast<int16_t>(top + static_cast<int16_t>(height))};
}

// Strictly: rectangles that only touch do not overlap.
inline bool Overlap(const Rect16& a, const Rect16& b) {
  return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

// Where the sprite is now (it needs a Bitmap), and where it was last drawn.
inline Rect16 CurrentRect(const SpriteRecord* s) {
  return MakeRect16(s->X, s->Y, s->Bitmap->width, s->Bitmap->height);
}
inline Rect16 LastRect(const SpriteRecord* s) {
  return MakeRect16(s->LastX, s->LastY, s->LastWidth, s->LastHeight);
}

}  // namespace flipbook
