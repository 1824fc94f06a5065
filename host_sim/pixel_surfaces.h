// Pixels of host_sim's pictures and windows: DIB sections that stay selected in a DC of their
// own, so that plug-ins and tests reach them through GDI like any other bitmap.
#pragma once

#include <memory>
#include <vector>

#include "pictures.h"
#include "win32_api.h"

namespace hostsim {

struct PixelSurface {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  unsigned char* bits = nullptr;
  int width = 0, height = 0, depth = 0, stride = 0;
  bool isWindow = false;
  std::vector<WindowCopy> copies;  // window surfaces: BitBlt calls that reached them

  ~PixelSurface();
};

// What a Picture, Graphics or control object carries besides its instance data.
struct DrawingData {
  // A picture's pixels; what a graphics object draws on; a control's window.
  std::shared_ptr<PixelSurface> surface;
  int locks = 0;           // pictures: lockPictureDescription not yet undone
  uint32_t foreColor = 0;  // graphics: 0xRRGGBB
  bool hasBounds = false;  // controls
  hostabi::HostRect bounds = {};
};

// The object's drawing data, made on first use when `make` is set.
DrawingData* DrawingOf(SimObject* object, bool make = false);

}  // namespace hostsim
