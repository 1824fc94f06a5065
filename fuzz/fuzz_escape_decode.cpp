// Decoding any bytes with any range stays within the source and its room of n bytes, and agrees
// with the byte-by-byte form, a last lone escape byte included, in the widest and the portable
// loops alike.
#include "escape_coding.h"
#include "fuzz_input.h"
#include "reference_coding.h"

using fuzzing::Buffer;
using veilbox::BlockLoops;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FuzzInput input(data, size);
  const fuzzing::Range range = fuzzing::TakeRange(input);
  const Buffer source = input.Rest();
  if (!veilbox::IsAcceptedRange(range.iStart, range.iEnd)) return 0;

  const auto expected = reference::Decode(fuzzing::View(source), range.iStart, range.iEnd);
  for (BlockLoops loops : {BlockLoops::Widest, BlockLoops::Portable}) {
    Buffer room(source.size());
    const size_t written = veilbox::EscapeDecode(source.data(), source.size(), range.iStart,
                                                 range.iEnd, room.data(), loops);
    fuzzing::Check(written <= room.size());
    room.resize(written);
    fuzzing::Check(fuzzing::View(room) == expected);
  }
  return 0;
}
