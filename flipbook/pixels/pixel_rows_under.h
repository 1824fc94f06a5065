// The rows under the layers above, for the wide and the widest forms alike: the step of 32
// pixels is theirs, the walk over a row's opaque and cover bits this one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pixel_formats.h"
#include "pixel_rows.h"

namespace flipbook::pixels {

// The steps of a copy in which a byte changed, gathered without a branch on the answer: that
// answer waits for the destination's bytes, and a branch on it would hold every later load
// until they arrive; selects let the next rows' loads go on meanwhile.
// The 32 bits of a cover row from bit `shift` (0 ... 31) of c[0] on that are not set, with
// those of `solid` set then: c[0] and the row's next word, `stride` words on, are read and
// written back whole, without a branch on the shift (the next word unchanged when it is 0; a
// cover has a word of room past the last of each row). As one 64-bit word where registers are
// that wide and the two words follow one another; else as two, each shift below 32 bits.
inline uint32_t OpenThenCover(uint32_t* c, int32_t stride, int shift, uint32_t solid) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  if (stride == 1) {
    uint64_t both;
    std::memcpy(&both, c, sizeof both);
    const uint32_t open = ~static_cast<uint32_t>(both >> shift);
    both |= uint64_t{solid} << shift;
    std::memcpy(c, &both, sizeof both);
    return open;
  }
#endif
  uint32_t* next = c + stride;
  const uint32_t low = c[0], high = next[0];
  const int rest = 31 - shift;  // the high word's bits come in at 32 - shift, as two shifts
  const uint32_t open = ~((low >> shift) | ((high << 1) << rest));
  c[0] = low | (solid << shift);
  next[0] = high | ((solid >> 1) >> rest);
  return open;
}

struct ChangedSteps {
  int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;

  void AddIf(bool changed, int32_t x0, int32_t x1, int32_t row) {
    const int32_t all = -static_cast<int32_t>(changed);  // every bit when changed, else none
    left = std::min(left, (x0 & all) | (INT32_MAX & ~all));
    right = std::max(right, (x1 & all) | (INT32_MIN & ~all));
    top = std::min(top, (row & all) | (INT32_MAX & ~all));
    bottom = std::max(bottom, ((row + 1) & all) | (INT32_MIN & ~all));
  }
  void AddTo(ChangedArea* area) const {
    if (left < right) area->Add(left, right, top, bottom);
  }
};

// ChangedSteps for a copy of one step a row (32 pixels): every step spans the same pixels and the
// rows come in order, so the first row that changed and the last one are all there is to keep.
struct ChangedRows {
  int32_t top = INT32_MAX, bottom = INT32_MIN;

  void AddIf(bool changed, int32_t, int32_t, int32_t row) {
    const int32_t all = -static_cast<int32_t>(changed);
    top = std::min(top, (row & all) | (INT32_MAX & ~all));
    bottom = ((row + 1) & all) | (bottom & ~all);
  }
  void AddTo(ChangedArea* area) const {
    if (top < bottom) area->Add(0, 32, top, bottom);
  }
};

// Asks for the two lines of each source row of 32 pixels of 32 bits that the walk of a column
// (Under32Column) is left to decide, bit r of `rows` for row r, before the walk reads any. A copy
// without a record is, in a frame, the background's under a sprite's old place: the tile buffer's
// rows were last read a frame before, and arrive from far away; asked for together, they arrive
// meanwhile instead of one after another as the walk reaches each. A sprite's rows are read
// every frame, and are near.
inline void FetchSourceRows(const uint8_t* source, int32_t stride, uint32_t rows) {
  for (; rows != 0; rows &= rows - 1) {
    const uint8_t* row = source + std::ptrdiff_t{stride} * __builtin_ctz(rows);
    __builtin_prefetch(row);
    __builtin_prefetch(row + 64);
  }
}

}  // namespace flipbook::pixels

// Under the layers above, 32 pixels a step, each made by CHANGED, which answers whether a byte
// changed: a step takes the pixels that are opaque and not yet covered, and marks them covered;
// the plain form finishes what the steps leave of a row. A transparent pixel keeps the
// destination where the format's white has every bit (8 and 24 bits); at 16 and 32 bits it loses
// what white lacks. A row's opaque and cover bits keep one offset within their words from step to
// step, so each step's bits are one word, or two words funnelled. TARGET: the functions'
// attributes.
//
// HAS_TAIL: whether TAIL makes a row's last part (fewer than 32 pixels, take and dim only within
// it) itself, reading and writing nothing past it; else the plain form makes it.
// The source's and the destination's pixels of row r, wanted only by the steps whose bits do not
// settle them: reckoned there from r, which the compiler is kept from following from row to row
// (it would carry both pointers through every row, settled or not, at the cost of registers).
#define UNDER_ROW_PIXELS                                                   \
  std::ptrdiff_t pixelRow = r;                                             \
  asm("" : "+r"(pixelRow));                                                \
  const uint8_t* s = source + std::ptrdiff_t{sourceStride} * pixelRow;     \
  uint8_t* d = destination + std::ptrdiff_t{destinationStride} * pixelRow; \
  static_cast<void>(s);                                                    \
  static_cast<void>(d);
#define UNDER_ROWS(TARGET, NAME, FROM_BYTES, TO_BYTES, PLAIN_FORM, CHANGED, HAS_TAIL, TAIL)        \
  /* One walk for each kind of copy, so that each keeps in registers only what it uses: */         \
  /* without opaque bits (kMasked 0), with them (1), or, over a known record, with them */         \
  /* from bit 0 of their words (2: a sprite drawn from its left edge, which most copies */         \
  /* in a frame are); with no record, a record to make, or one to make over a known one; */        \
  /* and rows of any length, or of one step exactly (a sprite 32 pixels wide), which is */         \
  /* most rows. */                                                                                 \
  template <int kMasked, int kRecord, bool kOneStep>                                               \
  TARGET inline void NAME##Walk(                                                                   \
      const uint8_t* source, int32_t sourceStride, const uint32_t* opaque, int32_t opaqueStride,   \
      int32_t firstBit, uint32_t* cover, int32_t coverStride, int32_t columnStride,                \
      int32_t coverBit, uint8_t* destination, int32_t destinationStride, int32_t n, int32_t rows,  \
      ChangedArea* changedOut, uint32_t* shown) {                                                  \
    /* Kept here while the row's stores go on: they could be anywhere, for the compiler. */        \
    std::conditional_t<kOneStep, ChangedRows, ChangedSteps> changed;                               \
    const int opaqueShift = kMasked == 2 ? 0 : firstBit & 31, coverShift = coverBit & 31;          \
    const int32_t steps = kOneStep ? 1 : n / 32, shownStride = kOneStep ? 1 : WordsPerRecord(n);   \
    for (int32_t r = 0; r < rows; ++r) {                                                           \
      const uint32_t* opaqueRow = kMasked ? opaque + std::ptrdiff_t{opaqueStride} * r : nullptr;   \
      uint32_t* coverRow = cover + std::ptrdiff_t{coverStride} * r;                                \
      const uint32_t* o = kMasked ? opaqueRow + firstBit / 32 : nullptr;                           \
      uint32_t* c = coverRow + std::ptrdiff_t{columnStride} * (coverBit / 32);                     \
      uint32_t* decided = kRecord != 0 ? shown + std::ptrdiff_t{shownStride} * r : nullptr;        \
      int32_t i = 0;                                                                               \
      for (int32_t step = 0; step < steps; ++step, i += 32, c += columnStride) {                   \
        const uint32_t solid = kMasked ? Funnel(o++, opaqueShift) : ~0u;                           \
        const uint32_t open = OpenThenCover(c, columnStride, coverShift, solid);                   \
        const uint32_t take = solid & open;                                                        \
        [[maybe_unused]] const uint32_t dim = open & ~solid;                                       \
        if constexpr (kRecord != 0) {                                                              \
          const uint32_t before = decided[step];                                                   \
          decided[step] = open;                                                                    \
          if (kRecord == 2 && (open & ~before) == 0) continue;                                     \
        }                                                                                          \
        if (open == 0) continue;                                                                   \
        UNDER_ROW_PIXELS                                                                           \
        changed.AddIf(CHANGED, i, i + 32, r);                                                      \
      }                                                                                            \
      if (!kOneStep && i < n) {                                                                    \
        if constexpr (HAS_TAIL) {                                                                  \
          const int32_t count = n - i;                                                             \
          const uint32_t all = LowBits(count);                                                     \
          const uint32_t solid =                                                                   \
              kMasked ? OpaqueBits(opaqueRow, int64_t{firstBit} + i, count) : all;                 \
          const uint32_t open =                                                                    \
              all & ~CoverBits(coverRow, columnStride, int64_t{coverBit} + i, count);              \
          const uint32_t take = solid & open;                                                      \
          [[maybe_unused]] const uint32_t dim = open & ~solid;                                     \
          if (take != 0) SetCoverBits(coverRow, columnStride, int64_t{coverBit} + i, count, take); \
          bool settled = open == 0;                                                                \
          if constexpr (kRecord != 0) {                                                            \
            const uint32_t before = decided[steps];                                                \
            decided[steps] = open;                                                                 \
            settled = settled || (kRecord == 2 && (open & ~before) == 0);                          \
          }                                                                                        \
          if (!settled) {                                                                          \
            UNDER_ROW_PIXELS                                                                       \
            changed.AddIf(TAIL, i, n, r);                                                          \
          }                                                                                        \
        } else {                                                                                   \
          UNDER_ROW_PIXELS                                                                         \
          ChangedArea tail;                                                                        \
          PortableRows().PLAIN_FORM(s + (FROM_BYTES)*i, 0, opaqueRow, 0, firstBit + i, coverRow,   \
                                    0, columnStride, coverBit + i, d + (TO_BYTES)*i, 0, n - i, 1,  \
                                    &tail, kRecord != 0 ? decided + steps : nullptr,               \
                                    kRecord == 2);                                                 \
          if (!tail.Empty()) changedOut->Add(i + tail.left, i + tail.right, r, r + 1);             \
        }                                                                                          \
      }                                                                                            \
    }                                                                                              \
    changed.AddTo(changedOut);                                                                     \
  }                                                                                                \
  TARGET void NAME(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,            \
                   int32_t opaqueStride, int32_t firstBit, uint32_t* cover, int32_t coverStride,   \
                   int32_t columnStride, int32_t coverBit, uint8_t* destination,                   \
                   int32_t destinationStride, int32_t n, int32_t rows, ChangedArea* changed,       \
                   uint32_t* shown, bool known) {                                                  \
    using Walk = decltype(&NAME##Walk<0, 0, false>);                                               \
    static constexpr Walk kWalks[3][3][2] = {                                                      \
        {{&NAME##Walk<0, 0, false>, &NAME##Walk<0, 0, true>},                                      \
         {&NAME##Walk<0, 1, false>, &NAME##Walk<0, 1, true>},                                      \
         {&NAME##Walk<0, 2, false>, &NAME##Walk<0, 2, true>}},                                     \
        {{&NAME##Walk<1, 0, false>, &NAME##Walk<1, 0, true>},                                      \
         {&NAME##Walk<1, 1, false>, &NAME##Walk<1, 1, true>},                                      \
         {&NAME##Walk<1, 2, false>, &NAME##Walk<1, 2, true>}},                                     \
        {{&NAME##Walk<1, 0, false>, &NAME##Walk<1, 0, true>},                                      \
         {&NAME##Walk<1, 1, false>, &NAME##Walk<1, 1, true>},                                      \
         {&NAME##Walk<2, 2, false>, &NAME##Walk<2, 2, true>}}};                                    \
    const int masked = opaque == nullptr ? 0 : (firstBit & 31) == 0 ? 2 : 1;                       \
    const Walk walk = kWalks[masked][shown == nullptr ? 0 : known ? 2 : 1][n == 32];               \
    walk(source, sourceStride, opaque, opaqueStride, firstBit, cover, coverStride, columnStride,   \
         coverBit, destination, destinationStride, n, rows, changed, shown);                       \
  }

// The rows under the layers at 32 bits: a copy one step wide over a cover laid out column by
// column, with one word of opaque bits a row from bit 0 (or none), through COLUMN<kRecord>, which
// reckons its rows' bits together; any other through EACH_ROW.
#define UNDER32_ROWS(TARGET, NAME, EACH_ROW, COLUMN)                                              \
  TARGET void NAME(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,           \
                   int32_t opaqueStride, int32_t firstBit, uint32_t* cover, int32_t coverStride,  \
                   int32_t columnStride, int32_t coverBit, uint8_t* destination,                  \
                   int32_t destinationStride, int32_t n, int32_t rows, ChangedArea* changed,      \
                   uint32_t* shown, bool known) {                                                 \
    if (n == 32 && coverStride == 1 &&                                                            \
        (opaque == nullptr || (opaqueStride == 1 && firstBit == 0))) {                            \
      using Column = decltype(&COLUMN<0>);                                                        \
      static constexpr Column kColumns[3] = {&COLUMN<0>, &COLUMN<1>, &COLUMN<2>};                 \
      kColumns[shown == nullptr ? 0                                                               \
               : known          ? 2                                                               \
                                : 1](source, sourceStride, opaque,                                         \
                            cover + std::ptrdiff_t{columnStride} * (coverBit / 32), columnStride, \
                            coverBit & 31, destination, destinationStride, rows, changed, shown); \
      return;                                                                                     \
    }                                                                                             \
    EACH_ROW(source, sourceStride, opaque, opaqueStride, firstBit, cover, coverStride,            \
             columnStride, coverBit, destination, destinationStride, n, rows, changed, shown,     \
             known);                                                                              \
  }

// Source bytes of pixel i of a row, and the destination's.
#define AT(image, bytes) ((image) + (bytes)*std::ptrdiff_t{i})
