#include "surface_activity.h"

#include "host_services.h"
#include "sprite_records.h"

namespace flipbook {
namespace {

bool AnythingUnderWay(const SurfaceActivity& a) {
  return a.Frame || a.CollisionPass || a.Painting || a.HeldRebuild;
}

bool IsSet(const SurfaceActivity& a, Activity activity) {
  switch (activity) {
    case Activity::Frame:
      return a.Frame;
    case Activity::CollisionPass:
      return a.CollisionPass;
    case Activity::Painting:
      return a.Painting;
    case Activity::HeldRebuild:
      return a.HeldRebuild;
  }
  return false;
}

void Mark(SurfaceActivity& a, Activity activity, bool on) {
  switch (activity) {
    case Activity::Frame:
      a.Frame = on;
      break;
    case Activity::CollisionPass:
      a.CollisionPass = on;
      break;
    case Activity::Painting:
      a.Painting = on;
      break;
    case Activity::HeldRebuild:
      a.HeldRebuild = on;
      break;
  }
}

}  // namespace

bool MayMoveTiles(const SurfaceRecord* s) {
  return !s->Activity.Painting;
}

bool PutOffRebuild(SurfaceRecord* s) {
  if (!s->Activity.Painting) return false;
  s->Activity.RebuildDue = true;
  return true;
}

bool HeldRebuildMayRun(const SurfaceRecord* s) {
  return !s->Activity.Closed && !s->Activity.HeldRebuild;
}

bool MayRepair(const SurfaceRecord* s) {
  return !s->Activity.Painting;
}

bool MayRunCollisionPass(const SurfaceRecord* s) {
  return !s->Activity.CollisionPass;
}

bool MayMakeCollisionSet(const SurfaceRecord* s) {
  return !s->Activity.CollisionPass;
}

UnderWay::UnderWay(SurfaceRecord* surface, Activity activity)
    : surface_(surface),
      activity_(activity),
      outermost_(!IsSet(surface->Activity, activity)),
      marked_(outermost_),
      first_(!AnythingUnderWay(surface->Activity)) {
  if (marked_) Mark(surface_->Activity, activity_, true);
}

UnderWay::~UnderWay() {
  Finish();
  if (first_) surface_->Activity.Closed = false;
}

bool UnderWay::Closed() const {
  return surface_->Activity.Closed;
}

void UnderWay::Finish() {
  if (!marked_) return;
  Mark(surface_->Activity, activity_, false);
  marked_ = false;
}

ControlHold::ControlHold(REALobject control) : control_(control) {
  host::REALLockObject(control_);
}

ControlHold::~ControlHold() {
  host::REALUnlockObject(control_);
}

void MarkClosed(SurfaceRecord* s) {
  s->Running = false;
  if (AnythingUnderWay(s->Activity)) s->Activity.Closed = true;
}

}  // namespace flipbook
