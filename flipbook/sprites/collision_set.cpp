#include "collision_set.h"

namespace flipbook {

CollisionSet::CollisionSet(SurfaceRecord* surface) : Surface(surface), Members{}, Snapshot{} {}
CollisionSet::~CollisionSet() {
  GrowArrayFree(&Members);
  GrowArrayFree(&Snapshot);
}
void CollisionSet::Add(SpriteRecord*) {}
void CollisionSet::Remove(SpriteRecord*) {}
void CollisionSet::UpdateMembership(SpriteRecord*) {}
void CollisionSet::TestCollisions(HostFunction) {}

bool PixelsCollide(const SpriteRecord*, const SpriteRecord*) {
  return false;
}

void RunCollisionPass(SurfaceRecord*) {}

}  // namespace flipbook
