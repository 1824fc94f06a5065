// The row operations of the pixel engine: the rows of one copy at a time, chosen once for the
// processor when the library loads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flipbook::pixels {

// n pixels of each of `rows` rows from `source` to `destination` in another format (SRCCOPY);
// each next row lies a stride further on, in bytes.
using ConvertRow = void (*)(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                            int32_t destinationStride, int32_t n, int32_t rows);

// n pixels of each of `rows` rows of the masked copy: pixel i of a row is opaque when bit
// (firstBit + i) of its opaque bits is set (bit b is bit b % 32 of word b / 32; each next row's
// bits lie opaqueStride words further on). An opaque pixel takes the source; a transparent one
// keeps the destination ANDed with the format's white, ORed with the source.
using MaskedRow = void (*)(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                           int32_t opaqueStride, int32_t firstBit, uint8_t* destination,
                           int32_t destinationStride, int32_t n, int32_t rows);

// Where a copy changed its destination: pixels left ... right - 1 of rows top ... bottom - 1,
// counted from the copy's first pixel and row; empty (right <= left) when nothing changed.
struct ChangedArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  bool Empty() const { return right <= left; }
  void Add(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (Empty()) {
      *this = {x0, y0, x1, y1};
      return;
    }
    if (x0 < left) left = x0;
    if (x1 > right) right = x1;
    if (y0 < top) top = y0;
    if (y1 > bottom) bottom = y1;
  }
};

// n pixels of each of `rows` rows of a copy under what is already there, for a frame composed
// from its top layer down: pixel i of a row is opaque when bit (firstBit + i) of its opaque bits
// is set, or always when `opaque` is null, and covered when bit (coverBit + i) of its row of
// `cover` is (both packed as the opaque bits are; each next row lies a stride further on, in
// words; the words of a row of the cover lie coverColumnStride words apart). A covered pixel stays
// as it is. An uncovered opaque pixel takes the source and becomes covered; an uncovered
// transparent one keeps the destination ANDed with the format's white. `changed` grows to hold
// every step of 32 pixels (from a row's first) in which a byte changed.
//
// `shown`, unless null, is what the copy leaves showing: for each step, the bits of the pixels
// it decided (those it found uncovered), packed as the opaque bits are from each row's first pixel,
// WordsPerRecord(n) words a row. With `known` it holds on entry what the same copy (the same
// source pixels and opaque bits, at the same place in the same destination) left when it was last
// made, and the destination has changed since only through copies under the layers whose sources
// have no bit the format's white lacks. Then a pixel it decided before, which is uncovered now,
// still shows what the copy put there, and a step that decides only such pixels changes nothing:
// it is not read.
using UnderRow = void (*)(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                          int32_t opaqueStride, int32_t firstBit, uint32_t* cover,
                          int32_t coverStride, int32_t coverColumnStride, int32_t coverBit,
                          uint8_t* destination, int32_t destinationStride, int32_t n, int32_t rows,
                          ChangedArea* changed, uint32_t* shown, bool known);

// The rows of an UnderRow one step (32 pixels) wide over a cover laid out column by column, with
// one word of opaque bits a row from bit 0 (or none): `cover` is the column of the copy's first
// pixel at its first row, `shift` that pixel's bit; `changed` as UnderRow's. What an UnderRow
// that walks such copies column by column goes to, for a caller that knows the copy is one.
using UnderColumn = void (*)(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                             uint32_t* cover, int32_t columnStride, int shift, uint8_t* destination,
                             int32_t destinationStride, int32_t rows, ChangedArea* changed,
                             uint32_t* shown);

// Each of `rows` words of a record one word a row loses the bits set in its row of a cover laid
// out column by column, from bit `shift` (0 ... 31) of the words at `cover` on, with the next
// column's (`columnStride` words on) above them, within `within`.
using ForgetColumn = void (*)(uint32_t* record, const uint32_t* cover, int32_t columnStride,
                              int shift, uint32_t within, int32_t rows);

// `bytes` bytes of each of `rows` rows from `source` to `destination`, in another image (SRCCOPY
// between equal formats); each next row lies a stride further on.
using CopyRows = void (*)(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                          int32_t destinationStride, size_t bytes, int32_t rows);

// n bytes from `source` to `destination` in the same image, which may overlap: memmove's result.
using MoveRow = void (*)(uint8_t* destination, const uint8_t* source, size_t n);

inline int32_t WordsPerRecord(int32_t n) {
  return (n + 31) / 32;
}

struct RowOperations {
  ConvertRow rgb24To32;
  ConvertRow rgb32To24;
  MaskedRow masked8;
  MaskedRow masked16;
  MaskedRow masked24;
  MaskedRow masked32;
  MaskedRow masked32To24;
  MaskedRow masked24To32;
  // The opaque pixels of 32-bit rows alone: each takes the source, and every other pixel of the
  // destination stays as it is.
  MaskedRow opaque32;
  // Under the layers above, in the formats a frame is composed in: the same format throughout,
  // or 32-bit sources into 24 bits.
  UnderRow under8;
  UnderRow under16;
  UnderRow under24;
  UnderRow under32To24;
  UnderRow under32;
  // What under32 goes to for the copies it walks column by column, with no record (0), a record
  // to make (1), or one to make over a known one (2); null where under32 walks every copy by
  // rows.
  UnderColumn under32Column[3];
  ForgetColumn forgetColumn;
  CopyRows copyRows;
  // The rows of a move within an image (a scroll's).
  MoveRow moveRow;
};

// The plain forms, which every processor runs and which the wider ones must equal.
const RowOperations& PortableRows();
// The AVX2 forms where the processor has them and the build can make them; else null.
const RowOperations* WideRows();
// The AVX2 forms with AVX-512's for the masked copies of 16 and 32 bits, where the processor
// has both; else null.
const RowOperations* WidestRows();
// What the engine uses: the wide forms where there are any, chosen once.
const RowOperations& Rows();

}  // namespace flipbook::pixels
