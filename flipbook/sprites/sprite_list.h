// A surface's sprites in drawing order, the attachment of a sprite to at most one surface, and
// the picture cache that shares one masked bitmap per picture among the sprites showing it.
#pragma once

#include "sprite_records.h"

namespace flipbook {

void AttachSprite(SurfaceRecord* surface, SpriteRecord* sprite);
void DetachSprite(SurfaceRecord* surface, SpriteRecord* sprite);
// Moves the sprite to its place by Priority; only strict comparisons move it.
void Reorder(SurfaceRecord* surface, SpriteRecord* sprite);

// The cache's bitmap for the picture (a new entry on first use, at the surface's Depth); nil
// for a nil picture or when no bitmap could be made. `*counted` tells whether the caller now
// holds a use of an entry (false for nil, or without memory for an entry).
OffscreenBitmap* AcquireBitmap(SurfaceRecord* surface, REALobject picture, bool* counted);
void ReleaseBitmap(SurfaceRecord* surface, REALobject picture);
// Every entry, last to first, and the cache's array; for the surface's close.
void ReleasePictureCache(SurfaceRecord* surface);
// Every entry's bitmap made anew, and an entry for each attached sprite that has none; the
// sprites showing them follow. For a surface whose drawing failed.
void RemakePictureBitmaps(SurfaceRecord* surface);

// What the Image setter and NewSprite do, and what the sprite's Close does.
void SetSpritePicture(SpriteRecord* sprite, REALobject picture);
void CloseSprite(SpriteRecord* sprite);

}  // namespace flipbook
