// The surface's collision tester: the attached sprites with a non-zero Group, tested pair by
// pair once per frame, by rectangle and then pixel by pixel through their masks.
#pragma once

#include "collision_boxes.h"
#include "malloc_allocated.h"
#include "sprite_records.h"

namespace flipbook {

class CollisionSet : public MallocAllocated {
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
  // SpriteRecord* or null, one for each snapshot entry: the members that left during the pass,
  // whose reference it gives back at its end.
  GrowArray Released;

  // Something changed a sprite's position, picture, group or surface since the pass last read
  // the members' rectangles (BoxEdges: CollisionBoxes with room for BoxCapacity members).
  bool Touched = false;
  int32_t* BoxEdges = nullptr;
  int32_t BoxCapacity = 0;
};

// Tells the tester of the sprite's surface that its position, picture, group or surface
// changed: a running pass reads its rectangle again before the next pair.
void NoteSpriteChange(const SpriteRecord* sprite);

// One collision pass when the surface has a tester, with the control's Collision event.
void RunCollisionPass(SurfaceRecord* surface);

// What the surface's open and close do with the tester: made only when the Collision event has
// an implementation; destroyed once every sprite has been closed (or, when the close comes from
// one of its pass's events, as the pass ends).
void OpenCollisionSet(SurfaceRecord* surface);
void CloseCollisionSet(SurfaceRecord* surface);

}  // namespace flipbook
