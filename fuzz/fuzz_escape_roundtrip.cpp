// Encoding agrees with the byte-by-byte form, in the widest and the portable loops alike, and
// stays within its room of 2 × n; for ranges within 0 ... 255 every written byte lies in the
// range and decoding restores the source. Other ranges must only be handled safely.
#include "escape_coding.h"
#include "fuzz_input.h"
#include "reference_coding.h"

using fuzzing::Buffer;
using veilbox::BlockLoops;

namespace {

Buffer Encode(const Buffer& source, fuzzing::Range range, BlockLoops loops) {
  Buffer room(2 * source.size());
  const size_t written = veilbox::EscapeEncode(source.data(), source.size(), range.iStart,
                                               range.iEnd, room.data(), loops);
  fuzzing::Check(written <= room.size());
  room.resize(written);
  return room;
}

Buffer Decode(const Buffer& source, fuzzing::Range range, BlockLoops loops) {
  Buffer room(source.size());
  const size_t written = veilbox::EscapeDecode(source.data(), source.size(), range.iStart,
                                               range.iEnd, room.data(), loops);
  fuzzing::Check(written <= room.size());
  room.resize(written);
  return room;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FuzzInput input(data, size);
  const fuzzing::Range range = fuzzing::TakeRange(input);
  const Buffer source = input.Rest();
  if (!veilbox::IsAcceptedRange(range.iStart, range.iEnd)) return 0;

  const Buffer encoded = Encode(source, range, BlockLoops::Widest);
  fuzzing::Check(encoded == Encode(source, range, BlockLoops::Portable));
  fuzzing::Check(fuzzing::View(encoded) ==
                 reference::Encode(fuzzing::View(source), range.iStart, range.iEnd));

  const Buffer decoded = Decode(encoded, range, BlockLoops::Widest);
  fuzzing::Check(decoded == Decode(encoded, range, BlockLoops::Portable));
  if (0 <= range.iStart && range.iEnd <= 255) {
    for (uint8_t byte : encoded) fuzzing::Check(range.iStart <= byte && byte <= range.iEnd);
    fuzzing::Check(decoded == source);
  }
  return 0;
}
