#include "frame_plan.h"

#include <cstdint>

#include "pod_list.h"
#include "renderer.h"
#include "sprite_bins.h"

namespace flipbook {
namespace {

SpriteRecord* At(SurfaceRecord* s, int32_t index) {
  return GrowArrayAt<SpriteRecord>(&s->Sprites, index);
}

// Pass 1 for one sprite: on screen now, and whether it moved or changed size.
void FindChange(const SurfaceRecord* s, SpriteRecord* sprite, int32_t width, int32_t height) {
  const OffscreenBitmap* bitmap = sprite->Bitmap;
  sprite->WasOnScreen = sprite->OnScreen;
  if (bitmap == nullptr) {
    // A sprite that lost its picture shows nothing from now on: where it was last drawn is
    // erased once, and it is not redrawn every frame while it has no picture.
    sprite->OnScreen = false;
    return;
  }
  const int32_t u = Wrap32(int64_t{sprite->X} - s->ScrollX);
  const int32_t v = Wrap32(int64_t{sprite->Y} - s->ScrollY);
  const int32_t w = bitmap->width, h = bitmap->height;
  sprite->OnScreen =
      u < width && Wrap32(int64_t{u} + w) >= 0 && v < height && Wrap32(int64_t{v} + h) >= 0;
  if (!sprite->Changed && (sprite->X != sprite->LastX || sprite->Y != sprite->LastY ||
                           w != sprite->LastWidth || h != sprite->LastHeight)) {
    sprite->Changed = true;
  }
}

// Pass 2 for one sprite: whether it is erased. It depends on nothing but the sprite's own pass 1.
bool FindErasure(SpriteRecord* sprite) {
  if (!sprite->Changed || !sprite->WasOnScreen) return false;
  sprite->NeedsErase = true;
  return true;
}

// Passes 1 and 2. Returns how many sprites are erased.
int32_t FindChanges(SurfaceRecord* s, int32_t width, int32_t height) {
  int32_t erased = 0;
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = At(s, i);
    FindChange(s, sprite, width, height);
    if (FindErasure(sprite)) ++erased;
  }
  return erased;
}

bool Uncovered(const SpriteRecord* sprite) {
  return sprite->WasOnScreen && !sprite->NeedsErase;
}

bool Redrawn(const SpriteRecord* sprite) {
  return sprite->OnScreen && !sprite->NeedsRedraw &&
         (!sprite->WasOnScreen || sprite->NeedsErase || sprite->Changed);
}

// Pass 3: what an erased sprite's old rectangle overlapped is drawn again.
void UncoverByScans(SurfaceRecord* s) {
  const int32_t n = s->Sprites.InUse;
  for (int32_t a = 0; a < n; ++a) {
    const SpriteRecord* erased = At(s, a);
    if (!erased->NeedsErase) continue;
    for (int32_t b = 0; b < n; ++b) {
      SpriteRecord* other = At(s, b);
      if (Uncovered(other) && LastBoundsOverlap(erased, other)) other->Changed = true;
    }
  }
}

void UncoverThroughBins(SurfaceRecord* s, const SpriteBins& bins) {
  const int32_t n = s->Sprites.InUse;
  for (int32_t a = 0; a < n; ++a) {
    const SpriteRecord* erased = At(s, a);
    if (!erased->NeedsErase) continue;
    const Rect16 r = LastRect(erased);
    bins.ForEachOverlapping(r, [](const SpriteBins::Member& m) { m.sprite->Changed = true; });
  }
}

// A sprite marked for redrawing between frames (by tile painting or scrolling) may have moved
// or grown since: what lies over where it is drawn now is drawn again too, as for a sprite that
// pass 4 marks itself.
bool MarkedBefore(const SpriteRecord* sprite) {
  return sprite->NeedsRedraw && sprite->OnScreen && sprite->Bitmap != nullptr;
}

// Pass 4.
void RedrawByScans(SurfaceRecord* s) {
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (MarkedBefore(sprite)) MarkRedraw(s, sprite);
  }
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (Redrawn(sprite)) MarkRedraw(s, sprite);
  }
}

// MarkRedraw over the sprites on screen in the bins: the same set of sprites, since which ones
// a sprite reaches through overlaps of rising Priority does not depend on the order they are
// looked at in. pending has room for every sprite, as each enters it once.
void MarkRedrawThroughBins(SpriteRecord* sprite, const SpriteBins& bins,
                           PodList<SpriteRecord*>& pending) {
  sprite->NeedsRedraw = true;
  if (sprite->Bitmap == nullptr) return;  // overlaps nothing
  pending.push_back(sprite);
  while (!pending.empty()) {
    const SpriteRecord* under = pending.back();
    pending.pop_back();
    const Rect16 r = CurrentRect(under);
    const int32_t priority = under->Priority;
    bins.ForEachOverlapping(r, [&](const SpriteBins::Member& m) {
      if (m.priority > priority && !m.sprite->NeedsRedraw) {
        m.sprite->NeedsRedraw = true;
        pending.push_back(m.sprite);
      }
    });
  }
}

void RedrawThroughBins(SurfaceRecord* s, const SpriteBins& bins, PodList<SpriteRecord*>& pending) {
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (MarkedBefore(sprite)) MarkRedrawThroughBins(sprite, bins, pending);
  }
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (Redrawn(sprite)) MarkRedrawThroughBins(sprite, bins, pending);
  }
}

// Pass 4 in one walk down the list, for a list in ascending Priority. MarkRedraw reaches a
// sprite exactly when it is on screen, not yet marked before the pass, and overlaps a sprite of
// lower Priority that MarkRedraw was called for (one that was due for itself, was marked before
// the pass, or was reached);
// those all come earlier in the list, so each sprite is settled when the walk comes to it. The
// bins are laid out for the sprites on screen with a Bitmap, added in list order; each one that
// MarkRedraw is called for is put in.
void RedrawInOneWalk(SurfaceRecord* s, SpriteBins& bins) {
  int32_t member = 0;
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (!sprite->OnScreen || sprite->Bitmap == nullptr) {
      if (Redrawn(sprite)) sprite->NeedsRedraw = true;  // overlaps nothing
      continue;
    }
    if (sprite->NeedsRedraw) {
      bins.PutIn(member);  // marked between frames: what lies over it now is drawn again
    } else {
      const int32_t priority = sprite->Priority;
      if (Redrawn(sprite) ||
          bins.AnyPutIn(CurrentRect(sprite), [priority](const SpriteBins::Member& m) {
            return m.priority < priority;
          })) {
        sprite->NeedsRedraw = true;
        bins.PutIn(member);
      }
    }
    ++member;
  }
}

// Without memory for the walk of MarkRedraw: every sprite on screen after `start` whose Priority
// is above the sprite's is drawn again. That holds all the walk would reach, and it is closed
// upwards as the walk's set is (with a sprite, every later one of higher Priority), so the frame
// still composes every sprite in order over what it covers.
void RedrawEverythingOver(SurfaceRecord* s, const SpriteRecord* sprite, int32_t start) {
  if (sprite->Bitmap == nullptr) return;
  for (int32_t i = start; i < s->Sprites.InUse; ++i) {
    SpriteRecord* over = At(s, i);
    if (over->OnScreen && over->Bitmap != nullptr && over->Priority > sprite->Priority)
      over->NeedsRedraw = true;
  }
}

// The bins of PlanFrame, kept from frame to frame for their room (frames are made on the host's
// one thread and never within another). At namespace scope and constant-initialised: a static
// in the function would be guarded by a lock that some runtimes allocate on first use, and
// crash on when that allocation fails.
SpriteBins gUncovered, gShown;

}  // namespace

void MarkRedraw(SurfaceRecord* s, SpriteRecord* sprite) {
  // Every sprite drawn over one that is drawn again is drawn again too, and so on over it. The
  // set this reaches does not depend on the order it is walked in, so a list of pending sprites
  // stands in for recursion, whose depth a long chain of overlaps could make unbounded. The list
  // runs in ascending Priority, so only sprites after one can be drawn over it.
  sprite->NeedsRedraw = true;
  int32_t start = s->Sprites.InUse;
  while (start > 0 && At(s, start - 1) != sprite) --start;  // just after it; 0 when not listed
  struct Pending {
    SpriteRecord* under;
    int32_t from;
  };
  PodList<Pending> pending;
  if (!pending.push_back({sprite, start})) {
    RedrawEverythingOver(s, sprite, start);
    return;
  }
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    SpriteRecord* const under = next.under;
    if (under->Bitmap == nullptr) continue;  // overlaps nothing
    const Rect16 r = CurrentRect(under);
    for (int32_t i = next.from; i < s->Sprites.InUse; ++i) {
      SpriteRecord* over = At(s, i);
      if (over->OnScreen && over->Priority > under->Priority && !over->NeedsRedraw &&
          over->Bitmap != nullptr && Overlap(r, CurrentRect(over))) {
        over->NeedsRedraw = true;
        if (!pending.push_back({over, i + 1})) {
          RedrawEverythingOver(s, sprite, start);
          return;
        }
      }
    }
  }
}

void PlanFrameByScans(SurfaceRecord* s, int32_t width, int32_t height) {
  if (FindChanges(s, width, height) > 0) UncoverByScans(s);
  RedrawByScans(s);
}

void PlanFrame(SurfaceRecord* s, int32_t width, int32_t height) {
  const int32_t n = s->Sprites.InUse;
  // What the uncovering pass and the redraws look among, gathered in the same walk as passes 1
  // and 2: each sprite's part of them is settled once its own passes are.
  SpriteBins& uncovered = gUncovered;
  SpriteBins& shown = gShown;
  uncovered.Clear();
  shown.Clear();
  if (!uncovered.Reserve(static_cast<size_t>(n)) || !shown.Reserve(static_cast<size_t>(n))) {
    PlanFrameByScans(s, width, height);
    return;
  }
  int32_t erased = 0;
  bool rising = true;  // Priority never falls along the list
  int32_t last = INT32_MIN;
  for (int32_t i = 0; i < n; ++i) {
    SpriteRecord* sprite = At(s, i);
    FindChange(s, sprite, width, height);
    if (FindErasure(sprite)) ++erased;
    // Within the room reserved: these allocate nothing.
    if (Uncovered(sprite)) uncovered.Add(sprite, LastRect(sprite));
    if (sprite->OnScreen && sprite->Bitmap != nullptr) {
      shown.Add(sprite, CurrentRect(sprite));
      rising = rising && sprite->Priority >= last;
      last = sprite->Priority;
    }
  }
  if (erased > 0) {
    if (uncovered.Sort()) {
      UncoverThroughBins(s, uncovered);
    } else {
      UncoverByScans(s);
    }
  }
  uncovered.Clear();
  PodList<SpriteRecord*> pending;
  const bool laidOut =
      rising ? shown.LayOut() : shown.Sort() && pending.reserve(static_cast<size_t>(n));
  if (!laidOut) {
    RedrawByScans(s);
    return;
  }
  if (rising) {
    RedrawInOneWalk(s, shown);
  } else {
    RedrawThroughBins(s, shown, pending);
  }
}

}  // namespace flipbook
