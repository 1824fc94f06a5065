#include "collision_set.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "diagnostics.h"
#include "gdi_copies.h"
#include "host_services.h"
#include "mask_overlap.h"
#include "offscreen_bitmap.h"
#include "surface_activity.h"

namespace flipbook {
namespace {

using CollisionEvent = void (*)(REALobject control, REALobject s1, REALobject s2);

// The common rectangle of two sprites in world coordinates, and where it starts in each bitmap.
struct Overlap {
  int32_t ax, ay, bx, by, width, height;
};

// Where two spans along one axis share pixels: the common part's offset into each and its
// length, 0 when they share none (spans that only touch share no pixel). B's start is taken
// from A's in 64 bits, since the two may lie almost 2^32 apart; a difference within the sizes,
// the only one that leaves a common part, fits 32 bits.
struct Common {
  int32_t a, b, length;
};
inline Common CommonSpan(int32_t aStart, int32_t aSize, int32_t bStart, int32_t bSize) {
  const int64_t distance = int64_t{bStart} - aStart;
  if (distance >= aSize || distance <= -int64_t{bSize}) return {0, 0, 0};
  const auto d = static_cast<int32_t>(distance);
  if (d > 0) return {d, 0, std::min(aSize - d, bSize)};
  return {0, -d, std::min(aSize, bSize + d)};
}

// False when the rectangles do not overlap, with the answers the 64-bit sums of the sprites'
// edges give: sprites far out in the 32-bit world neither miss each other nor meet one 65536
// pixels away. Within the common rectangle every offset lies inside both bitmaps.
bool Overlapping(const SpriteRecord* a, const SpriteRecord* b, Overlap* out) {
  const OffscreenBitmap* aBitmap = a->Bitmap;
  const OffscreenBitmap* bBitmap = b->Bitmap;
  if (aBitmap == nullptr || bBitmap == nullptr) return false;
  const Common x = CommonSpan(a->X, aBitmap->width, b->X, bBitmap->width);
  if (x.length <= 0) return false;
  const Common y = CommonSpan(a->Y, aBitmap->height, b->Y, bBitmap->height);
  if (y.length <= 0) return false;
  *out = {x.a, y.a, x.b, y.b, x.length, y.length};
  return true;
}

using Box = CollisionBox;

// The sprite's rectangle with `group`, or group 0 when it has no picture here or its picture
// has no pixels. Inline: the pass asks for it at every member and every turn.
[[gnu::always_inline]] inline Box BoxOf(const SpriteRecord* sprite, const SurfaceRecord* surface,
                                        int32_t group) {
  const OffscreenBitmap* bitmap = sprite->Bitmap;
  if (bitmap == nullptr || sprite->Surface != surface || bitmap->width <= 0 ||
      bitmap->height <= 0) {
    return {};
  }
  auto last = [](int32_t from, int32_t size) {
    int32_t edge;
    return __builtin_add_overflow(from, size - 1, &edge) ? INT32_MAX : edge;
  };
  return {group, sprite->X, sprite->Y, last(sprite->X, bitmap->width),
          last(sprite->Y, bitmap->height)};
}

// The pixel-by-pixel form, for pairs whose masks the rows cannot answer for: a mask without
// rows (there was no memory for them) is asked through GDI, one memory DC per mask for the
// whole pair, and a common rectangle that reaches past 32767 in a bitmap is read at the 16-bit
// coordinates IsOpaqueAt takes. Two sprites that show the same picture share its mask, which
// can be selected into one DC only, so they share the DC too. Kept out of the pass's loop, which
// it would only crowd.
[[gnu::noinline, gnu::cold]] bool PixelByPixel(const OffscreenBitmap* aBitmap,
                                               const OffscreenBitmap* bBitmap, const Overlap& o) {
  const HBITMAP aMask = aBitmap->mask, bMask = bBitmap->mask;
  // A DC that could not be made stands for a mask whose GetPixel answers CLR_INVALID: opaque.
  std::optional<MemoryContext> aProbe, bProbe;
  HDC aDC = nullptr, bDC = nullptr;
  if (aMask != nullptr && aBitmap->opaqueRows == nullptr) {
    aDC = aProbe.emplace(aMask, kSrcDCIsNil).dc();
  }
  if (bMask != nullptr && bBitmap->opaqueRows == nullptr) {
    bDC = bMask == aMask ? aDC : bProbe.emplace(bMask, kSrcDCIsNil).dc();
  }
  auto opaque = [](const OffscreenBitmap* bitmap, HDC dc, int32_t x, int32_t y) {
    if (bitmap->mask == nullptr) return true;
    const auto x16 = static_cast<int16_t>(x), y16 = static_cast<int16_t>(y);
    if (bitmap->opaqueRows != nullptr) return bitmap->Opaque().IsOpaque(x16, y16);
    return dc == nullptr || GetPixel(dc, x16, y16) != 0x00FFFFFF;
  };
  for (int32_t row = 0; row < o.height; ++row) {
    for (int32_t column = 0; column < o.width; ++column) {
      if (opaque(aBitmap, aDC, o.ax + column, o.ay + row) &&
          opaque(bBitmap, bDC, o.bx + column, o.by + row)) {
        return true;
      }
    }
  }
  return false;
}

// A bitmap's mask as packed rows: null words for one without a mask, which is opaque
// everywhere, as IsOpaqueAt answers for it.
MaskArea AreaOf(const OffscreenBitmap* bitmap, int32_t x, int32_t y) {
  MaskArea area;
  if (bitmap->mask != nullptr) area.rows = bitmap->Opaque();
  area.x = x;
  area.y = y;
  return area;
}

// Whether two sprites' pictures share an opaque pixel at their current positions, with the
// answers IsOpaqueAt gives pixel by pixel: their packed rows ANDed a word at a time wherever
// both masks have rows and the common rectangle lies within 16-bit coordinates of both.
bool MasksCollide(const SpriteRecord* a, const SpriteRecord* b) {
  Overlap o;
  if (!Overlapping(a, b, &o)) return false;
  const OffscreenBitmap* aBitmap = a->Bitmap;
  const OffscreenBitmap* bBitmap = b->Bitmap;
  constexpr int32_t kCoordinates = 32768;
  const bool rowsAnswer = (aBitmap->mask == nullptr || aBitmap->opaqueRows != nullptr) &&
                          (bBitmap->mask == nullptr || bBitmap->opaqueRows != nullptr) &&
                          o.ax + o.width <= kCoordinates && o.ay + o.height <= kCoordinates &&
                          o.bx + o.width <= kCoordinates && o.by + o.height <= kCoordinates;
  if (!rowsAnswer) return PixelByPixel(aBitmap, bBitmap, o);
  return OpaqueAreasMeet(AreaOf(aBitmap, o.ax, o.ay), AreaOf(bBitmap, o.bx, o.by), o.width,
                         o.height);
}

// Makes `array` hold the n items (nulls without them), growing it only when it is too small.
bool Fill(GrowArray* array, void* const* items, int32_t n) {
  array->InUse = 0;
  if (array->Capacity < n) {
    for (int32_t i = 0; i < n; ++i) {
      if (!GrowArrayAppend(array, items != nullptr ? items[i] : nullptr)) return false;
    }
    return true;
  }
  void** const to = array->Items;
  for (int32_t i = 0; i < n; ++i) to[i] = items != nullptr ? items[i] : nullptr;
  array->InUse = n;
  return true;
}

}  // namespace

CollisionSet::CollisionSet(SurfaceRecord* surface)
    : Surface(surface), Members{}, Snapshot{}, Released{} {}

// The memberships are gone by now: the surface closes its sprites before it destroys the set.
CollisionSet::~CollisionSet() {
  GrowArrayFree(&Members);
  GrowArrayFree(&Snapshot);
  GrowArrayFree(&Released);
  std::free(BoxEdges);
}

void CollisionSet::Add(SpriteRecord* sprite) {
  Touched = true;
  if (sprite->Group == 0) return;
  void* const* const items = Members.Items;
  for (int32_t i = 0, n = Members.InUse; i < n; ++i) {
    if (items[i] == sprite) return;
  }
  if (!GrowArrayAppend(&Members, sprite)) return;
  host::REALLockObject(sprite->Self);
}

void CollisionSet::Remove(SpriteRecord* sprite) {
  Touched = true;
  const int32_t index = GrowArrayFindLast(&Members, sprite);
  if (index < 0) return;
  GrowArrayRemoveAt(&Members, index);
  // A sprite of the running pass's snapshot keeps its reference until the pass ends, so that
  // whatever the events close stays alive as long as the pass may look at it.
  if (Surface->Activity.CollisionPass) {
    const int32_t slot = GrowArrayFindLast(&Snapshot, sprite);
    if (slot >= 0 && Released.Items[slot] == nullptr) {
      Released.Items[slot] = sprite;
      return;
    }
  }
  host::REALUnlockObject(sprite->Self);
}

void CollisionSet::UpdateMembership(SpriteRecord* sprite) {
  Touched = true;
  if (sprite->Group != 0) {
    Add(sprite);
  } else {
    Remove(sprite);
  }
}

void CollisionSet::TestCollisions(HostFunction collisionEvent) {
  // An event that runs a frame of this surface gets no pass of its own: the snapshot is in use.
  if (collisionEvent == nullptr || !MayRunCollisionPass(Surface->Activity)) return;
  const int32_t n = Members.InUse;
  if (n < 2) return;
  // Events may change Members; the pass works on this copy. The members' own references keep
  // every sprite in it alive: one that leaves during the pass hands its reference to Released,
  // given back when the pass ends.
  Snapshot.InUse = 0;
  Released.InUse = 0;
  if (!Fill(&Snapshot, Members.Items, n) || !Fill(&Released, nullptr, n)) {
    Snapshot.InUse = 0;
    Released.InUse = 0;
    return;
  }
  if (n > BoxCapacity) {
    auto* grown = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n) * 5, sizeof(int32_t)));
    if (grown == nullptr) {
      Snapshot.InUse = 0;
      Released.InUse = 0;
      return;
    }
    std::free(BoxEdges);
    BoxEdges = grown;
    BoxCapacity = n;
  }
  const UnderWay pass(Surface->Activity, Activity::CollisionPass);
  SurfaceRecord* const surface = Surface;
  const REALobject control = surface->Control;
  auto raise = reinterpret_cast<CollisionEvent>(collisionEvent);
  void* const* const snapshot = Snapshot.Items;
  // The members' rectangles side by side, so that the loop over a turn's pairs reads them in
  // order. They hold until something changes a member (Touched: a move, a new picture or
  // group, a sprite attached or detached), and are read again from the records then.
  const int32_t room = BoxCapacity;
  const CollisionBoxes boxes = {BoxEdges, BoxEdges + room, BoxEdges + 2 * room, BoxEdges + 3 * room,
                                BoxEdges + 4 * room};
  auto refresh = [&](int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
      const auto* sprite = static_cast<const SpriteRecord*>(snapshot[k]);
      boxes.Set(k, BoxOf(sprite, surface, sprite->Group));
    }
    Touched = false;
  };
  refresh(n);
  // 32-bit counters: every pair is tested however many members there are. The first member
  // has no turn of its own: it has no earlier one to meet.
  for (int32_t i = n - 1; i >= 1 && !pass.Closed(); --i) {
    SpriteRecord* a = static_cast<SpriteRecord*>(snapshot[i]);
    const int32_t g = a->Group;
    if (g == 0) continue;
    // The event that ended the last turn may have changed other members as well.
    if (Touched) refresh(i);
    Box box = BoxOf(a, surface, g);
    if (box.group == 0) continue;
    const int32_t sameGroup = g > 0 ? g : 0;  // members of A's positive group are no partners
    for (int32_t j = i - 1; (j = NextPartner(boxes, j, box, sameGroup)) >= 0; --j) {
      SpriteRecord* b = static_cast<SpriteRecord*>(snapshot[j]);
      if (!MasksCollide(a, b)) continue;
      raise(control, a->Self, b->Self);
      // A surface closed by the event must not be looked at again; a sprite that lost its
      // picture or left the surface ends its turn. Its group was read once, for the whole turn.
      if (pass.Closed() || a->Bitmap == nullptr || a->Surface != surface) break;
      if (Touched) {
        refresh(i);
        box = BoxOf(a, surface, g);
        if (box.group == 0) break;  // its new picture has no pixels
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const SpriteRecord* left = GrowArrayAt<SpriteRecord>(&Released, i);
    if (left != nullptr) host::REALUnlockObject(left->Self);
  }
  Snapshot.InUse = 0;
  Released.InUse = 0;
}

void NoteSpriteChange(const SpriteRecord* sprite) {
  if (sprite->Surface != nullptr && sprite->Surface->Collisions != nullptr) {
    sprite->Surface->Collisions->Touched = true;
  }
}

void RunCollisionPass(SurfaceRecord* surface) {
  if (surface->Collisions == nullptr && surface->Activity.CollisionSetDue &&
      MayMakeCollisionSet(surface->Activity)) {
    // The open made no tester (no memory, or a pass was under way): it is made now, with the
    // sprites attached since.
    surface->Collisions = new (std::nothrow) CollisionSet(surface);
    if (surface->Collisions != nullptr) {
      surface->Activity.CollisionSetDue = false;
      for (int32_t i = 0; i < surface->Sprites.InUse; ++i)
        surface->Collisions->Add(GrowArrayAt<SpriteRecord>(&surface->Sprites, i));
    }
  }
  CollisionSet* const set = surface->Collisions;
  if (set == nullptr) return;
  set->TestCollisions(
      host::GetEventInstance(surface->Control, SurfaceEventWord(SurfaceEvent::Collision)));
  // The control closed in one of the pass's events and let go of the set: it goes now that the
  // pass is over with it.
  if (surface->Collisions != set && !surface->Activity.CollisionPass) delete set;
}

void OpenCollisionSet(SurfaceRecord* surface) {
  if (surface->Collisions != nullptr) return;
  if (host::GetEventInstance(surface->Control, SurfaceEventWord(SurfaceEvent::Collision)) ==
      nullptr) {
    return;
  }
  // While a pass is under way its set is the only one the close may leave to it; without memory
  // for the tester either, the first pass that finds some makes it.
  if (MayMakeCollisionSet(surface->Activity))
    surface->Collisions = new (std::nothrow) CollisionSet(surface);
  surface->Activity.CollisionSetDue = surface->Collisions == nullptr;
}

void CloseCollisionSet(SurfaceRecord* surface) {
  CollisionSet* set = surface->Collisions;
  surface->Collisions = nullptr;
  surface->Activity.CollisionSetDue = false;
  // Inside one of its own events the pass still works on the set, and RunCollisionPass
  // destroys it when the pass ends.
  if (set != nullptr && !surface->Activity.CollisionPass) delete set;
}

}  // namespace flipbook
