// The abstract pixel store of the sprite surface: what any off-screen image can do. The order of
// the virtual operations is part of the layout other code relies on.
#pragma once

#include <cstdint>

#include "host_abi.h"

namespace flipbook {

class OffscreenImage {
 public:
  virtual ~OffscreenImage() = default;  // slot 0
  // Slot 1: lets the PaintTile event (eventFunction, as GetEventInstance gives it, or null)
  // draw the 64 x 64 tile whose top-left pixel is (x, y) in this image.
  virtual void RenderTile(HostFunction eventFunction, REALobject control, int32_t column,
                          int32_t row, int16_t x, int16_t y) = 0;
  // Slot 2: moves the pixels dx to the right and dy down; the uncovered strip keeps its pixels.
  virtual void ScrollContents(int16_t dx, int16_t dy) = 0;
  // Slot 3: false only where the mask marks a transparent pixel.
  virtual bool IsOpaqueAt(int16_t x, int16_t y) = 0;
};

}  // namespace flipbook
