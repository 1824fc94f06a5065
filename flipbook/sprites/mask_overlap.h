// Whether two pictures share an opaque pixel over a common rectangle, read from their packed
// opaque rows a word at a time.
#pragma once

#include <cstdint>

#include "pixel_engine.h"

namespace flipbook {

// Where a pair's common rectangle lies in one of its pictures: the picture's opaque rows (null
// words: opaque everywhere, as a picture without a mask is) and the rectangle's top left corner.
struct MaskArea {
  pixels::OpaqueRows rows;
  int32_t x = 0;
  int32_t y = 0;
};

// Whether the two `width` x `height` areas, each wholly inside its picture, have an opaque pixel
// at the same place. The first's words are taken as they lie, the second's bits shifted into
// their alignment; the test stops at the first row with a common opaque pixel.
bool OpaqueAreasMeet(const MaskArea& first, const MaskArea& second, int32_t width, int32_t height);

}  // namespace flipbook
