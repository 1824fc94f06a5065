// The collision pass as it is specified, pixel by pixel through each bitmap's own IsOpaqueAt:
// what the plug-in's pass must raise, pair for pair, whatever way it finds them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "collision_set.h"
#include "offscreen_bitmap.h"
#include "sprite_records.h"

namespace collision_reference {

using flipbook::SpriteRecord;
using flipbook::SurfaceRecord;
using Pairs = std::vector<std::pair<REALobject, REALobject>>;

// Whether two sprites' pictures share an opaque pixel at their current positions: the
// rectangles in 64 bits, then every pixel of the common one, row by row, at the 16-bit
// coordinates IsOpaqueAt takes. The bitmaps' class lives in the plug-in, whose type information
// the dynamic-type check cannot see from here.
__attribute__((no_sanitize("vptr"))) inline bool PixelsCollide(const SpriteRecord* a,
                                                               const SpriteRecord* b) {
  if (a->Bitmap == nullptr || b->Bitmap == nullptr) return false;
  const int64_t aRight = int64_t{a->X} + a->Bitmap->width;
  const int64_t aBottom = int64_t{a->Y} + a->Bitmap->height;
  const int64_t bRight = int64_t{b->X} + b->Bitmap->width;
  const int64_t bBottom = int64_t{b->Y} + b->Bitmap->height;
  if (aRight < b->X || bRight < a->X || aBottom < b->Y || bBottom < a->Y) return false;
  const int64_t left = std::max<int64_t>(a->X, b->X), top = std::max<int64_t>(a->Y, b->Y);
  const int64_t w = std::min(aRight, bRight) - left, h = std::min(aBottom, bBottom) - top;
  for (int64_t row = 0; row < h; ++row) {
    for (int64_t column = 0; column < w; ++column) {
      if (a->Bitmap->IsOpaqueAt(static_cast<int16_t>(left - a->X + column),
                                static_cast<int16_t>(top - a->Y + row)) &&
          b->Bitmap->IsOpaqueAt(static_cast<int16_t>(left - b->X + column),
                                static_cast<int16_t>(top - b->Y + row))) {
        return true;
      }
    }
  }
  return false;
}

// One pass over `members` (in joining order) of `surface`: later members first, each against
// every earlier one, under the group rules; `during` runs after each pair is recorded, as the
// Collision event would, and may move sprites. A member without a picture here, or in group 0,
// takes no part; a sprite that loses its picture or leaves the surface ends its turn.
inline Pairs Pass(const SurfaceRecord* surface, const std::vector<SpriteRecord*>& members,
                  const std::function<void(SpriteRecord*, SpriteRecord*)>& during = nullptr) {
  auto takesPart = [surface](const SpriteRecord* s) {
    return s->Bitmap != nullptr && s->Surface == surface && s->Group != 0;
  };
  Pairs out;
  for (int32_t i = static_cast<int32_t>(members.size()) - 1; i >= 0; --i) {
    SpriteRecord* a = members[static_cast<size_t>(i)];
    const int32_t g = a->Group;
    if (g == 0 || !takesPart(a)) continue;
    for (int32_t j = i - 1; j >= 0; --j) {
      SpriteRecord* b = members[static_cast<size_t>(j)];
      if (!takesPart(b)) continue;
      if (g >= 0 && b->Group >= 0 && g == b->Group) continue;
      if (!PixelsCollide(a, b)) continue;
      out.push_back({a->Self, b->Self});
      if (during) during(a, b);
      if (a->Bitmap == nullptr || a->Surface != surface) break;
    }
  }
  return out;
}

// The members of the surface's tester, in joining order.
__attribute__((no_sanitize("vptr"))) inline std::vector<SpriteRecord*> Members(
    const SurfaceRecord* surface) {
  std::vector<SpriteRecord*> out;
  const flipbook::GrowArray& members = surface->Collisions->Members;
  for (int32_t i = 0; i < members.InUse; ++i)
    out.push_back(static_cast<SpriteRecord*>(members.Items[i]));
  return out;
}

}  // namespace collision_reference
