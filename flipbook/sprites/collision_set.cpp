#include "collision_set.h"

#include <algorithm>
#include <optional>

#include "diagnostics.h"
#include "gdi_copies.h"
#include "host_services.h"
#include "offscreen_bitmap.h"

namespace flipbook {
namespace {

using CollisionEvent = void (*)(REALobject control, REALobject s1, REALobject s2);

// Still in the pass: attached here with a picture and a group. An event may have closed the
// sprite, taken its picture, moved it to another surface or set its Group to 0.
bool TakesPart(const SpriteRecord* sprite, const SurfaceRecord* surface) {
  return sprite->Bitmap != nullptr && sprite->Surface == surface && sprite->Group != 0;
}

// The common rectangle of two sprites in world coordinates, and where it starts in each bitmap.
struct Overlap {
  int32_t ax, ay, bx, by, width, height;
};

// False when the rectangles do not overlap (touching edges share no pixel); 64-bit sums, so
// that sprites far out in the 32-bit world neither miss each other nor meet one 65536 pixels
// away. Within the common rectangle every offset lies inside both bitmaps.
bool Overlapping(const SpriteRecord* a, const SpriteRecord* b, Overlap* out) {
  if (a->Bitmap == nullptr || b->Bitmap == nullptr) return false;
  const int64_t aLeft = a->X, aTop = a->Y, bLeft = b->X, bTop = b->Y;
  const int64_t aRight = aLeft + a->Bitmap->width, aBottom = aTop + a->Bitmap->height;
  const int64_t bRight = bLeft + b->Bitmap->width, bBottom = bTop + b->Bitmap->height;
  if (aRight < bLeft || bRight < aLeft || aBottom < bTop || bBottom < aTop) return false;
  const int64_t left = std::max(aLeft, bLeft), top = std::max(aTop, bTop);
  const int64_t w = std::min(aRight, bRight) - left, h = std::min(aBottom, bBottom) - top;
  if (w <= 0 || h <= 0) return false;
  *out = {static_cast<int32_t>(left - aLeft),
          static_cast<int32_t>(top - aTop),
          static_cast<int32_t>(left - bLeft),
          static_cast<int32_t>(top - bTop),
          static_cast<int32_t>(w),
          static_cast<int32_t>(h)};
  return true;
}

// PixelsCollide as the pass makes it: the same pixels asked in the same order with the same
// answers as IsOpaqueAt gives them, but through one memory DC per mask for the whole pair
// instead of one DC made, selected and deleted per pixel. Two sprites that show the same
// picture share its mask, which can be selected into one DC only, so they share the DC too.
bool MasksCollide(const SpriteRecord* a, const SpriteRecord* b) {
  Overlap o;
  if (!Overlapping(a, b, &o)) return false;
  const HBITMAP aMask = a->Bitmap->mask, bMask = b->Bitmap->mask;
  // A bitmap without a mask is opaque everywhere, and so is one whose DC could not be made (its
  // GetPixel would answer CLR_INVALID): a null DC below stands for both.
  std::optional<MemoryContext> aProbe, bProbe;
  HDC aDC = nullptr, bDC = nullptr;
  if (aMask != nullptr) aDC = aProbe.emplace(aMask, kSrcDCIsNil).dc();
  if (bMask != nullptr) bDC = bMask == aMask ? aDC : bProbe.emplace(bMask, kSrcDCIsNil).dc();
  auto opaque = [](HDC dc, int32_t x, int32_t y) {
    return dc == nullptr ||
           GetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0x00FFFFFF;
  };
  for (int32_t row = 0; row < o.height; ++row) {
    for (int32_t column = 0; column < o.width; ++column) {
      if (opaque(aDC, o.ax + column, o.ay + row) && opaque(bDC, o.bx + column, o.by + row)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

CollisionSet::CollisionSet(SurfaceRecord* surface) : Surface(surface), Members{}, Snapshot{} {}

// The memberships are gone by now: the surface closes its sprites before it destroys the set.
CollisionSet::~CollisionSet() {
  GrowArrayFree(&Members);
  GrowArrayFree(&Snapshot);
}

void CollisionSet::Add(SpriteRecord* sprite) {
  if (sprite->Group == 0) return;
  void* const* const items = Members.Items;
  for (int32_t i = 0, n = Members.InUse; i < n; ++i) {
    if (items[i] == sprite) return;
  }
  if (!GrowArrayAppend(&Members, sprite)) return;
  host::REALLockObject(sprite->Self);
}

void CollisionSet::Remove(SpriteRecord* sprite) {
  const int32_t index = GrowArrayFindLast(&Members, sprite);
  if (index < 0) return;
  GrowArrayRemoveAt(&Members, index);
  host::REALUnlockObject(sprite->Self);
}

void CollisionSet::UpdateMembership(SpriteRecord* sprite) {
  if (sprite->Group != 0) {
    Add(sprite);
  } else {
    Remove(sprite);
  }
}

void CollisionSet::TestCollisions(HostFunction collisionEvent) {
  // An event that runs a frame of this surface gets no pass of its own: the snapshot is in use.
  if (collisionEvent == nullptr || InPass) return;
  const int32_t n = Members.InUse;
  if (n < 2) return;
  // Events may change Members; the pass works on this copy, and the references keep every
  // sprite in it alive until the end, whatever the events close.
  Snapshot.InUse = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!GrowArrayAppend(&Snapshot, Members.Items[i])) {
      Snapshot.InUse = 0;
      return;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    host::REALLockObject(GrowArrayAt<SpriteRecord>(&Snapshot, i)->Self);
  }
  InPass = true;
  SurfaceRecord* const surface = Surface;
  const REALobject control = surface->Control;
  auto raise = reinterpret_cast<CollisionEvent>(collisionEvent);
  // 32-bit counters: every pair is tested however many members there are.
  for (int32_t i = n - 1; i >= 0 && !Orphaned; --i) {
    SpriteRecord* a = GrowArrayAt<SpriteRecord>(&Snapshot, i);
    const int32_t g = a->Group;
    if (g == 0 || !TakesPart(a, surface)) continue;
    for (int32_t j = i - 1; j >= 0; --j) {
      SpriteRecord* b = GrowArrayAt<SpriteRecord>(&Snapshot, j);
      if (!TakesPart(b, surface)) continue;
      if (g >= 0 && b->Group >= 0 && g == b->Group) continue;
      if (!MasksCollide(a, b)) continue;
      raise(control, a->Self, b->Self);
      // A surface closed by the event must not be looked at again; a sprite that lost its
      // picture or left the surface ends its turn. Its group was read once, for the whole turn.
      if (Orphaned || a->Bitmap == nullptr || a->Surface != surface) break;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    host::REALUnlockObject(GrowArrayAt<SpriteRecord>(&Snapshot, i)->Self);
  }
  Snapshot.InUse = 0;
  InPass = false;
  if (Orphaned) delete this;
}

// Pixel by pixel through the bitmaps' own IsOpaqueAt, as the pass once asked them: what
// MasksCollide must answer for every pair.
bool PixelsCollide(const SpriteRecord* a, const SpriteRecord* b) {
  Overlap o;
  if (!Overlapping(a, b, &o)) return false;
  for (int32_t row = 0; row < o.height; ++row) {
    for (int32_t column = 0; column < o.width; ++column) {
      if (a->Bitmap->IsOpaqueAt(static_cast<int16_t>(o.ax + column),
                                static_cast<int16_t>(o.ay + row)) &&
          b->Bitmap->IsOpaqueAt(static_cast<int16_t>(o.bx + column),
                                static_cast<int16_t>(o.by + row))) {
        return true;
      }
    }
  }
  return false;
}

void RunCollisionPass(SurfaceRecord* surface) {
  if (surface->Collisions == nullptr && surface->CollisionSetDue) {
    // The open had no memory for the tester: it is made now, with the sprites attached since.
    surface->Collisions = new (std::nothrow) CollisionSet(surface);
    if (surface->Collisions != nullptr) {
      surface->CollisionSetDue = false;
      for (int32_t i = 0; i < surface->Sprites.InUse; ++i)
        surface->Collisions->Add(GrowArrayAt<SpriteRecord>(&surface->Sprites, i));
    }
  }
  if (surface->Collisions == nullptr) return;
  surface->Collisions->TestCollisions(
      host::GetEventInstance(surface->Control, SurfaceEventWord(SurfaceEvent::Collision)));
}

void OpenCollisionSet(SurfaceRecord* surface) {
  if (surface->Collisions != nullptr) return;
  if (host::GetEventInstance(surface->Control, SurfaceEventWord(SurfaceEvent::Collision)) ==
      nullptr) {
    return;
  }
  // Without memory for it the first pass that finds some makes it.
  surface->Collisions = new (std::nothrow) CollisionSet(surface);
  surface->CollisionSetDue = surface->Collisions == nullptr;
}

void CloseCollisionSet(SurfaceRecord* surface) {
  CollisionSet* set = surface->Collisions;
  surface->Collisions = nullptr;
  surface->CollisionSetDue = false;
  if (set == nullptr) return;
  // Inside one of its own events: the pass ends at once and destroys the set then.
  if (set->InPass) {
    set->Orphaned = true;
  } else {
    delete set;
  }
}

}  // namespace flipbook
