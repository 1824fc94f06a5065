// The backdrop tiles around the view: painting them (the backdrop, then the program's PaintTile
// event), repainting one on request, and scrolling the view over them.
#include "tiles.h"

#include "drawing_device.h"
#include "host_services.h"
#include "renderer.h"
#include "surface_activity.h"
#include "surface_control.h"

namespace flipbook {
namespace {

int16_t Short(int64_t v) {
  return static_cast<int16_t>(v);
}

// The tile index of a coordinate, as CellIndex, for sums that may pass the 32-bit range.
int64_t TileIndex(int64_t v) {
  return v > 0 ? v / kTileSize : (v + 1) / kTileSize - 1;
}

// v mod n taken into 0 ... n - 1.
int64_t Modulo(int64_t v, int64_t n) {
  const int64_t r = v % n;
  return r < 0 ? r + n : r;
}

// The 32-bit world holds the tiles -2^25 ... 2^25 - 1 in each direction; past its edge the
// world wraps as the host's integers do, and so do tile numbers.
constexpr int64_t kWorldTiles = int64_t{1} << 26;
int32_t WorldTile(int64_t index) {
  return static_cast<int32_t>(Modulo(index + kWorldTiles / 2, kWorldTiles) - kWorldTiles / 2);
}

// Where a tile's pixels go in a buffer of `size` pixels. A tile wholly outside is still raised,
// but its place is given as one just outside the buffer, so that a far-off position cannot wrap
// into the buffer's 16-bit coordinates.
int16_t TilePlace(int64_t p, int32_t size) {
  return p + kTileSize <= 0 || p >= size ? Short(-kTileSize) : Short(p);
}

// Marks the surface's tiles as being painted for the length of one operation (the outermost on
// a surface counts). A rebuild asked for meanwhile was held, and runs as the painting ends when
// surface_activity.h says it may.
class PaintingScope {
 public:
  explicit PaintingScope(SurfaceRecord* s)
      : surface_(s), painting_(s->Activity, Activity::Painting) {}
  ~PaintingScope() {
    SurfaceRecord* s = surface_;
    if (!painting_.Outermost() || !s->Activity.RebuildDue) return;
    s->Activity.RebuildDue = false;
    if (!HeldRebuildMayRun(s->Activity) || s->Drawer == nullptr) return;
    // Marked before the painting's own mark goes, so that nothing in between looks idle.
    UnderWay rebuild(s->Activity, Activity::HeldRebuild);
    painting_.Finish();
    RebuildBuffers(s);
  }
  PaintingScope(const PaintingScope&) = delete;
  PaintingScope& operator=(const PaintingScope&) = delete;

  bool Closed() const { return painting_.Closed(); }

 private:
  SurfaceRecord* surface_;
  UnderWay painting_;
};

// How many 64-pixel moves bring a buffer origin back into 0 ... 128, and where it ends: moves
// above 0 shift the buffer's pixels right (or down), below 0 left (or up).
struct Shift {
  int64_t moves;
  int32_t origin;
};
Shift Normalise(int64_t origin) {
  constexpr int64_t kHighest = 2 * kTileSize;
  if (origin < 0) {
    const int64_t moves = (-origin + kTileSize - 1) / kTileSize;
    return {moves, static_cast<int32_t>(origin + moves * kTileSize)};
  }
  if (origin > kHighest) {
    const int64_t moves = (origin - kHighest + kTileSize - 1) / kTileSize;
    return {-moves, static_cast<int32_t>(origin - moves * kTileSize)};
  }
  return {0, static_cast<int32_t>(origin)};
}

// Whether the tiles lie on multiples of 64 from the buffer's edge at `at` (they do unless
// ScrollX or ScrollY was written directly).
bool TilesLineUp(int32_t scroll, int32_t origin, int32_t at) {
  return (Wrap32(int64_t{at} + scroll - origin) & (kTileSize - 1)) == 0;
}

// The new column of tiles at the buffer's left or right edge. When the tiles line up, the one
// column there; otherwise every tile over the strip's 64 pixels, so that none of it keeps the
// pixels the move left behind.
void RepaintColumn(SurfaceRecord* s, bool left) {
  const int32_t tw = s->TileBuffer->width, th = s->TileBuffer->height;
  const int32_t at = left ? 0 : tw - kTileSize;
  if (!TilesLineUp(s->ScrollX, s->TileOriginX, at)) {
    RepaintTiles(s, at, 0, kTileSize - 1, th);
  } else if (left) {
    RepaintTiles(s, 0, 0, 1, th);
  } else {
    RepaintTiles(s, tw - 63, 0, 0, th);
  }
}

void RepaintRow(SurfaceRecord* s, bool top) {
  const int32_t tw = s->TileBuffer->width, th = s->TileBuffer->height;
  const int32_t at = top ? 0 : th - kTileSize;
  if (!TilesLineUp(s->ScrollY, s->TileOriginY, at)) {
    RepaintTiles(s, 0, at, tw, kTileSize - 1);
  } else if (top) {
    RepaintTiles(s, 0, 0, tw, 1);
  } else {
    RepaintTiles(s, 0, th - 63, tw, 0);
  }
}

// Up to this many tiles crossed in one direction, a scroll moves the buffer one tile at a time
// and raises PaintTile for each column or row as it enters, as a program whose event draws from
// running state (a generator's next tile, say) expects of every scroll of a sensible size.
constexpr int64_t kMostTilesStepwise = 1024;

// Whether a shift of `moves` tiles, in a buffer `tilesAcross` tiles across, paints the buffer
// once at its final place instead: beyond the bound above, where a scroll by 2^31 would make
// 2^25 moves. Every column or row is replaced then, so the pixels and the tiles painted are those
// the moves would give; only the order of the events differs (row by row).
bool PaintsOnceAtTheEnd(int64_t moves, int32_t tilesAcross) {
  return moves > kMostTilesStepwise && moves >= tilesAcross;
}

// Moves the tile buffer for a new TileOriginX of origin + delta, one tile at a time, painting
// each column that enters; a huge move paints the buffer once at its final place instead.
// False when the PaintTile event closed the control.
bool ShiftColumns(SurfaceRecord* s, OffscreenBitmap* tiles, int32_t delta) {
  const int64_t origin = int64_t{s->TileOriginX} + delta;
  const Shift shift = Normalise(origin);
  const int64_t moves = shift.moves < 0 ? -shift.moves : shift.moves;
  if (PaintsOnceAtTheEnd(moves, tiles->width / kTileSize)) {
    s->TileOriginX = shift.origin;
    RepaintTiles(s, 0, 0, tiles->width - 1, tiles->height);
    return !s->Activity.Closed;
  }
  s->TileOriginX = static_cast<int32_t>(origin);
  for (int64_t i = 0; i < moves; ++i) {
    const bool right = shift.moves > 0;
    tiles->ScrollContents(Short(right ? kTileSize : -kTileSize), 0);
    s->TileOriginX += right ? kTileSize : -kTileSize;
    RepaintColumn(s, right);
    if (s->Activity.Closed) return false;
  }
  return true;
}

bool ShiftRows(SurfaceRecord* s, OffscreenBitmap* tiles, int32_t delta) {
  const int64_t origin = int64_t{s->TileOriginY} + delta;
  const Shift shift = Normalise(origin);
  const int64_t moves = shift.moves < 0 ? -shift.moves : shift.moves;
  if (PaintsOnceAtTheEnd(moves, tiles->height / kTileSize)) {
    s->TileOriginY = shift.origin;
    RepaintTiles(s, 0, 0, tiles->width, tiles->height - 1);
    return !s->Activity.Closed;
  }
  s->TileOriginY = static_cast<int32_t>(origin);
  for (int64_t i = 0; i < moves; ++i) {
    const bool down = shift.moves > 0;
    tiles->ScrollContents(0, Short(down ? kTileSize : -kTileSize));
    s->TileOriginY += down ? kTileSize : -kTileSize;
    RepaintRow(s, down);
    if (s->Activity.Closed) return false;
  }
  return true;
}

// The composed frame follows the view: it moves opposite to it and the strips it uncovers come
// from the tiles.
void ScrollFrame(SurfaceRecord* s, OffscreenBitmap* frame, int32_t dx, int32_t dy) {
  DrawingDevice* d = s->Drawer;
  OffscreenBitmap* tiles = s->TileBuffer;
  const int32_t w = frame->width, h = frame->height;
  const int32_t ox = s->TileOriginX, oy = s->TileOriginY;
  const int64_t ax = dx < 0 ? -int64_t{dx} : dx, ay = dy < 0 ? -int64_t{dy} : dy;
  if (ax >= w || ay >= h) {
    // Nothing of the old frame stays in view, and such a move need not fit the 16-bit copy.
    d->DrawBitmap(tiles, ox, oy, w, h, frame, 0, 0);
    return;
  }
  frame->ScrollContents(Short(-dx), Short(-dy));
  if (dx < 0) d->DrawBitmap(tiles, ox, oy, -dx, h, frame, 0, 0);
  if (dx > 0) d->DrawBitmap(tiles, w - dx + ox, oy, dx, h, frame, w - dx, 0);
  if (dy < 0) d->DrawBitmap(tiles, ox, oy, w, -dy, frame, 0, 0);
  if (dy > 0) d->DrawBitmap(tiles, ox, h - dy + oy, w, dy, frame, 0, h - dy);
}

}  // namespace

void RepaintTiles(SurfaceRecord* s, int32_t x, int32_t y, int32_t width, int32_t height) {
  OffscreenBitmap* const tiles = s->TileBuffer;
  if (tiles == nullptr) return;
  const int32_t wx = Wrap32(int64_t{x} + s->ScrollX - s->TileOriginX);
  const int32_t wy = Wrap32(int64_t{y} + s->ScrollY - s->TileOriginY);
  // The far edge counts inclusively; in 64 bits, so that a rectangle across the world's wrap
  // keeps its tiles.
  const int64_t c0 = TileIndex(wx), c1 = TileIndex(int64_t{wx} + width);
  const int64_t r0 = TileIndex(wy), r1 = TileIndex(int64_t{wy} + height);
  // Buffer position of tile (c0, r0): the corner less the corner's offset into its tile.
  const int64_t px0 = x - (wx - kTileSize * c0), py0 = y - (wy - kTileSize * r0);
  if (s->BackdropImage != nullptr && s->Drawer != nullptr && s->BackdropImage->width > 0 &&
      s->BackdropImage->height > 0) {
    // Only the part inside the buffer, and the picture's offset taken modulo its size here:
    // far from world (0, 0) neither fits the 16-bit arithmetic of the tiled copy.
    const int64_t left = px0 > 0 ? px0 : 0, top = py0 > 0 ? py0 : 0;
    int64_t right = px0 + (c1 - c0 + 1) * kTileSize, bottom = py0 + (r1 - r0 + 1) * kTileSize;
    if (right > tiles->width) right = tiles->width;
    if (bottom > tiles->height) bottom = tiles->height;
    if (left < right && top < bottom) {
      const int64_t srcX = Modulo(kTileSize * c0 + (left - px0), s->BackdropImage->width);
      const int64_t srcY = Modulo(kTileSize * r0 + (top - py0), s->BackdropImage->height);
      s->Drawer->DrawTiled(s->BackdropImage, Short(srcX), Short(srcY), Short(right - left),
                           Short(bottom - top), tiles, Short(left), Short(top));
    }
  }
  const HostFunction paintTile =
      host::GetEventInstance(s->Control, SurfaceEventWord(SurfaceEvent::PaintTile));
  if (paintTile == nullptr) return;
  PaintingScope painting(s);
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t c = c0; c <= c1; ++c) {
      const int16_t tx = TilePlace(px0 + kTileSize * (c - c0), tiles->width);
      const int16_t ty = TilePlace(py0 + kTileSize * (r - r0), tiles->height);
      tiles->RenderTile(paintTile, s->Control, WorldTile(c), WorldTile(r), tx, ty);
      // The event closed the control: its buffers are gone.
      if (painting.Closed()) return;
      // What the host drew there keeps no unused bytes (see OffscreenBitmap::depth).
      tiles->ClearUnusedBytes(tx, ty, kTileSize, kTileSize);
    }
  }
}

void PaintOneTile(SurfaceRecord* s, int32_t column, int32_t row) {
  if (s->TileBuffer == nullptr || s->FrameBuffer == nullptr) return;
  // No such tile in the 32-bit world; its number would wrap to another tile.
  if (column < -kWorldTiles / 2 || column >= kWorldTiles / 2 || row < -kWorldTiles / 2 ||
      row >= kWorldTiles / 2) {
    return;
  }
  const int32_t u = Wrap32(int64_t{kTileSize} * column - s->ScrollX);
  const int32_t v = Wrap32(int64_t{kTileSize} * row - s->ScrollY);
  const int64_t tx = int64_t{u} + s->TileOriginX, ty = int64_t{v} + s->TileOriginY;
  DrawingWatch watch(s);
  PaintingScope painting(s);
  OffscreenBitmap* const tiles = s->TileBuffer;
  RepaintTiles(s, Wrap32(tx + 1), Wrap32(ty + 1), 0, 0);
  OffscreenBitmap* const frame = s->FrameBuffer;
  if (painting.Closed() || frame == nullptr) return;
  // The new tile replaces whatever the frame showed there, sprites included. A tile out of view
  // changes nothing of the frame.
  if (u < frame->width && int64_t{u} + kTileSize > 0 && v < frame->height &&
      int64_t{v} + kTileSize > 0) {
    s->Drawer->DrawBitmap(tiles, static_cast<int32_t>(tx), static_cast<int32_t>(ty), kTileSize,
                          kTileSize, frame, u, v);
    MarkDirty(s, Short(u), Short(v), kTileSize, kTileSize);
  }
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = GrowArrayAt<SpriteRecord>(&s->Sprites, i);
    if (sprite->Bitmap == nullptr || !sprite->OnScreen || sprite->NeedsRedraw) continue;
    // In view coordinates, where the renderer places sprites.
    const int64_t su = Wrap32(int64_t{sprite->X} - s->ScrollX);
    const int64_t sv = Wrap32(int64_t{sprite->Y} - s->ScrollY);
    if (su < int64_t{u} + kTileSize && u < su + sprite->Bitmap->width &&
        sv < int64_t{v} + kTileSize && v < sv + sprite->Bitmap->height) {
      MarkRedraw(s, sprite);
    }
  }
}

void ScrollView(SurfaceRecord* s, int32_t dx, int32_t dy) {
  DrawingWatch watch(s);
  if (s->TileBuffer == nullptr) RebuildBuffers(s);
  if (s->TileBuffer == nullptr) return;
  PaintingScope painting(s);
  OffscreenBitmap* const tiles = s->TileBuffer;
  s->ScrollX = Wrap32(int64_t{s->ScrollX} + dx);
  if (!ShiftColumns(s, tiles, dx)) return;
  s->ScrollY = Wrap32(int64_t{s->ScrollY} + dy);
  if (!ShiftRows(s, tiles, dy)) return;
  OffscreenBitmap* const frame = s->FrameBuffer;
  if (frame == nullptr) return;
  ScrollFrame(s, frame, dx, dy);
  const int32_t w = frame->width, h = frame->height;
  MarkDirty(s, 0, 0, Short(w), Short(h));
  // Sprites cut off by the edge the view moved away from show more of themselves now. Those
  // that come into view from outside are picked up by the next frame.
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* sprite = GrowArrayAt<SpriteRecord>(&s->Sprites, i);
    if (sprite->Bitmap == nullptr || !sprite->OnScreen) continue;
    const int64_t u = Wrap32(int64_t{sprite->X} - s->ScrollX);
    const int64_t v = Wrap32(int64_t{sprite->Y} - s->ScrollY);
    const int64_t sw = sprite->Bitmap->width, sh = sprite->Bitmap->height;
    if ((dx > 0 && u + sw + dx > w) || (dx < 0 && u + dx < 0) || (dy > 0 && v + sh + dy > h) ||
        (dy < 0 && v + dy < 0)) {
      MarkRedraw(s, sprite);
    }
  }
}

void SurfaceScroll(REALobject control, int32_t dx, int32_t dy) {
  SurfaceRecord* s = SurfaceOf(control);
  if (s == nullptr || (dx == 0 && dy == 0)) return;
  if (!MayMoveTiles(s->Activity)) return;
  ControlHold hold(control);
  ScrollView(s, dx, dy);
  if (s->FrameBuffer != nullptr && !s->Running) Render(s);
}

void SurfacePaintTile(REALobject control, int32_t xPos, int32_t yPos) {
  SurfaceRecord* s = SurfaceOf(control);
  if (s == nullptr || !MayMoveTiles(s->Activity)) return;
  ControlHold hold(control);
  PaintOneTile(s, xPos, yPos);
}

}  // namespace flipbook
