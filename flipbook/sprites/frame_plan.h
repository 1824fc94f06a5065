// The first four passes of a frame: which sprites are on screen, which are erased and which
// are drawn again. They set the sprites' flags and draw nothing.
#pragma once

#include <cstdint>

#include "sprite_records.h"

namespace flipbook {

// For a frame of width x height pixels. Finds what an erased or redrawn sprite overlaps among
// the sprites sorted into cells by where they lie (SpriteBins); by looking at every sprite
// when there is no memory for the cells.
void PlanFrame(SurfaceRecord* surface, int32_t width, int32_t height);
// The same, always by looking at every sprite.
void PlanFrameByScans(SurfaceRecord* surface, int32_t width, int32_t height);

}  // namespace flipbook
