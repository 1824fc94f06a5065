// The surface's buffers: made anew for the control's size and depth, and the whole frame copied
// to the window when the host asks for a redraw.
#include <cstdlib>

#include "drawing_device.h"
#include "host_services.h"
#include "renderer.h"
#include "sprite_list.h"
#include "surface_activity.h"

namespace flipbook {
namespace {

// In pixels, never negative once ControlSize has made it.
struct Size {
  int32_t width, height;
};

// The control's size from the host. Without GetControlBounds the rectangle stays zero, and the
// surface then works on an empty view: buffers of no size and nothing copied.
Size ControlSize(REALobject control) {
  hostabi::HostRect r = {};
  host::GetControlBounds(control, &r);
  const int32_t width = r.right - r.left;
  const int32_t height = r.bottom - r.top;
  return {width > 0 ? width : 0, height > 0 ? height : 0};
}

int16_t Short(int32_t v) {
  return static_cast<int16_t>(v);
}

}  // namespace

// Frees and remakes the bitmaps, window target and dirty grid, then fills them from the tiles.
// RepaintTiles may raise PaintTile, so the caller must keep the record alive.
void RebuildBuffers(SurfaceRecord* s) {
  DrawingDevice* d = s->Drawer;
  // The drawer is tested first because PutOffRebuild also sets RebuildDue: a surface without a
  // drawer leaves no rebuild waiting.
  if (d == nullptr || PutOffRebuild(s->Activity)) return;
  DrawingWatch watch(s);
  const Size size = ControlSize(s->Control);
  delete s->FrameBuffer;
  s->FrameBuffer = d->NewFrameBitmap(Short(size.width), Short(size.height), Short(s->Depth));
  delete s->Screen;
  s->Screen = d->NewWindowTarget(s->Control);
  // Whole tiles covering the view, plus two spare for an origin of up to 128. A width of 300 gives
  // (5 + 2) * 64 = 448, enough for 128 + 300.
  const int32_t tileWidth = ((size.width + 63) / 64 + 2) * 64;
  const int32_t tileHeight = ((size.height + 63) / 64 + 2) * 64;
  delete s->TileBuffer;
  s->TileBuffer = d->NewFrameBitmap(Short(tileWidth), Short(tileHeight), Short(s->Depth));
  delete s->BackdropImage;
  s->BackdropImage = nullptr;
  if (s->Backdrop != nullptr)
    s->BackdropImage = d->NewPictureBitmap(s->Backdrop, Short(s->Depth), false);

  std::free(s->DirtyGrid);
  // Rounded up, so a partial cell at the right or bottom edge still has its entry.
  s->GridColumns = (size.width + kCellSize - 1) / kCellSize;
  s->GridRows = (size.height + kCellSize - 1) / kCellSize;
  const size_t cells = static_cast<size_t>(s->GridColumns) * static_cast<size_t>(s->GridRows);
  s->DirtyGrid = cells > 0 ? static_cast<uint8_t*>(std::malloc(cells)) : nullptr;
  if (s->DirtyGrid != nullptr) {
    for (size_t i = 0; i < cells; ++i) s->DirtyGrid[i] = 1;
  }
  // Every cell dirty as a whole.
  if (s->Screen != nullptr && s->DirtyGrid != nullptr)
    s->Screen->KeepCellChanges(static_cast<int32_t>(cells));

  if (s->TileBuffer != nullptr) RepaintTiles(s, 0, 0, s->TileBuffer->width, s->TileBuffer->height);
  // Read from the record only after RepaintTiles: a PaintTile handler may have closed the surface,
  // leaving nil here, or a held rebuild may have replaced the buffers.
  if (s->FrameBuffer != nullptr) {
    d->DrawBitmap(s->TileBuffer, s->TileOriginX, s->TileOriginY, s->FrameBuffer->width,
                  s->FrameBuffer->height, s->FrameBuffer, 0, 0);
  }
  // The frame now holds tiles only, so sprites that were on screen have to be drawn again.
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = GrowArrayAt<SpriteRecord>(&s->Sprites, i);
    if (sprite->OnScreen) sprite->Changed = true;
  }
}

void RepairIfDue(SurfaceRecord* s) {
  if (!s->Activity.RepairDue || s->Drawer == nullptr || !MayRepair(s->Activity)) return;
  // Cleared before the work, so that a mark set during the remake is kept. MayRepair has already
  // ruled out painting, so RebuildBuffers is not put off.
  s->Activity.RepairDue = false;
  RemakePictureBitmaps(s);
  RebuildBuffers(s);
}

// A missing frame buffer counts as a wrong size. During painting the rebuild is only held, so the
// old size can remain on return.
void CheckSize(SurfaceRecord* s) {
  if (s->Drawer == nullptr) return;
  const Size size = ControlSize(s->Control);
  if (s->FrameBuffer != nullptr && s->FrameBuffer->width == size.width &&
      s->FrameBuffer->height == size.height) {
    return;
  }
  RebuildBuffers(s);
}

void RepaintWindow(SurfaceRecord* s) {
  if (s->Drawer == nullptr) return;
  DrawingWatch watch(s);
  RepairIfDue(s);
  CheckSize(s);
  if (s->FrameBuffer == nullptr) RebuildBuffers(s);
  // After a close from PaintTile both are nil, and so is Drawer, which the next line would use.
  if (s->FrameBuffer == nullptr || s->Screen == nullptr) return;
  s->Drawer->DrawToWindow(s->FrameBuffer, 0, 0, s->Screen->width, s->Screen->height, s->Screen, 0,
                          0);
}

}  // namespace flipbook
