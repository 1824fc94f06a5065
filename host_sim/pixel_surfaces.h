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
  // A real top-level window (Windows build; real_window.cpp): `dc` is its own device context,
  // `sent` holds what the plug-ins copied into it, and the control is repainted through the
  // host's redraw entry until it is closed.
  void* window = nullptr;  // HWND
  std::shared_ptr<PixelSurface> sent;
  REALobject control = nullptr;
  bool controlClosed = false;

  ~PixelSurface();
};

// A blank DIB section of that size and depth, selected into a DC of its own; null for a size or
// depth the host's pictures cannot have.
std::shared_ptr<PixelSurface> MakeSurface(int width, int height, int depth);
// The window surfaces alive, so that a BitBlt can be told apart by its destination DC.
std::vector<PixelSurface*>& Windows();
// A copy the host has just seen reach `destination`: repeated into the `sent` pixels of the real
// window whose DC that is.
void MirrorWindowCopy(void* destination, int x, int y, int width, int height, void* source,
                      int sourceX, int sourceY, uint32_t rop);
// real_window.cpp: the window itself goes (its DC with it).
void DestroyRealWindow(PixelSurface& surface);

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
// A control's bounds (its default size at (0, 0) until set).
hostabi::HostRect BoundsOf(Host& host, SimObject* control);
// A live control of this host; throws CallError otherwise.
SimObject* ControlObject(const Host& host, REALobject control);

}  // namespace hostsim
