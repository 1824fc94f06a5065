// The cipher's additions 32 bytes at a time, on processors with AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veilbox {

// Adds the shift table (given twice over, 512 bytes, so that any 256 positions from one on are
// contiguous) to in[0, n) for a leading part of the data, writing out[0, n); answers how many
// bytes it did, 0 where the processor lacks AVX2. Byte j of the data takes shift j mod 256.
size_t AddShiftsWide(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count);

}  // namespace veilbox
