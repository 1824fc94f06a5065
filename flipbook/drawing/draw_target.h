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
// empty (right <= left) for all of it; or kNothingChanged, for a cell marked where no pixel
// changed, which need not reach the window at all.
struct CellChange {
  int16_t left, top, right, bottom;
};
inline constexpr CellChange kNothingChanged = {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
inline bool NothingChanged(const CellChange& c) {
  return c.left == INT16_MAX && c.top == INT16_MAX && c.right == INT16_MIN && c.bottom == INT16_MIN;
}
inline bool WholeCell(const CellChange& c) {
  return c.right <= c.left && !NothingChanged(c);
}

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
