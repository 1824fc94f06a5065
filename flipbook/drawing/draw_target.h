// Where frames go on screen: a control's graphics and its place in them.
#pragma once

#include <cstdint>

#include "host_abi.h"

namespace flipbook {

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;  // slot 0
};

class DrawingDevice;

class WindowTarget : public DrawTarget {
 public:
  ~WindowTarget() override;  // gives the graphics back
  WindowTarget(const WindowTarget&) = delete;
  WindowTarget& operator=(const WindowTarget&) = delete;

  int32_t left = 0;  // the control's edges in the coordinates of its graphics object
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  REALobject graphics = nullptr;  // held

 private:
  friend class DrawingDevice;
  explicit WindowTarget(REALobject control);
};

}  // namespace flipbook
