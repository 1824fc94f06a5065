// The picture cache: one entry per picture object in use on a surface, told apart by identity.
#include <cstdlib>

#include "drawing_device.h"
#include "host_services.h"
#include "renderer.h"
#include "sprite_list.h"

namespace flipbook {
namespace {

int32_t FindEntry(const GrowArray* cache, REALobject picture) {
  for (int32_t i = cache->InUse - 1; i >= 0; --i) {
    if (GrowArrayAt<PictureCacheEntry>(cache, i)->Picture == picture) return i;
  }
  return -1;
}

void DestroyEntry(PictureCacheEntry* entry) {
  delete entry->Bitmap;
  host::REALUnlockObject(entry->Picture);
  std::free(entry);
}

}  // namespace

// Counts one more user of the picture, making its entry on first use. A null bitmap can come back
// with counted true, as when there is no drawing device, so counted, not the pointer, tells
// whether a ReleaseBitmap is owed.
OffscreenBitmap* AcquireBitmap(SurfaceRecord* surface, REALobject picture, bool* counted) {
  *counted = false;
  if (picture == nullptr) return nullptr;
  GrowArray* cache = &surface->PictureCache;
  const int32_t index = FindEntry(cache, picture);
  if (index >= 0) {
    PictureCacheEntry* entry = GrowArrayAt<PictureCacheEntry>(cache, index);
    ++entry->UseCount;
    *counted = true;
    return entry->Bitmap;
  }
  auto* entry = static_cast<PictureCacheEntry*>(std::calloc(1, sizeof(PictureCacheEntry)));
  if (entry == nullptr) return nullptr;
  // Appending comes before the lock and the bitmap, so a failure here has only the entry to free.
  if (!GrowArrayAppend(cache, entry)) {
    std::free(entry);
    return nullptr;
  }
  host::REALLockObject(picture);
  entry->Picture = picture;
  entry->UseCount = 1;
  *counted = true;
  // Without a drawing device (the development environment, or before open) the entry keeps
  // count of its users but holds no bitmap.
  if (surface->Drawer != nullptr) {
    DrawingWatch watch(surface);
    entry->Bitmap =
        surface->Drawer->NewPictureBitmap(picture, static_cast<int16_t>(surface->Depth), true);
  }
  return entry->Bitmap;
}

void ReleaseBitmap(SurfaceRecord* surface, REALobject picture) {
  GrowArray* cache = &surface->PictureCache;
  const int32_t index = FindEntry(cache, picture);
  if (index < 0) return;
  PictureCacheEntry* entry = GrowArrayAt<PictureCacheEntry>(cache, index);
  // Two users of one picture take the count to 2: the first release leaves 1 and returns, the
  // second reaches 0 and destroys the entry.
  if (--entry->UseCount > 0) return;
  GrowArrayRemoveAt(cache, index);
  DestroyEntry(entry);
}

void RemakePictureBitmaps(SurfaceRecord* surface) {
  if (surface->Drawer == nullptr) return;
  GrowArray* cache = &surface->PictureCache;
  const GrowArray* sprites = &surface->Sprites;
  for (int32_t i = 0; i < cache->InUse; ++i) {
    PictureCacheEntry* entry = GrowArrayAt<PictureCacheEntry>(cache, i);
    OffscreenBitmap* made = surface->Drawer->NewPictureBitmap(
        entry->Picture, static_cast<int16_t>(surface->Depth), true);
    // The sprites counted on this entry are pointed at the new bitmap before the old one is
    // deleted, so they are not left with a dangling pointer. The use count stays, since the users
    // are the same.
    for (int32_t k = 0; k < sprites->InUse; ++k) {
      SpriteRecord* sprite = GrowArrayAt<SpriteRecord>(sprites, k);
      if (sprite->InCache && sprite->Image == entry->Picture) {
        sprite->Bitmap = made;
        sprite->Changed = true;
      }
    }
    delete entry->Bitmap;
    entry->Bitmap = made;
  }
  // Sprites with a picture but no counted entry try for one now. Running after the loop above
  // keeps entries added here from having their bitmaps made twice.
  for (int32_t k = 0; k < sprites->InUse; ++k) {
    SpriteRecord* sprite = GrowArrayAt<SpriteRecord>(sprites, k);
    if (sprite->InCache || sprite->Image == nullptr) continue;
    sprite->Bitmap = AcquireBitmap(surface, sprite->Image, &sprite->InCache);
    sprite->Changed = true;
  }
}

// Drops every entry whatever its use count, so bitmaps handed out earlier must not be used
// afterwards.
void ReleasePictureCache(SurfaceRecord* surface) {
  GrowArray* cache = &surface->PictureCache;
  for (int32_t i = cache->InUse - 1; i >= 0; --i) {
    DestroyEntry(GrowArrayAt<PictureCacheEntry>(cache, i));
  }
  GrowArrayFree(cache);
}

}  // namespace flipbook
