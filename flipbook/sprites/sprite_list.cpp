#include "sprite_list.h"

#include "collision_set.h"
#include "host_services.h"
#include "rect16.h"
#include "renderer.h"

namespace flipbook {

void AttachSprite(SurfaceRecord* surface, SpriteRecord* sprite) {
  if (sprite->Surface == surface) return;
  if (sprite->Surface != nullptr) DetachSprite(sprite->Surface, sprite);
  // A sprite that cannot be listed stays detached, so that the list and Surface always agree.
  if (!GrowArrayAppend(&surface->Sprites, sprite)) return;
  sprite->Surface = surface;
  Reorder(surface, sprite);
  host::REALLockObject(sprite->Self);
  if (sprite->Image != nullptr)
    sprite->Bitmap = AcquireBitmap(surface, sprite->Image, &sprite->InCache);
  if (surface->Collisions != nullptr) surface->Collisions->Add(sprite);
}

void DetachSprite(SurfaceRecord* surface, SpriteRecord* sprite) {
  if (surface->FrameBuffer != nullptr && surface->TileBuffer != nullptr) {
    // Its area shows the background at the next frame, and what it covered is drawn again.
    // Between frames OnScreen says what the last frame drew; WasOnScreen is a frame older and
    // would leave out a sprite that has just come into view, erased here and never redrawn.
    EraseSprite(surface, sprite);
    const Rect16 last = LastRect(sprite);
    for (int32_t i = 0; i < surface->Sprites.InUse; ++i) {
      SpriteRecord* other = GrowArrayAt<SpriteRecord>(&surface->Sprites, i);
      if (other->OnScreen && !other->NeedsErase && Overlap(last, LastRect(other))) {
        other->Changed = true;
      }
    }
  }
  // Keyed on the picture rather than on Bitmap: an entry made without a bitmap (no drawing
  // device yet, or no memory for one) still counts this sprite as a user.
  // A sprite without an entry (no memory for one) holds no use to give back.
  if (sprite->Surface == surface && sprite->Image != nullptr && sprite->InCache)
    ReleaseBitmap(surface, sprite->Image);
  if (sprite->Surface == surface) sprite->InCache = false;
  sprite->Bitmap = nullptr;
  if (surface->Collisions != nullptr) surface->Collisions->Remove(sprite);
  if (sprite->Surface != surface) return;
  sprite->Surface = nullptr;
  const int32_t index = GrowArrayFindLast(&surface->Sprites, sprite);
  if (index < 0) return;
  GrowArrayRemoveAt(&surface->Sprites, index);
  host::REALUnlockObject(sprite->Self);
}

void Reorder(SurfaceRecord* surface, SpriteRecord* sprite) {
  GrowArray* list = &surface->Sprites;
  int32_t index = GrowArrayFindLast(list, sprite);
  if (index < 0) return;
  const int32_t priority = sprite->Priority;
  const int32_t count = list->InUse;
  while (index > 0 && priority < GrowArrayAt<SpriteRecord>(list, index - 1)->Priority) {
    list->Items[index] = list->Items[index - 1];
    list->Items[--index] = sprite;
  }
  while (index + 1 < count && priority > GrowArrayAt<SpriteRecord>(list, index + 1)->Priority) {
    list->Items[index] = list->Items[index + 1];
    list->Items[++index] = sprite;
  }
}

void SetSpritePicture(SpriteRecord* sprite, REALobject picture) {
  if (sprite->Surface != nullptr && sprite->Image != nullptr && sprite->InCache) {
    ReleaseBitmap(sprite->Surface, sprite->Image);
  }
  sprite->InCache = false;
  sprite->Bitmap = nullptr;
  // Taken before the old one is dropped, so that setting the picture already shown cannot let
  // the host free it in between.
  if (picture != nullptr) host::REALLockObject(picture);
  if (sprite->Image != nullptr) host::REALUnlockObject(sprite->Image);
  sprite->Image = picture;
  if (sprite->Surface != nullptr)
    sprite->Bitmap = AcquireBitmap(sprite->Surface, picture, &sprite->InCache);
  sprite->Changed = true;
  NoteSpriteChange(sprite);
}

void CloseSprite(SpriteRecord* sprite) {
  REALobject self = sprite->Self;
  host::REALLockObject(self);
  if (sprite->Surface != nullptr) DetachSprite(sprite->Surface, sprite);
  if (sprite->Image != nullptr) {
    host::REALUnlockObject(sprite->Image);
    sprite->Image = nullptr;
  }
  host::REALUnlockObject(self);
}

}  // namespace flipbook
