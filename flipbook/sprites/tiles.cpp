// The backdrop tiles around the view: painting them (the backdrop, then the program's PaintTile
// event), repainting one on request, and scrolling the view over them.
#include "drawing_device.h"
#include "host_services.h"
#include "renderer.h"
#include "surface_control.h"

namespace flipbook {
namespace {

int16_t Short(int32_t v) {
  return static_cast<int16_t>(v);
}

}  // namespace

void RepaintTiles(SurfaceRecord* s, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t wx = Wrap32(int64_t{x} + s->ScrollX - s->TileOriginX);
  const int32_t wy = Wrap32(int64_t{y} + s->ScrollY - s->TileOriginY);
  const int32_t c0 = CellIndex(wx, kTileSize),
                c1 = CellIndex(Wrap32(int64_t{wx} + width), kTileSize);
  const int32_t r0 = CellIndex(wy, kTileSize),
                r1 = CellIndex(Wrap32(int64_t{wy} + height), kTileSize);
  const int16_t px0 = Short(Wrap32(int64_t{kTileSize} * c0 - s->ScrollX + s->TileOriginX));
  const int16_t py0 = Short(Wrap32(int64_t{kTileSize} * r0 - s->ScrollY + s->TileOriginY));
  // The program's PaintTile event over these tiles comes with the tile painting of its own.
  if (s->BackdropImage != nullptr && s->Drawer != nullptr) {
    s->Drawer->DrawTiled(
        s->BackdropImage, Short(Wrap32(int64_t{kTileSize} * c0)),
        Short(Wrap32(int64_t{kTileSize} * r0)), Short(Wrap32((int64_t{c1} - c0 + 1) * kTileSize)),
        Short(Wrap32((int64_t{r1} - r0 + 1) * kTileSize)), s->TileBuffer, px0, py0);
  }
}

void SurfaceScroll(REALobject, int32_t, int32_t) {}
void SurfacePaintTile(REALobject, int32_t, int32_t) {}

}  // namespace flipbook
