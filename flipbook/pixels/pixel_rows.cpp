// The plain row operations, and the choice of the forms the engine runs.
#include "pixel_rows.h"

#include <cstddef>
#include <cstring>

#include "pixel_formats.h"

namespace flipbook::pixels {
namespace {

// Plain forms of the row operations: conversion between 24 and 32 bits, masked and opaque-only
// copies, copies beneath layers already drawn, and byte copies. Where mask bits are involved a row
// is worked in steps of 32 pixels, and the wrappers ending in Rows repeat the work down an area by
// adding strides. kPortable gathers them in one table, which Choose falls back on when neither
// WidestRows nor WideRows offers one, and callers reach the choice through Rows. Nothing here
// checks bounds, so pointers and counts must describe an area already clipped.
void Rgb24To32(const uint8_t* source, uint8_t* destination, int32_t n) {
  for (int32_t i = 0; i < n; ++i) Store32(destination + 4 * i, Load24(source + 3 * i));
}

// Store24 writes three bytes only, so the fourth byte of the source pixel is dropped.
void Rgb32To24(const uint8_t* source, uint8_t* destination, int32_t n) {
  for (int32_t i = 0; i < n; ++i) Store24(destination + 3 * i, Load32(source + 4 * i));
}

// Pixel by pixel, except that 32 opaque pixels in a row are one conversion of the whole run.
template <class From, class To>
void Masked(const uint8_t* source, const uint32_t* opaque, int32_t firstBit, uint8_t* destination,
            int32_t n) {
  for (int32_t i = 0; i < n; i += 32) {
    const int32_t count = n - i < 32 ? n - i : 32;
    const uint32_t bits = OpaqueBits(opaque, int64_t{firstBit} + i, count);
    const uint8_t* s = source + From::kBytes * i;
    uint8_t* d = destination + To::kBytes * i;
    // The count is tested too: a shorter last step must not run the 32-pixel copy past the end of
    // the row.
    if (count == 32 && bits == ~0u) {
      if constexpr (From::kBytes == To::kBytes) {
        std::memcpy(d, s, 32 * To::kBytes);
      } else {
        for (int32_t j = 0; j < 32; ++j)
          To::Store(d + To::kBytes * j, From::Load(s + From::kBytes * j));
      }
      continue;
    }
    for (int32_t j = 0; j < count; ++j) {
      const uint32_t colour = From::Load(s + From::kBytes * j) & To::kAll;
      uint8_t* p = d + To::kBytes * j;
      // At 16 bits a transparent pixel over 0xFFFF with source 0x0001 gives (0xFFFF & 0x7FFF) |
      // 0x0001 = 0x7FFF; an opaque one gives 0x0001.
      To::Store(p, (bits >> j) & 1u ? colour : (To::Load(p) & To::kWhite) | colour);
    }
  }
}

// The opaque pixels of each step of 32 one by one; 32 opaque pixels in a row as one run.
void Opaque32(const uint8_t* source, const uint32_t* opaque, int32_t firstBit, uint8_t* destination,
              int32_t n) {
  for (int32_t i = 0; i < n; i += 32) {
    const int32_t count = n - i < 32 ? n - i : 32;
    uint32_t bits = OpaqueBits(opaque, int64_t{firstBit} + i, count);
    const uint8_t* s = source + 4 * i;
    uint8_t* d = destination + 4 * i;
    if (count == 32 && bits == ~0u) {
      std::memcpy(d, s, 32 * 4);
      continue;
    }
    // Each pass clears the lowest set bit: 0b1010 copies pixel 1, leaves 0b1000, then copies pixel
    // 3. The test for 0 also keeps __builtin_ctz from a zero argument, for which its result is
    // undefined.
    for (; bits != 0; bits &= bits - 1) {
      const int j = __builtin_ctz(bits);
      std::memcpy(d + 4 * j, s + 4 * j, 4);
    }
  }
}

// Pixel by pixel within steps of 32, which the opaque and cover bits come in. Returns whether
// a byte changed in the step.
template <class From, class To>
void Under(const uint8_t* source, const uint32_t* opaque, int32_t firstBit, uint32_t* cover,
           int32_t coverColumnStride, int32_t coverBit, uint8_t* destination, int32_t n,
           int32_t row, ChangedArea* changed, uint32_t* shown, bool known) {
  for (int32_t i = 0; i < n; i += 32) {
    const int32_t count = n - i < 32 ? n - i : 32;
    const uint32_t all = LowBits(count);
    const uint32_t solid =
        opaque == nullptr ? all : OpaqueBits(opaque, int64_t{firstBit} + i, count);
    const uint32_t open = all & ~CoverBits(cover, coverColumnStride, int64_t{coverBit} + i, count);
    // With four pixels, cover 0b0011 and solid 0b0110: open is 0b1100, take 0b0100, and the
    // transparent open pixel 0b1000 is left to dim.
    const uint32_t take = solid & open;
    if (shown != nullptr) {
      uint32_t& decided = shown[i / 32];
      // The old record must be read before it is overwritten. If every pixel open now was open
      // last time, the destination already holds this copy's result there; one newly open pixel,
      // as in open 0b0110 against decided 0b0010, makes the whole step run again.
      const bool same = known && (open & ~decided) == 0;
      decided = open;
      if (same) {
        // Even a skipped step marks its pixels, or the copies made after it, which lie beneath,
        // would draw over them.
        SetCoverBits(cover, coverColumnStride, int64_t{coverBit} + i, count, take);
        continue;
      }
    }
    // Where the format's white has every bit, a transparent pixel keeps all of the destination.
    const uint32_t dim = To::kWhite == To::kAll ? 0 : open & ~solid;
    if ((take | dim) == 0) continue;
    const uint8_t* s = source + From::kBytes * i;
    uint8_t* d = destination + To::kBytes * i;
    bool changedHere = false;
    for (int32_t j = 0; j < count; ++j) {
      uint8_t* p = d + To::kBytes * j;
      const uint32_t was = To::Load(p);
      uint32_t now = was;
      if ((take >> j) & 1u) {
        // The mask matters from 32 into 24 bits: a set top byte would otherwise make equal pixels
        // compare as different.
        now = From::Load(s + From::kBytes * j) & To::kAll;
      } else if ((dim >> j) & 1u) {
        now = was & To::kWhite;
      }
      if (now == was) continue;
      To::Store(p, now);
      changedHere = true;
    }
    // Pixels are taken even where their bytes did not change, since the layer still hides what
    // lies below.
    SetCoverBits(cover, coverColumnStride, int64_t{coverBit} + i, count, take);
    if (changedHere) changed->Add(i, i + count, row, row + 1);
  }
}

template <class From, class To>
void UnderRows(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
               int32_t opaqueStride, int32_t firstBit, uint32_t* cover, int32_t coverStride,
               int32_t coverColumnStride, int32_t coverBit, uint8_t* destination,
               int32_t destinationStride, int32_t n, int32_t rows, ChangedArea* changed,
               uint32_t* shown, bool known) {
  // The record has its own row length, derived from n, with one word for each step of 32 pixels.
  const int32_t shownStride = WordsPerRecord(n);
  for (int32_t r = 0; r < rows; ++r) {
    // Missing masks and records are passed on as null rather than offset, because Under tests for
    // null. The row number r counts from the top of the area, and so does what is added to
    // `changed`.
    Under<From, To>(source + std::ptrdiff_t{sourceStride} * r,
                    opaque == nullptr ? nullptr : opaque + std::ptrdiff_t{opaqueStride} * r,
                    firstBit, cover + std::ptrdiff_t{coverStride} * r, coverColumnStride, coverBit,
                    destination + std::ptrdiff_t{destinationStride} * r, n, r, changed,
                    shown == nullptr ? nullptr : shown + std::ptrdiff_t{shownStride} * r, known);
  }
}

template <void (*kRow)(const uint8_t*, uint8_t*, int32_t)>
void ConvertRows(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                 int32_t destinationStride, int32_t n, int32_t rows) {
  // Strides are widened before the multiplication, so where ptrdiff_t has 64 bits the offset of a
  // far row does not overflow 32.
  for (int32_t r = 0; r < rows; ++r)
    kRow(source + std::ptrdiff_t{sourceStride} * r,
         destination + std::ptrdiff_t{destinationStride} * r, n);
}

template <class From, class To>
void MaskedRows(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                int32_t opaqueStride, int32_t firstBit, uint8_t* destination,
                int32_t destinationStride, int32_t n, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    // firstBit is the same for each row because every mask row starts on a whole word.
    Masked<From, To>(source + std::ptrdiff_t{sourceStride} * r,
                     opaque + std::ptrdiff_t{opaqueStride} * r, firstBit,
                     destination + std::ptrdiff_t{destinationStride} * r, n);
  }
}

void Opaque32Rows(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                  int32_t opaqueStride, int32_t firstBit, uint8_t* destination,
                  int32_t destinationStride, int32_t n, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    Opaque32(source + std::ptrdiff_t{sourceStride} * r, opaque + std::ptrdiff_t{opaqueStride} * r,
             firstBit, destination + std::ptrdiff_t{destinationStride} * r, n);
  }
}

// The next column's bits come in at 32 - shift, as two shifts.
void ForgetColumnRows(uint32_t* record, const uint32_t* cover, int32_t columnStride, int shift,
                      uint32_t within, int32_t rows) {
  const uint32_t* high = cover + columnStride;
  // Shifting by 1 and then by 31 - shift makes 32 - shift in all without ever shifting by 32,
  // which is undefined: at shift 0 the next column contributes nothing, at shift 5 it moves up 27.
  // Its word is read even at shift 0, so that column must exist.
  const int rest = 31 - shift;
  for (int32_t r = 0; r < rows; ++r)
    record[r] &= ~(((cover[r] >> shift) | ((high[r] << 1) << rest)) & within);
}

void CopyRowBytes(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                  int32_t destinationStride, size_t bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    // Only `bytes` of each row are written, leaving any padding alone; source and destination rows
    // must not overlap, unlike in MoveRowBytes.
    std::memcpy(destination + std::ptrdiff_t{destinationStride} * r,
                source + std::ptrdiff_t{sourceStride} * r, bytes);
  }
}

void MoveRowBytes(uint8_t* destination, const uint8_t* source, size_t n) {
  std::memmove(destination, source, n);
}

// Entries are matched to the fields of RowOperations by position. Many share one signature, so two
// swapped entries would still compile.
constexpr RowOperations kPortable = {
    &ConvertRows<&Rgb24To32>,
    &ConvertRows<&Rgb32To24>,
    &MaskedRows<Format8, Format8>,
    &MaskedRows<Format16, Format16>,
    &MaskedRows<Format24, Format24>,
    &MaskedRows<Format32, Format32>,
    &MaskedRows<Format32, Format24>,
    &MaskedRows<Format24, Format32>,
    &Opaque32Rows,
    &UnderRows<Format8, Format8>,
    &UnderRows<Format16, Format16>,
    &UnderRows<Format24, Format24>,
    &UnderRows<Format32, Format24>,
    &UnderRows<Format32, Format32>,
    {nullptr, nullptr, nullptr},
    &ForgetColumnRows,
    &CopyRowBytes,
    &MoveRowBytes,
};

// Chosen when the library loads, before any copy can run.
const RowOperations* Choose() {
  // The first table that is not null wins, so the order here is the order of preference.
  if (const RowOperations* widest = WidestRows()) return widest;
  if (const RowOperations* wide = WideRows()) return wide;
  return &kPortable;
}
const RowOperations* const gChosen = Choose();

}  // namespace

const RowOperations& PortableRows() {
  return kPortable;
}

// gChosen is set during dynamic initialization, so static initializers in other source files must
// not rely on this.
const RowOperations& Rows() {
  return *gChosen;
}

}  // namespace flipbook::pixels
