// The surface's collision tester: the attached sprites with a non-zero Group, tested pair by
// pair once per frame, by rectangle and then pixel by pixel through their masks.
#pragma once

#include "sprite_records.h"

namespace flipbook {

class CollisionSet {
 public:
  explicit CollisionSet(SurfaceRecord* surface);
  virtual ~CollisionSet();
  virtual void Add(SpriteRecord* sprite);
  virtual void Remove(SpriteRecord* sprite);
  virtual void UpdateMembership(SpriteRecord* sprite);
  virtual void TestCollisions(HostFunction collisionEvent);

  SurfaceRecord* Surface;
  GrowArray Members;   // SpriteRecord*, in joining order; each holds a reference on Self
  GrowArray Snapshot;  // SpriteRecord*, the members at the start of a pass
};

// Whether two sprites' pictures share an opaque pixel at their current positions.
bool PixelsCollide(const SpriteRecord* a, const SpriteRecord* b);

// One collision pass when the surface has a tester, with the control's Collision event.
void RunCollisionPass(SurfaceRecord* surface);

}  // namespace flipbook
