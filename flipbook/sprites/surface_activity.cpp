/*
 * Ties a control's lifetime to a scope, and records a close so that running operations can notice
 * it.
 */
#include "surface_activity.h"

#include "host_services.h"
#include "sprite_records.h"

namespace flipbook {

ControlHold::ControlHold(REALobject control) : control_(control) {
  host::REALLockObject(control_);
}

ControlHold::~ControlHold() {
  host::REALUnlockObject(control_);
}

void MarkClosed(SurfaceRecord* s) {
  s->Running = false;
  // Set only with a scope open, since the first scope's end is what clears it.
  if (AnythingUnderWay(s->Activity)) s->Activity.Closed = true;
}

}  // namespace flipbook
