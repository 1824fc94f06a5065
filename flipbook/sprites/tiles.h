// The backdrop tiles around the view: one tile repainted on request, the view scrolled over the
// world, and what the rest of the surface must know while the PaintTile event runs.
#pragma once

#include <cstdint>

#include "sprite_records.h"

namespace flipbook {

// Repaints tile (column, row) and prepares the next frame to show it, sprites over it included.
void PaintOneTile(SurfaceRecord* surface, int32_t column, int32_t row);

// Moves the view by (dx, dy) over the world, the prepared tiles and the composed frame with it.
void ScrollView(SurfaceRecord* surface, int32_t dx, int32_t dy);

// True while the surface's tiles are being painted, so that the PaintTile event may be running.
bool TilesBeingPainted(const SurfaceRecord* surface);

// Asked by RebuildBuffers first. While the surface's tiles are being painted a rebuild would free
// the bitmap the event draws into: it is held (the answer is true) and runs once the painting is
// over, unless the control closed meanwhile.
bool HoldRebuildWhilePainting(SurfaceRecord* surface);

}  // namespace flipbook
