#include "escape_coding.h"

#include <cstring>

#include "escape_blocks.h"

namespace veilbox {
namespace {

// What each byte value encodes to: the two bytes of a pair (a single byte and a spare one when
// it stays single) and the count written. Both bytes are always stored and the output moves on
// by the count, so the byte loop does not branch on the data.
struct Code {
  uint8_t bytes[2];
  uint8_t length;
};

void MakeCodes(int32_t iStart, int32_t iEnd, Code codes[256]) {
  // Comparisons are signed; written values are the low 8 bits, computed in wrapping arithmetic.
  const uint32_t start = static_cast<uint32_t>(iStart);
  const uint32_t end = static_cast<uint32_t>(iEnd);
  for (int32_t c = 0; c < 256; ++c) {
    const uint32_t value = static_cast<uint32_t>(c);
    Code& code = codes[c];
    if (c > iEnd) {
      code = {{static_cast<uint8_t>(start), static_cast<uint8_t>(value - end + 2 * start)}, 2};
    } else if (c > iStart) {
      code = {{static_cast<uint8_t>(value), 0}, 1};
    } else {
      code = {{static_cast<uint8_t>(start), static_cast<uint8_t>(start + value)}, 2};
    }
  }
}

}  // namespace

bool IsAcceptedRange(int32_t iStart, int32_t iEnd) {
  return int64_t{iEnd} - int64_t{iStart} + 1 > 130;
}

size_t EscapeEncode(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd, uint8_t* out,
                    BlockLoops loops) {
  const BlockProgress blocks =
      loops != BlockLoops::Portable
          ? EncodeBlocks(source, count, iStart, iEnd, out, loops == BlockLoops::Widest)
          : BlockProgress{};
  Code codes[256];
  MakeCodes(iStart, iEnd, codes);
  uint8_t* o = out + blocks.written;
  // At most 2 × i bytes are written before source byte i, so both stores stay in the room.
  for (size_t i = blocks.read; i < count; ++i) {
    const Code& code = codes[source[i]];
    std::memcpy(o, code.bytes, 2);
    o += code.length;
  }
  return static_cast<size_t>(o - out);
}

size_t EscapeDecode(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd, uint8_t* out,
                    BlockLoops loops) {
  // An escape byte outside 0 ... 255 never matches a byte: everything is copied.
  if (iStart < 0 || iStart > 255) {
    if (count > 0) std::memcpy(out, source, count);
    return count;
  }
  const uint8_t escape = static_cast<uint8_t>(iStart);

  // What the byte after an escape decodes to.
  uint8_t values[256];
  const int64_t twiceStart = 2 * int64_t{iStart};
  const uint32_t start = static_cast<uint32_t>(iStart);
  const uint32_t end = static_cast<uint32_t>(iEnd);
  for (uint32_t d = 0; d < 256; ++d) {
    values[d] = static_cast<uint8_t>(int64_t{d} > twiceStart ? d - 2 * start + end : d - start);
  }

  const BlockProgress blocks = loops != BlockLoops::Portable
                                   ? DecodeBlocks(source, count, iStart, iEnd, out)
                                   : BlockProgress{};
  size_t i = blocks.read;
  uint8_t* o = out + blocks.written;
  bool pairOpen = blocks.pairOpen;
  for (; i < count; ++i) {
    const uint8_t c = source[i];
    if (pairOpen) {
      *o++ = values[c];
      pairOpen = false;
    } else if (c == escape) {
      pairOpen = true;
    } else {
      *o++ = c;
    }
  }
  // A last escape byte has no byte after it to decode: it is kept as it is.
  if (pairOpen) *o++ = escape;
  return static_cast<size_t>(o - out);
}

}  // namespace veilbox
