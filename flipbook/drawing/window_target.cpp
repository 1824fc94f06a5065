#include "draw_target.h"
#include "host_services.h"

namespace flipbook {

WindowTarget::WindowTarget(REALobject control) {
  // Without GetControlBounds the rectangle stays empty: a target of no size at (0, 0).
  hostabi::HostRect bounds = {};
  host::GetControlBounds(control, &bounds);
  graphics = host::REALGetControlGraphics(control);
  left = bounds.left;
  top = bounds.top;
  width = bounds.right - bounds.left;
  height = bounds.bottom - bounds.top;
}

WindowTarget::~WindowTarget() {
  if (graphics != nullptr) host::REALUnlockObject(graphics);
}

}  // namespace flipbook
