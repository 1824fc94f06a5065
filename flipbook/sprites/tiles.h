// The backdrop tiles around the view: one tile repainted on request, and the view scrolled over
// the world. What the surface may do while the PaintTile event runs is in surface_activity.h.
#pragma once

#include <cstdint>

#include "sprite_records.h"

namespace flipbook {

// Repaints tile (column, row) and prepares the next frame to show it, sprites over it included.
void PaintOneTile(SurfaceRecord* surface, int32_t column, int32_t row);

// Moves the view by (dx, dy) over the world, the prepared tiles and the composed frame with it.
void ScrollView(SurfaceRecord* surface, int32_t dx, int32_t dy);

}  // namespace flipbook
