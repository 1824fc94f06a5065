// The escape coding a block of bytes per step, with byte shuffles, on processors that have them
// (x86 with SSSE3; encoding also with AVX2). The byte loops in escape_coding.cpp finish what is
// left, and do all of it elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veilbox {

struct BlockProgress {
  size_t read = 0;
  size_t written = 0;
  // Decoding only: the last block ended with an escape whose pair's second byte is
  // source[read] (or is missing, when read == count).
  bool pairOpen = false;
};

// Encode or decode whole blocks (16 bytes when encoding, 64 when decoding) from the start of the
// source, within the same room as EscapeEncode and EscapeDecode. Nothing is read or written
// where the processor lacks the shuffles. Encoding tests text for escapes 32 bytes at a time
// where `widest` is asked for and the processor has AVX2.
BlockProgress EncodeBlocks(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd,
                           uint8_t* out, bool widest);
BlockProgress DecodeBlocks(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd,
                           uint8_t* out);

}  // namespace veilbox
