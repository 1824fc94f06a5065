// The picture cache: one entry per picture object in use on a surface, told apart by identity.
#include <cstdlib>

#include "drawing_device.h"
#include "host_services.h"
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

OffscreenBitmap* AcquireBitmap(SurfaceRecord* surface, REALobject picture) {
  if (picture == nullptr) return nullptr;
  GrowArray* cache = &surface->PictureCache;
  const int32_t index = FindEntry(cache, picture);
  if (index >= 0) {
    PictureCacheEntry* entry = GrowArrayAt<PictureCacheEntry>(cache, index);
    ++entry->UseCount;
    return entry->Bitmap;
  }
  auto* entry = static_cast<PictureCacheEntry*>(std::calloc(1, sizeof(PictureCacheEntry)));
  if (entry == nullptr) return nullptr;
  if (!GrowArrayAppend(cache, entry)) {
    std::free(entry);
    return nullptr;
  }
  host::REALLockObject(picture);
  entry->Picture = picture;
  entry->UseCount = 1;
  // Without a drawing device (the development environment, or before open) the entry keeps
  // count of its users but holds no bitmap.
  if (surface->Drawer != nullptr) {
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
  if (--entry->UseCount > 0) return;
  GrowArrayRemoveAt(cache, index);
  DestroyEntry(entry);
}

void ReleasePictureCache(SurfaceRecord* surface) {
  GrowArray* cache = &surface->PictureCache;
  for (int32_t i = cache->InUse - 1; i >= 0; --i) {
    DestroyEntry(GrowArrayAt<PictureCacheEntry>(cache, i));
  }
  GrowArrayFree(cache);
}

}  // namespace flipbook
