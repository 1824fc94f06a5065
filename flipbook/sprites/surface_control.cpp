// The SpriteSurface control: its behaviour entries, bounds accessors and the methods that make
// and attach sprites. The frame loop, scrolling and tiles live in their own files.
#include <cstdlib>

#include "collision_set.h"
#include "drawing_device.h"
#include "host_services.h"
#include "renderer.h"
#include "sprite_list.h"
#include "surface_activity.h"
#include "surface_control.h"

namespace flipbook {
namespace {

// The device keeps no state, so every surface shares this one: it is the surface's from its open
// to its close, and opening needs no memory.
DrawingDevice gDrawingDevice;

}  // namespace

void SurfaceConstructor(REALobject control) {
  SurfaceRecord* s = SurfaceOf(control);
  s->Control = control;
  s->ClickToStop = true;
  s->Depth = 8;
  s->TileOriginX = kTileOrigin;
  s->TileOriginY = kTileOrigin;
  s->Sprites.GrowBy = kSpriteListStep;
  s->PictureCache.GrowBy = kPictureCacheStep;
}

void SurfaceOpen(REALobject control) {
  // The development environment never gets a drawing object.
  if (host::REALinRuntime() == 0) return;
  SurfaceRecord* s = SurfaceOf(control);
  if (s->Drawer == nullptr) s->Drawer = &gDrawingDevice;
  OpenCollisionSet(s);
}

void SurfaceClose(REALobject control) {
  SurfaceRecord* s = SurfaceOf(control);
  MarkClosed(s);  // what is under way on the surface leaves the buffers alone from here
  // Each close shortens the list, so take the last one until none is left.
  while (s->Sprites.InUse > 0) {
    SpriteRecord* sprite = GrowArrayAt<SpriteRecord>(&s->Sprites, s->Sprites.InUse - 1);
    const int32_t before = s->Sprites.InUse;
    CloseSprite(sprite);
    if (s->Sprites.InUse >= before) break;  // never spin on a list that does not shrink
  }
  GrowArrayFree(&s->Sprites);
  s->Drawer = nullptr;
  delete s->FrameBuffer;
  s->FrameBuffer = nullptr;
  delete s->TileBuffer;
  s->TileBuffer = nullptr;
  delete s->BackdropImage;
  s->BackdropImage = nullptr;
  delete s->Screen;
  s->Screen = nullptr;
  std::free(s->DirtyGrid);
  s->DirtyGrid = nullptr;
  s->GridRows = 0;
  s->GridColumns = 0;
  CloseCollisionSet(s);
  if (s->Backdrop != nullptr) {
    host::REALUnlockObject(s->Backdrop);
    s->Backdrop = nullptr;
  }
  ReleasePictureCache(s);
}

namespace {

using FillRectMethod = void (*)(REALobject graphics, int32_t x, int32_t y, int32_t width,
                                int32_t height);

}  // namespace

void SurfaceRedraw(REALobject control, REALobject graphics) {
  SurfaceRecord* s = SurfaceOf(control);
  if (host::REALinRuntime() != 0) {
    if (s->Drawer == nullptr) return;
    ControlHold hold(control);  // a new size repaints the tiles, and PaintTile may close it
    if (s->Screen == nullptr) s->Screen = s->Drawer->NewWindowTarget(s->Control);
    RepaintWindow(s);
    return;
  }
  // The designer shows the control as a black rectangle, drawn through the host's graphics.
  if (graphics == nullptr) return;
  host::REALSetPropValueInt(graphics, "ForeColor", 0);
  auto fillRect = reinterpret_cast<FillRectMethod>(host::REALLoadObjectMethod(
      graphics, "FillRect( x as integer, y as integer, w as integer, h as integer)"));
  if (fillRect == nullptr) return;
  hostabi::HostRect r = {};
  host::GetControlBounds(control, &r);
  fillRect(graphics, 0, 0, static_cast<int16_t>(r.right - r.left),
           static_cast<int16_t>(r.bottom - r.top));
}

int32_t SurfaceGetBounds(REALobject control, hostabi::Word parameter) {
  // Without GetControlBounds the rectangle stays zero, so every bound reads 0.
  hostabi::HostRect r = {};
  host::GetControlBounds(control, &r);
  switch (parameter) {
    case 0:
      return r.left;
    case 1:
      return r.top;
    case 2:
      return r.right - r.left;
    case 3:
      return r.bottom - r.top;
    default:
      return 0;
  }
}

void SurfaceSetBounds(REALobject control, hostabi::Word parameter, int32_t value) {
  if ((parameter == 2 || parameter == 3) && value < 1) return;
  host::ctlPosSetter(control, static_cast<int32_t>(parameter), value);
}

void SurfaceSetBackdrop(REALobject control, hostabi::Word, REALobject value) {
  SurfaceRecord* s = SurfaceOf(control);
  // The new picture is held before the old one goes, so that setting the same one again is safe.
  if (value != nullptr) host::REALLockObject(value);
  if (s->Backdrop != nullptr) host::REALUnlockObject(s->Backdrop);
  delete s->BackdropImage;
  s->BackdropImage = nullptr;
  s->Backdrop = value;
  if (host::REALinRuntime() != 0 && s->TileBuffer != nullptr) {
    ControlHold hold(control);
    RebuildBuffers(s);
  }
}

void SurfaceSetDepth(REALobject control, hostabi::Word, int32_t value) {
  const int32_t depth = value <= 0 ? 0 : value <= 8 ? 8 : value <= 16 ? 16 : 32;
  SurfaceRecord* s = SurfaceOf(control);
  if (depth == s->Depth) return;
  s->Depth = depth;
  if (host::REALinRuntime() != 0 && s->TileBuffer != nullptr) {
    ControlHold hold(control);
    RebuildBuffers(s);
  }
}

REALobject SurfaceNewSprite(REALobject control, REALobject image, int32_t x, int32_t y) {
  SurfaceRecord* s = SurfaceOf(control);
  REALobject object = host::PluginNewInstance("Sprite");
  if (object == nullptr) return nullptr;
  SpriteRecord* sprite = SpriteOf(object);
  sprite->X = x;
  sprite->Y = y;
  if (s->Sprites.InUse > 0) {
    const SpriteRecord* last = GrowArrayAt<SpriteRecord>(&s->Sprites, s->Sprites.InUse - 1);
    sprite->Priority =
        static_cast<int32_t>(static_cast<uint32_t>(last->Priority) + 1);  // wraps, as the host's
  }
  AttachSprite(s, sprite);
  SetSpritePicture(sprite, image);
  return object;
}

void SurfaceAttach(REALobject control, REALobject sprite) {
  if (sprite == nullptr) return;
  AttachSprite(SurfaceOf(control), SpriteOf(sprite));
}

}  // namespace flipbook
