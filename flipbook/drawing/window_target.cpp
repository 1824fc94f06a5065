/*
 * Holds a control's graphics and bounds for as long as the object lives, with a replaceable array
 * of per-cell changes freed alongside them.
 */
#include <cstdlib>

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
  std::free(cellChanges);
}

void WindowTarget::KeepCellChanges(int32_t cells) {
  // The old records go first, so none carry over, even when the count is the same.
  std::free(cellChanges);
  cellChanges =
      cells > 0
          ? static_cast<CellChange*>(std::calloc(static_cast<size_t>(cells), sizeof(CellChange)))
          : nullptr;
  // Zero also when calloc fails, so the count matches the array.
  cellCount = cellChanges != nullptr ? cells : 0;
}

}  // namespace flipbook
