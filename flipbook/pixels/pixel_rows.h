// The row operations of the pixel engine: one row of a copy at a time, chosen once for the
// processor when the library loads.
#pragma once

#include <cstdint>

namespace flipbook::pixels {

// n pixels from `source` to `destination` in another format (SRCCOPY).
using ConvertRow = void (*)(const uint8_t* source, uint8_t* destination, int32_t n);

// n pixels of the masked copy: pixel i is opaque when bit (firstBit + i) of `opaque` is set
// (bit b is bit b % 32 of word b / 32). An opaque pixel takes the source; a transparent one
// keeps the destination ANDed with the format's white, ORed with the source.
using MaskedRow = void (*)(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                           uint8_t* destination, int32_t n);

struct RowOperations {
  ConvertRow rgb24To32;
  ConvertRow rgb32To24;
  MaskedRow masked8;
  MaskedRow masked16;
  MaskedRow masked24;
  MaskedRow masked32;
  MaskedRow masked32To24;
  MaskedRow masked24To32;
};

// The plain forms, which every processor runs and which the wider ones must equal.
const RowOperations& PortableRows();
// The AVX2 forms where the processor has them and the build can make them; else null.
const RowOperations* WideRows();
// What the engine uses: the wide forms where there are any, chosen once.
const RowOperations& Rows();

}  // namespace flipbook::pixels
