// What the frame loop shares with the rest of the surface: the frame interval.
#pragma once

#include <cstdint>

#include "sprite_records.h"

namespace flipbook {

// Milliseconds between frame starts for a FrameSpeed in sixtieths of a second. Exact for the
// speeds the host language can mean (0 to 21474); larger speeds get their true length, up to
// the longest the tick count can measure, and negative ones none.
uint32_t FrameInterval(int32_t frameSpeed);

}  // namespace flipbook
