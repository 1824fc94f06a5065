// Controls as the host runs them: visibility and the behaviour entries.
#include "host_sim_impl.h"
#include "pixel_surfaces.h"

namespace hostsim {
namespace {

constexpr size_t kOpenEntry = 10, kCloseEntry = 11, kRedrawEntry = 3;

// Throws rather than returning null, so callers use the result unchecked. The object's class must
// have a registry entry marked as a control.
SimObject* LiveControl(Host& host, REALobject control, const char* what) {
  SimObject* live = LiveObject(host, control);
  const ClassInfo* info =
      live ? host.registry().findClass(host.impl().classes[live->classIndex].name) : nullptr;
  if (info == nullptr || !info->isControl)
    throw CallError(std::string(what) + " of something that is not a live control");
  return live;
}

// Numbers count from one: close, 11, reads behaviour[10], and a list of ten words gives 0, meaning
// no handler. The class lookup is not tested for null, so live must come from LiveControl.
Word Entry(Host& host, SimObject* live, size_t entry) {
  const ClassInfo* info = host.registry().findClass(host.impl().classes[live->classIndex].name);
  return entry <= info->behaviour.size() ? info->behaviour[entry - 1] : 0;
}

}  // namespace

void Host::setControlVisible(REALobject control, bool visible) {
  LiveControl(*this, control, "setControlVisible")->visible = visible;
}

void Host::setTabPanelVisible(REALobject control, bool visible) {
  LiveControl(*this, control, "setTabPanelVisible")->tabPanelVisible = visible;
}

void Host::openControl(REALobject control) {
  Word open = Entry(*this, LiveControl(*this, control, "openControl"), kOpenEntry);
  if (open != 0) reinterpret_cast<void (*)(REALobject)>(open)(control);
}

void Host::closeControl(REALobject control) {
  SimObject* live = LiveControl(*this, control, "closeControl");
  // A control in a real window closes once, with its window or by the host, whichever is first.
  DrawingData* d = DrawingOf(live);
  if (d && d->surface && d->surface->window) {
    if (d->surface->controlClosed) return;
    // Set before the handler runs, so a close reached again from inside it returns at once.
    // Controls without a window surface skip this and run their handler on every close.
    d->surface->controlClosed = true;
  }
  Word close = Entry(*this, live, kCloseEntry);
  if (close != 0) reinterpret_cast<void (*)(REALobject)>(close)(control);
}

void Host::redrawControl(REALobject control, REALobject graphics) {
  Word redraw = Entry(*this, LiveControl(*this, control, "redrawControl"), kRedrawEntry);
  if (redraw == 0) return;
  // Holds graphics made here until the handler has returned; graphics passed in stay with the
  // caller.
  ObjectRef own;
  if (graphics == nullptr) {
    own = ObjectRef::Adopt(ControlGraphics(*this, control, "the host's redraw"));
    graphics = own.get();
  }
  reinterpret_cast<void (*)(REALobject, REALobject)>(redraw)(control, graphics);
}

}  // namespace hostsim
