// The instance data of a Sprite and of a SpriteSurface, and the picture cache's entries. The
// host reads and writes the standard-accessor fields itself, at the offsets registered for them.
#pragma once

#include <cstdint>

#include "grow_array.h"
#include "host_abi.h"
#include "surface_activity.h"

namespace flipbook {

class OffscreenBitmap;
class DrawingDevice;
class WindowTarget;
class CollisionSet;
struct SurfaceRecord;

struct SpriteRecord {
  int32_t X;
  int32_t Y;
  int32_t Priority;
  int32_t Group;
  REALobject Image;         // held
  REALobject Self;          // not held
  OffscreenBitmap* Bitmap;  // borrowed from the surface's picture cache
  SurfaceRecord* Surface;   // nil: detached
  int32_t LastX;
  int32_t LastY;
  int32_t LastWidth;
  int32_t LastHeight;
  bool Changed;
  bool WasOnScreen;
  bool OnScreen;
  bool NeedsErase;
  bool NeedsRedraw;
  // Counted as a user of its picture's entry in the surface's picture cache; false when no entry
  // could be made for it, so that it never gives back a use it does not hold.
  bool InCache;
};

struct SurfaceRecord {
  REALobject Backdrop;  // held
  bool ClickToStop;     // also the ClickToClose property
  int32_t FrameSpeed;
  int32_t Depth;
  int32_t ScrollX;
  int32_t ScrollY;
  REALobject Control;  // not held
  OffscreenBitmap* BackdropImage;
  DrawingDevice* Drawer;
  OffscreenBitmap* FrameBuffer;
  OffscreenBitmap* TileBuffer;
  WindowTarget* Screen;
  int32_t TileOriginX;
  int32_t TileOriginY;
  bool Running;
  // What is under way on the surface and what waits for later (surface_activity.h). In the
  // padding before the grid's size, so the record keeps its layout.
  SurfaceActivity Activity;
  int32_t GridRows;
  int32_t GridColumns;
  uint8_t* DirtyGrid;
  GrowArray Sprites;  // SpriteRecord*, ascending Priority
  uint8_t KeyBits[32];
  CollisionSet* Collisions;
  GrowArray PictureCache;  // PictureCacheEntry*
};

struct PictureCacheEntry {
  REALobject Picture;  // held
  OffscreenBitmap* Bitmap;
  uint32_t UseCount;
};

inline constexpr int32_t kSpriteListStep = 64;
inline constexpr int32_t kPictureCacheStep = 16;
inline constexpr int32_t kTileOrigin = 64;

// The records of host objects of this library's classes (nil for nil).
SpriteRecord* SpriteOf(REALobject sprite);
SurfaceRecord* SurfaceOf(REALobject control);

// The word the host filled into each of the control's event records, for GetEventInstance.
enum class SurfaceEvent { PaintTile = 0, NextFrame = 1, Collision = 2 };
hostabi::Word SurfaceEventWord(SurfaceEvent event);

}  // namespace flipbook
