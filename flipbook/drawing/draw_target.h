// Where frames go on screen: a control's graphics and its place in them.
#pragma once

#include <cstdint>

#include "host_abi.h"
#include "malloc_allocated.h"

namespace flipbook {

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;  // slot 0
};

class DrawingDevice;

// What of a cell of the surface's dirty grid changed since the cell last reached the window:
// the bounds of every area marked in it, in the frame's coordinates, right and bottom exclusive;
// empty (right <= left) for all of it.
struct CellChange {
  int16_t left, top, right, bottom;
};

class WindowTarget : public DrawTarget, public MallocAllocated {
 public:
  ~WindowTarget() override;  // gives the graphics back
  WindowTarget(const WindowTarget&) = delete;
  WindowTarget& operator=(const WindowTarget&) = delete;

  int32_t left = 0;  // the control's edges in the coordinates of its graphics object
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  REALobject graphics = nullptr;  // held

  // One per cell of the grid the target was made with, all empty at first; null without memory
  // for them, and then whole cells reach the window.
  CellChange* cellChanges = nullptr;
  int32_t cellCount = 0;
  void KeepCellChanges(int32_t cells);

 private:
  friend class DrawingDevice;
  explicit WindowTarget(REALobject control);
};

}  // namespace flipbook
