// RenderTile: a tile of a bitmap painted by the program's PaintTile event through the shared
// tile picture.
#include "diagnostics.h"
#include "drawing_failures.h"
#include "gdi_copies.h"
#include "host_services.h"
#include "offscreen_bitmap.h"
#include "tile_picture.h"

namespace flipbook {
namespace {

// Made on the first tile and again whenever a bitmap of another depth paints one; never
// released when the library goes.
REALobject sTilePic = nullptr;
int32_t sTilePicDepth = -1;
// The picture is lent to a PaintTile event under way, of whichever surface: a tile painted from
// inside it (the program scrolling or repainting a surface there) must leave the picture alone,
// since the event is still drawing into it, and a picture of another depth would release it
// under that event's graphics. Such a tile gets a picture of its own.
bool sTilePicLent = false;

constexpr int16_t kTileSize = 64;

using PaintTileEvent = void (*)(REALobject control, REALobject g, int32_t column, int32_t row);

}  // namespace

REALobject TilePicture() {
  return sTilePic;
}

int32_t TilePictureDepth() {
  return sTilePicDepth;
}

void OffscreenBitmap::RenderTile(HostFunction eventFunction, REALobject control, int32_t column,
                                 int32_t row, int16_t x, int16_t y) {
  if (eventFunction == nullptr || dib == nullptr) return;
  // Before the event: the bitmap may be gone after it.
  Touch();
  REALobject tile = nullptr;
  // The program draws into a picture of the depth a bitmap asked for 32 bits has always had.
  const int32_t pictureDepth = depth > 24 ? 24 : depth;
  if (sTilePicLent) {
    tile = host::newPicture(kTileSize, kTileSize, pictureDepth);
    if (tile == nullptr) {
      OutputDebugStringA(kNewTilePicIsNil);
      NoteDrawingFailure();
    }
  } else {
    if (sTilePic == nullptr || sTilePicDepth != pictureDepth) {
      if (sTilePic != nullptr) host::REALUnlockObject(sTilePic);
      sTilePic = host::newPicture(kTileSize, kTileSize, pictureDepth);
      if (sTilePic == nullptr) {
        OutputDebugStringA(kNewTilePicIsNil);
        NoteDrawingFailure();
      }
      sTilePicDepth = pictureDepth;
    }
    tile = sTilePic;
  }
  REALobject g = host::pluginPictureGraphicsGetter(tile);
  if (g == nullptr) {
    // Without graphics the program could not draw, and the tile picture still holds another
    // tile: copying it back would paint that tile here. The bitmap keeps what it has.
    OutputDebugStringA(kGIsNil);
    NoteDrawingFailure();
    if (tile != sTilePic && tile != nullptr) host::REALUnlockObject(tile);
    return;
  }
  auto tileContext = static_cast<HDC>(host::REALGraphicsDC(g));
  ReleaseWindowSourceDC();
  MemoryContext self(dib, kSelfDCIsNil);
  // The tile picture first shows what the bitmap holds there (the backdrop laid by DrawTiled).
  // Without that copy the picture still shows another tile, and copying it back would paint
  // that tile here: the event is raised all the same, and the bitmap keeps what it has.
  const bool showsThisTile =
      BitBlt(tileContext, 0, 0, kTileSize, kTileSize, self.dc(), x, y, kSrcCopy) != FALSE;
  {
    const bool lent = tile == sTilePic;
    if (lent) sTilePicLent = true;
    // What the event has the plug-in draw (on this surface or another) is watched by the calls
    // it makes: their failures are theirs, not this tile's.
    const DrawingFailuresApart apart;
    reinterpret_cast<PaintTileEvent>(eventFunction)(control, g, column, row);
    if (lent) sTilePicLent = false;
  }
  host::REALUnlockObject(g);
  const hostabi::HostRect area = {y, x, static_cast<int16_t>(y + kTileSize),
                                  static_cast<int16_t>(x + kTileSize)};
  if (showsThisTile) {
    host::drawPicturePrimitive(self.dc(), tile, &area, 0);
  } else {
    NoteDrawingFailure();
  }
  // The painted tile is in the memory before the layer's own copies read it.
  if (!GdiFlush()) NoteDrawingFailure();
  if (tile != sTilePic) host::REALUnlockObject(tile);
}

}  // namespace flipbook
