// The cipher's additions 32 bytes at a time, on processors with AVX2, or 16 at a time with SSE2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veilbox {

// Adds the shift table (given twice over, 512 bytes, so that any 256 positions from one on are
// contiguous) to in[0, n) for a leading part of the data, writing out[0, n); answers how many
// bytes it did, 0 where the processor lacks AVX2. Byte j of the data takes shift j mod 256.
size_t AddShiftsWide(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count);

// The same 16 bytes at a time with SSE2, for 32-bit x86, whose portable lanes cannot assume it
// (they are then added a byte or a word at a time); 0 where the processor lacks SSE2 and on
// other targets, whose portable lanes are as wide.
size_t AddShiftsNarrow(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count);

}  // namespace veilbox
