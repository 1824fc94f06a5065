// What is under way on a sprite surface, and what the program's events may do to it meanwhile.
//
// NextFrame, Collision, PaintTile and whatever the messages of Run's loop run come in the
// middle of an operation of their surface, and may call back into it, into its sprites and into
// other surfaces, close it and let go of it. All a surface must know about that is in its
// record's SurfaceActivity: what is under way on it, whether it was closed under it, and what
// was put off until later. Nothing of it is shared: what runs on one surface never changes what
// another may do.
#pragma once

#include "host_abi.h"

namespace flipbook {

struct SurfaceRecord;

// One byte of the SurfaceRecord, in what is padding of the host's layout.
struct SurfaceActivity {
  // Under way on the surface. Each is set by the outermost operation of its kind (UnderWay) and
  // cleared when that one ends; operations of one kind nest (a frame of Update inside Run's).
  bool Frame : 1;          // a frame of Update, or Run's loop: NextFrame, dispatched messages
  bool CollisionPass : 1;  // the collision pass: Collision
  bool Painting : 1;       // tiles being painted: PaintTile
  bool HeldRebuild : 1;    // the rebuild held during painting, running as the painting ends
  // The close entry ran while something above was under way: each of them stops at its next
  // step without touching what the close freed. Cleared when the outermost of them ends.
  bool Closed : 1;
  // Put off until later.
  bool RebuildDue : 1;       // asked for while painting; runs once, as the painting ends
  bool RepairDue : 1;        // drawing failed: the next frame makes buffers and bitmaps anew
  bool CollisionSetDue : 1;  // no tester made at open (no memory, or a pass was under way)
};
static_assert(sizeof(SurfaceActivity) == 1, "the activity must fit the record's padding");

// What the program may do to a surface from an event while something is under way on it. Each
// rule the surface keeps is asked here, and anything not named may be done at any time, to this
// surface or to another:
//
//   under way       refused or put off                               because
//   Painting        Scroll, PaintTile: do nothing                    they would move or repaint
//                                                                    the buffer under the event
//                   a rebuild (Backdrop, Depth, a new size): held,   it would free the bitmap
//                   run once as the painting ends; one asked for     the event draws into
//                   by the held rebuild's own painting: dropped
//                   a repair after a failure: waits for a frame      the same
//   CollisionPass   a pass of a frame the event runs: none           the snapshot is in use
//                   a new tester (an open after a close): made by    the pass's set is the
//                   the next pass instead                            one it may let go of
//   any, Closed     every further step of what is under way          the buffers are gone
//
// A close is carried out at once: sprites closed, buffers and bitmaps freed. What an operation
// under way still uses goes when that operation ends: the collision set of a running pass when
// the pass is over, and the record itself when the call the host made lets go of its control
// (ControlHold). Run's own flag, Running, says only that its loop is to go on: Run returns at
// once while it is set, and Scroll then leaves the drawing to the loop's next frame.
inline bool MayMoveTiles(const SurfaceActivity& a) {
  return !a.Painting;
}
// True when a rebuild must not run now: it is held for the end of the painting (RebuildDue).
inline bool PutOffRebuild(SurfaceActivity& a) {
  if (!a.Painting) return false;
  a.RebuildDue = true;
  return true;
}
// Whether the rebuild held during a painting runs as the painting ends: not after a close (the
// buffers are gone, and the next redraw makes them anyway), and not when the held rebuild's own
// painting asked again, so that an event that changes the backdrop every time cannot keep the
// surface rebuilding for ever.
inline bool HeldRebuildMayRun(const SurfaceActivity& a) {
  return !a.Closed && !a.HeldRebuild;
}
inline bool MayRepair(const SurfaceActivity& a) {
  return !a.Painting;
}
inline bool MayRunCollisionPass(const SurfaceActivity& a) {
  return !a.CollisionPass;
}
inline bool MayMakeCollisionSet(const SurfaceActivity& a) {
  return !a.CollisionPass;
}

inline bool AnythingUnderWay(const SurfaceActivity& a) {
  return a.Frame || a.CollisionPass || a.Painting || a.HeldRebuild;
}

enum class Activity { Frame, CollisionPass, Painting, HeldRebuild };

// Marks an activity under way on a surface for the scope's length. Scopes end in the reverse
// order they began: only the outermost of a kind sets and clears its mark, and the first of all
// (begun with nothing under way) clears Closed as it ends. The record must outlive the scope.
class UnderWay {
 public:
  UnderWay(SurfaceActivity& activity, Activity kind)
      : activity_(activity),
        kind_(kind),
        outermost_(!IsSet(activity, kind)),
        marked_(outermost_),
        first_(!AnythingUnderWay(activity)) {
    if (marked_) Mark(activity_, kind_, true);
  }
  ~UnderWay() {
    Finish();
    if (first_) activity_.Closed = false;
  }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

  // The surface was closed under what is under way on it.
  bool Closed() const { return activity_.Closed; }
  bool Outermost() const { return outermost_; }
  // Clears the mark before the scope ends, for what the scope runs after its activity.
  void Finish() {
    if (!marked_) return;
    Mark(activity_, kind_, false);
    marked_ = false;
  }

 private:
  static bool IsSet(const SurfaceActivity& a, Activity kind) {
    switch (kind) {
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
  static void Mark(SurfaceActivity& a, Activity kind, bool on) {
    switch (kind) {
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

  SurfaceActivity& activity_;
  const Activity kind_;
  const bool outermost_;
  bool marked_;  // the mark is this scope's and still set
  const bool first_;
};

// Keeps the control's record alive for the length of a call from the host that can raise an
// event: the program may close the control there and let go of its last reference to it.
class ControlHold {
 public:
  explicit ControlHold(REALobject control);
  ~ControlHold();
  ControlHold(const ControlHold&) = delete;
  ControlHold& operator=(const ControlHold&) = delete;

 private:
  REALobject control_;
};

// The close entry's first step: ends Run's loop, and marks the surface closed under whatever
// is under way on it.
void MarkClosed(SurfaceRecord* surface);

}  // namespace flipbook
