// The escape coding over raw buffers: every byte outside a chosen range of byte values becomes a
// two-byte pair that opens with the range's first value, so that every written byte lies within
// the range; decoding reverses that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_loops.h"

namespace veilbox {

// A range is usable when it holds at least 131 values (iEnd - iStart + 1, without wrapping).
bool IsAcceptedRange(int32_t iStart, int32_t iEnd);

// Encodes source[0, count) into out, which has room for 2 × count bytes; answers the number of
// bytes written. The range must be accepted.
size_t EscapeEncode(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd, uint8_t* out,
                    BlockLoops loops = BlockLoops::Widest);

// Decodes source[0, count) into out, which has room for count bytes; answers the number of bytes
// written. Bytes other than the escape byte are copied as they are; an escape byte with nothing
// after it is copied as well. Never reads outside source[0, count).
size_t EscapeDecode(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd, uint8_t* out,
                    BlockLoops loops = BlockLoops::Widest);

}  // namespace veilbox
