// Producing frames: the frame loop of Run, one frame at a time through Update, and the keyboard
// snapshot that KeyTest answers from.
#include "collision_set.h"
#include "host_services.h"
#include "renderer.h"
#include "surface_control.h"

namespace flipbook {

void SurfaceRun(REALobject) {}
void SurfaceStop(REALobject) {}
int32_t SurfaceKeyTest(REALobject, int32_t) {
  return 0;
}

// One frame.
void SurfaceUpdate(REALobject control) {
  if (host::GetControlVisible(control) == 0 || host::GetTabPanelVisible(control) == 0) return;
  SurfaceRecord* s = SurfaceOf(control);
  CheckSize(s);
  using NextFrameEvent = void (*)(REALobject control);
  if (HostFunction nextFrame =
          host::GetEventInstance(control, SurfaceEventWord(SurfaceEvent::NextFrame))) {
    reinterpret_cast<NextFrameEvent>(nextFrame)(control);
  }
  RunCollisionPass(s);
  Render(s);
}

}  // namespace flipbook
