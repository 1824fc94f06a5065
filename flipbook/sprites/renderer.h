// Frame rendering: the surface's buffers, the per-sprite redraw flags, the dirty grid of
// 128 x 128 cells and the copy of what changed to the window.
#pragma once

#include <cstdint>

#include "drawing_failures.h"
#include "sprite_records.h"

namespace flipbook {

// Held around what a surface draws: when the drawing layer failed meanwhile, the surface is due
// to be made anew (its activity's RepairDue). The record must outlive the watch.
class DrawingWatch {
 public:
  explicit DrawingWatch(SurfaceRecord* surface)
      : surface_(surface), failuresBefore_(DrawingFailures()) {}
  ~DrawingWatch() {
    if (DrawingFailures() != failuresBefore_) surface_->Activity.RepairDue = true;
  }
  DrawingWatch(const DrawingWatch&) = delete;
  DrawingWatch& operator=(const DrawingWatch&) = delete;

 private:
  SurfaceRecord* surface_;
  uint32_t failuresBefore_;
};

// When due, makes the buffers and the pictures' bitmaps anew, so that the frame that follows
// shows the world again whatever failed before.
void RepairIfDue(SurfaceRecord* surface);

// Each does nothing while the surface has no drawing device (the development environment).
void RebuildBuffers(SurfaceRecord* surface);
void CheckSize(SurfaceRecord* surface);
void RepaintWindow(SurfaceRecord* surface);
void Render(SurfaceRecord* surface);

void MarkRedraw(SurfaceRecord* surface, SpriteRecord* sprite);
void EraseSprite(SurfaceRecord* surface, SpriteRecord* sprite);
void DrawSprite(SurfaceRecord* surface, SpriteRecord* sprite);
void MarkDirty(SurfaceRecord* surface, int16_t x, int16_t y, int16_t width, int16_t height);
// MarkDirty for an area of which only `changed` (frame coordinates, right and bottom exclusive;
// empty for none of it) holds pixels that changed: the same cells are set, and only what changed
// has to reach the window.
struct ChangedPixels {
  int32_t left, top, right, bottom;
};
void MarkDirtyWhereChanged(SurfaceRecord* surface, int16_t x, int16_t y, int16_t width,
                           int16_t height, const ChangedPixels& changed);
bool BoundsOverlap(const SpriteRecord* a, const SpriteRecord* b);
bool LastBoundsOverlap(const SpriteRecord* a, const SpriteRecord* b);

// Fills a TileBuffer rectangle with the backdrop's tiles; the far edges count inclusively.
void RepaintTiles(SurfaceRecord* surface, int32_t x, int32_t y, int32_t width, int32_t height);

// The cell of coordinate v in a grid of n-pixel cells: the floor of v / n, except that 0 gives
// -1.
inline int32_t CellIndex(int32_t v, int32_t n) {
  return v > 0 ? v / n : (v + 1) / n - 1;
}

// Sums and differences of world coordinates wrap as the host's 32-bit integers do.
inline int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(v);
}

inline constexpr int32_t kCellSize = 128;
inline constexpr int32_t kTileSize = 64;

}  // namespace flipbook
