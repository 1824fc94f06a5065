// The AVX-512 forms of the masked copies of 16 and 32 bits (and of 8 bits, in rows of 64 pixels or
// more), of the copy of opaque pixels alone and of the copies under the layers at 32 bits: a row's
// opaque (and cover) bits are the lanes' masks as they are, 64, 32 or 16 pixels a step. The last
// step of a masked row loads and stores only the pixels it has; the plain form finishes the rows
// under the layers (pixel_rows_under.h). The other operations are the AVX2 forms. At 8 bits a step
// of 32 pixels goes through the AVX2 form: in a 256-bit register with a lane mask, the 32-bit build
// took twice its time under Wine, spilling the register to memory for the masked move.
#include "cpu_features.h"
#include "pixel_rows.h"

#if defined(PLUGINS_X86)
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "pixel_formats.h"
#include "pixel_rows_under.h"
#endif

namespace flipbook::pixels {

#if defined(PLUGINS_X86)
namespace {

#define WIDEST PLUGINS_TARGET("avx512f,avx512bw,bmi2")

// The low `count` (0 ... 32) lanes.
WIDEST inline uint32_t Lanes(int32_t count) {
  return count >= 32 ? ~0u : (1u << count) - 1;
}

// The rows of a masked copy, walked by their pointers a column of steps at a time: `o` is each
// row's word of its first pixel, whose bit in it is `shift`. The rows go in whole steps of 32
// pixels, whose opaque bits are one word (where the copy starts at a word) or two funnelled, then
// in what is left of them (fewer than 32 pixels), whose bits are read without a word past them.
// STEPS(i, bits): the 32 pixels from i on; LAST(i, bits, count): the row's last `count` pixels
// from i on. A 64 x 64 copy at 16 bits took a third longer walked row by row, with the choice
// between one word and two made at every step.
#define MASKED_STEP_COLUMN(BITS, STEPS)                                       \
  {                                                                           \
    const uint8_t* s = source;                                                \
    const uint32_t* o = firstWord;                                            \
    uint8_t* d = destination;                                                 \
    for (int32_t r = 0; r < rows;                                             \
         ++r, s += sourceStride, o += opaqueStride, d += destinationStride) { \
      const uint32_t bits = BITS;                                             \
      STEPS;                                                                  \
    }                                                                         \
  }
#define MASKED_ROW_WALK(STEPS, LAST)                                       \
  const int shift = firstBit & 31;                                         \
  const int32_t whole = n / 32 * 32;                                       \
  const uint32_t* const firstWord = opaque + firstBit / 32;                \
  for (int32_t i = 0; i < whole; i += 32) {                                \
    if (shift == 0) {                                                      \
      MASKED_STEP_COLUMN(o[i / 32], STEPS)                                 \
    } else {                                                               \
      MASKED_STEP_COLUMN(Funnel(o + i / 32, shift), STEPS)                 \
    }                                                                      \
  }                                                                        \
  if (whole < n) {                                                         \
    const int32_t i = whole, count = n - whole;                            \
    MASKED_STEP_COLUMN(OpaqueBits(o, int64_t{shift} + whole, count), LAST) \
  }

// Each: an opaque pixel takes the source; a transparent one keeps the destination ANDed with the
// format's white, ORed with the source. Opaque pixels' destination is not even read.
WIDEST inline void Masked16Step(const uint8_t* s, uint8_t* d, __mmask32 solid) {
  const __m512i colour = _mm512_loadu_si512(s);
  const __m512i all =
      _mm512_or_si512(_mm512_and_si512(_mm512_loadu_si512(d), _mm512_set1_epi16(0x7FFF)), colour);
  _mm512_storeu_si512(d, _mm512_mask_blend_epi16(solid, all, colour));
}

WIDEST inline void Masked16Last(const uint8_t* s, uint8_t* d, __mmask32 solid, int32_t count) {
  const auto take = static_cast<__mmask32>(Lanes(count));
  const __m512i colour = _mm512_maskz_loadu_epi16(take, s);
  const __m512i kept =
      _mm512_and_si512(_mm512_maskz_loadu_epi16(take & ~solid, d), _mm512_set1_epi16(0x7FFF));
  _mm512_mask_storeu_epi16(d, take, _mm512_or_si512(kept, colour));
}

WIDEST void Masked16Rows(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                         int32_t opaqueStride, int32_t firstBit, uint8_t* destination,
                         int32_t destinationStride, int32_t n, int32_t rows) {
  MASKED_ROW_WALK(Masked16Step(s + 2 * i, d + 2 * i, bits),
                  Masked16Last(s + 2 * i, d + 2 * i, bits, count));
}

// MASKED_ROW_WALK at 32 bits: a step of 32 pixels is two of 16, the low half of its bits first.
// STEP(s, d, bits) takes 16 pixels, LAST(s, d, bits, count) the first `count` (0 ... 16) of 16.
#define MASKED_ROW_WALK_32(STEP, LAST)                                                          \
  MASKED_ROW_WALK(                                                                              \
      {                                                                                         \
        STEP(s + 4 * i, d + 4 * i, static_cast<__mmask16>(bits));                               \
        STEP(s + 4 * i + 64, d + 4 * i + 64, static_cast<__mmask16>(bits >> 16));               \
      },                                                                                        \
      {                                                                                         \
        if (count >= 16) {                                                                      \
          STEP(s + 4 * i, d + 4 * i, static_cast<__mmask16>(bits));                             \
          LAST(s + 4 * i + 64, d + 4 * i + 64, static_cast<__mmask16>(bits >> 16), count - 16); \
        } else {                                                                                \
          LAST(s + 4 * i, d + 4 * i, static_cast<__mmask16>(bits), count);                      \
        }                                                                                       \
      })

WIDEST inline void Masked32Step(const uint8_t* s, uint8_t* d, __mmask16 solid) {
  const __m512i colour = _mm512_loadu_si512(s);
  const __m512i all = _mm512_or_si512(
      _mm512_and_si512(_mm512_loadu_si512(d), _mm512_set1_epi32(0x00FFFFFF)), colour);
  _mm512_storeu_si512(d, _mm512_mask_blend_epi32(solid, all, colour));
}

// Of the 16 pixels from s and d on, the first `count` (0 ... 16).
WIDEST inline void Masked32Last(const uint8_t* s, uint8_t* d, __mmask16 solid, int32_t count) {
  const auto take = static_cast<__mmask16>(Lanes(count));
  const __m512i colour = _mm512_maskz_loadu_epi32(take, s);
  const __m512i kept =
      _mm512_and_si512(_mm512_maskz_loadu_epi32(take & ~solid, d), _mm512_set1_epi32(0x00FFFFFF));
  _mm512_mask_storeu_epi32(d, take, _mm512_or_si512(kept, colour));
}

WIDEST void Masked32Rows(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                         int32_t opaqueStride, int32_t firstBit, uint8_t* destination,
                         int32_t destinationStride, int32_t n, int32_t rows) {
  MASKED_ROW_WALK_32(Masked32Step, Masked32Last);
}

// Only the opaque pixels are stored: the destination is not read at all. Kept apart from
// Masked32Rows: made one template with it, the compiler gave code slower by 7 % natively.
WIDEST inline void Opaque32Step(const uint8_t* s, uint8_t* d, __mmask16 solid) {
  _mm512_mask_storeu_epi32(d, solid, _mm512_loadu_si512(s));
}

WIDEST inline void Opaque32Last(const uint8_t* s, uint8_t* d, __mmask16 solid, int32_t count) {
  const auto take = static_cast<__mmask16>(solid & Lanes(count));
  _mm512_mask_storeu_epi32(d, take, _mm512_maskz_loadu_epi32(take, s));
}

WIDEST void Opaque32Rows(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                         int32_t opaqueStride, int32_t firstBit, uint8_t* destination,
                         int32_t destinationStride, int32_t n, int32_t rows) {
  MASKED_ROW_WALK_32(Opaque32Step, Opaque32Last);
}

#undef MASKED_ROW_WALK_32
#undef MASKED_ROW_WALK
#undef MASKED_STEP_COLUMN

// The opaque pixels go in by a masked load of the source over the rest: for a blend of two
// registers the 32-bit build spilled one to memory and loaded it back through the mask.
WIDEST inline void Masked8Step(const uint8_t* s, uint8_t* d, __mmask64 solid) {
  const __m512i all = _mm512_or_si512(_mm512_loadu_si512(d), _mm512_loadu_si512(s));
  _mm512_storeu_si512(d, _mm512_mask_loadu_epi8(all, solid, s));
}

// At 8 bits, rows of 64 pixels or more: 64 pixels a step, whose 64-bit lane mask is one load of
// the opaque bits where the copy starts at a word, two words funnelled otherwise; what is left
// of the rows (fewer than 64 pixels each), and narrower copies, go through the AVX2 form once all
// the steps are made. The white of the colour cube's indices has every bit. A 64 x 64 copy took
// 0.55-0.75 of its time so, against the rows' leftovers copied row by row within the loop, which
// made the compiler keep the loop's state in memory across the call.
WIDEST void Masked8Rows(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                        int32_t opaqueStride, int32_t firstBit, uint8_t* destination,
                        int32_t destinationStride, int32_t n, int32_t rows) {
  const MaskedRow rest = WideRows()->masked8;
  const int32_t whole = n < 64 ? 0 : n / 64 * 64;
  const int shift = firstBit & 31;
  const uint32_t* const firstWord = opaque + firstBit / 32;
  // A column of steps at a time, as MASKED_ROW_WALK goes.
  for (int32_t i = 0; i < whole; i += 64) {
    const uint8_t* s = source + i;
    const uint32_t* o = firstWord + i / 32;
    uint8_t* d = destination + i;
    if (shift == 0) {
      for (int32_t r = 0; r < rows;
           ++r, s += sourceStride, o += opaqueStride, d += destinationStride) {
        uint64_t bits;
        std::memcpy(&bits, o, sizeof bits);
        Masked8Step(s, d, _cvtu64_mask64(bits));
      }
    } else {
      for (int32_t r = 0; r < rows;
           ++r, s += sourceStride, o += opaqueStride, d += destinationStride) {
        Masked8Step(s, d, _mm512_kunpackd(Funnel(o + 1, shift), Funnel(o, shift)));
      }
    }
  }
  if (whole < n) {
    rest(source + whole, sourceStride, opaque, opaqueStride, firstBit + whole, destination + whole,
         destinationStride, n - whole, rows);
  }
}

// Half a step within the row, 16 pixels of 32 bits, the take and dim bits the lanes' masks as
// they are: a transparent pixel loses the unused byte. The whole half is stored back (a pixel
// that does not change, as it was), which costs less under Wine than a store of only the pixels
// that change. The lanes of the open pixels in which a byte changed.
WIDEST inline __mmask16 Under32Half(const uint8_t* s, uint8_t* d, __mmask16 take, __mmask16 dim,
                                    __mmask16 open) {
  const __m512i was = _mm512_loadu_si512(d);
  __m512i now = _mm512_mask_blend_epi32(take, was, _mm512_loadu_si512(s));
  now = _mm512_mask_and_epi32(now, dim, now, _mm512_set1_epi32(0x00FFFFFF));
  _mm512_storeu_si512(d, now);
  return _mm512_mask_cmpneq_epi32_mask(open, now, was);
}

// Under the layers above at 32 bits, 32 pixels in two halves. Nothing waits on the compare, nor
// on whether a half has open pixels (which the layers above make as good as random).
// kWithinRow: the last part of a row (fewer than 32 pixels), of which only the lanes the step
// decides are read and only those that change are written, so that nothing past the row is.
template <bool kWithinRow>
WIDEST inline bool Under32Lanes(const uint8_t* s, uint8_t* d, uint32_t take, uint32_t dim) {
  const __m512i white = _mm512_set1_epi32(0x00FFFFFF);
  uint32_t changed = 0;
  for (int half = 0; half < 2; ++half) {
    const auto halfTake = static_cast<__mmask16>(take >> (16 * half));
    const auto halfDim = static_cast<__mmask16>(dim >> (16 * half));
    const auto open = static_cast<__mmask16>(halfTake | halfDim);
    if constexpr (!kWithinRow) {
      changed |= Under32Half(s + 64 * half, d + 64 * half, halfTake, halfDim, open);
      continue;
    }
    uint8_t* at = d + 64 * half;
    const __m512i was = _mm512_maskz_loadu_epi32(open, at);
    __m512i now = _mm512_mask_loadu_epi32(was, halfTake, s + 64 * half);
    now = _mm512_mask_and_epi32(now, halfDim, now, white);
    const __mmask16 differ = _mm512_mask_cmpneq_epi32_mask(open, now, was);
    _mm512_mask_storeu_epi32(at, differ, now);
    changed |= differ;
  }
  return changed != 0;
}

UNDER_ROWS(WIDEST, Under32EachRow, 4, 4, under32,
           Under32Lanes<false>(AT(s, 4), AT(d, 4), take, dim), true,
           Under32Lanes<true>(AT(s, 4), AT(d, 4), take, dim))
#undef AT
#undef UNDER_ROWS
#undef UNDER_ROW_PIXELS

// The 16-bit halves of 16 rows' bits, one after another.
WIDEST inline void StoreHalves(uint16_t* low, uint16_t* high, __m512i bits) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(low), _mm512_maskz_cvtepi32_epi16(0xFFFF, bits));
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(high),
      _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, bits, 16)));
}

// A copy one step (32 pixels) wide over a cover laid out column by column, whose rows' words
// follow one another, as do the opaque bits of a source 32 pixels wide and the record: the words
// of 16 rows are one register, so that the bits of all the rows are reckoned together (what is
// open, the cover, the record), and only the rows they leave to decide are walked. kRecord: none
// (0), one to make (1), one to make over a known one (2). `cover` is the column of the copy's
// first pixel at its first row, `shift` that pixel's bit; `opaque` one word a row, or null.
template <int kRecord>
WIDEST void Under32Column(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                          uint32_t* cover, int32_t columnStride, int shift, uint8_t* destination,
                          int32_t destinationStride, int32_t rows, ChangedArea* changedOut,
                          uint32_t* shown) {
  // Each row's lane masks, a half of 16 pixels at a time, as the step takes them.
  struct Halves {
    uint16_t low[32], high[32];
  } takes, dims, opens, differs;
  const __m512i down = _mm512_set1_epi32(shift), up = _mm512_set1_epi32(32 - shift);
  const __m512i all = _mm512_set1_epi32(-1);
  for (int32_t first = 0; first < rows; first += 32) {
    const int32_t count = rows - first < 32 ? rows - first : 32;
    uint32_t undecided = 0;
    for (int32_t g = 0; g < count; g += 16) {
      const auto lanes = static_cast<__mmask16>(Lanes(count - g));
      uint32_t* low = cover + first + g;
      uint32_t* high = low + columnStride;
      const __m512i lo = _mm512_maskz_loadu_epi32(lanes, low);
      const __m512i hi = _mm512_maskz_loadu_epi32(lanes, high);
      const __m512i solid =
          opaque != nullptr ? _mm512_maskz_loadu_epi32(lanes, opaque + first + g) : all;
      // A shift of 32 leaves nothing: the high word adds no bits when the step starts a word.
      const __m512i open =
          _mm512_xor_si512(_mm512_or_si512(_mm512_maskz_srlv_epi32(0xFFFF, lo, down),
                                           _mm512_maskz_sllv_epi32(0xFFFF, hi, up)),
                           all);
      _mm512_mask_storeu_epi32(low, lanes,
                               _mm512_or_si512(lo, _mm512_maskz_sllv_epi32(0xFFFF, solid, down)));
      _mm512_mask_storeu_epi32(high, lanes,
                               _mm512_or_si512(hi, _mm512_maskz_srlv_epi32(0xFFFF, solid, up)));
      __mmask16 left = _mm512_mask_test_epi32_mask(lanes, open, open);
      if constexpr (kRecord != 0) {
        uint32_t* decided = shown + first + g;
        const __m512i before = _mm512_maskz_loadu_epi32(lanes, decided);
        _mm512_mask_storeu_epi32(decided, lanes, open);
        if (kRecord == 2)
          left = _mm512_mask_test_epi32_mask(lanes, open, _mm512_xor_si512(before, all));
      }
      StoreHalves(takes.low + g, takes.high + g, _mm512_and_si512(solid, open));
      StoreHalves(dims.low + g, dims.high + g,
                  _mm512_and_si512(_mm512_xor_si512(solid, all), open));
      StoreHalves(opens.low + g, opens.high + g, open);
      undecided |= static_cast<uint32_t>(left) << g;
    }
    // Each row the bits leave to decide, as Under32Lanes makes it. Which rows changed is gathered
    // after the walk: a mask carried from row to row would hold each row until the one before it
    // is done.
    const uint32_t walked = undecided;
    const uint8_t* s = source + std::ptrdiff_t{sourceStride} * first;
    uint8_t* d = destination + std::ptrdiff_t{destinationStride} * first;
    if constexpr (kRecord == 0) FetchSourceRows(s, sourceStride, undecided);
    for (; undecided != 0; undecided &= undecided - 1) {
      const int r = __builtin_ctz(undecided);
      const uint8_t* from = s + std::ptrdiff_t{sourceStride} * r;
      uint8_t* at = d + std::ptrdiff_t{destinationStride} * r;
      differs.low[r] = Under32Half(from, at, takes.low[r], dims.low[r], opens.low[r]);
      differs.high[r] = Under32Half(from + 64, at + 64, takes.high[r], dims.high[r], opens.high[r]);
    }
    const __m512i changedLow = _mm512_maskz_loadu_epi16(walked, differs.low);
    const __m512i changedHigh = _mm512_maskz_loadu_epi16(walked, differs.high);
    const uint32_t changed = _mm512_mask_test_epi16_mask(
        walked, _mm512_or_si512(changedLow, changedHigh), _mm512_or_si512(changedLow, changedHigh));
    if (changed != 0)
      changedOut->Add(0, 32, first + __builtin_ctz(changed), first + 32 - __builtin_clz(changed));
  }
}

// 16 rows a step; the shifts by 32 that a shift of 0 gives the next column leave nothing.
WIDEST void ForgetColumn(uint32_t* record, const uint32_t* cover, int32_t columnStride, int shift,
                         uint32_t within, int32_t rows) {
  const __m128i down = _mm_cvtsi32_si128(shift), up = _mm_cvtsi32_si128(32 - shift);
  const __m512i keep = _mm512_set1_epi32(static_cast<int>(within));
  for (int32_t r = 0; r < rows; r += 16) {
    const auto lanes = static_cast<__mmask16>(Lanes(rows - r < 16 ? rows - r : 16));
    const __m512i lo = _mm512_maskz_loadu_epi32(lanes, cover + r);
    const __m512i hi = _mm512_maskz_loadu_epi32(lanes, cover + columnStride + r);
    const __m512i bits = _mm512_and_si512(_mm512_or_si512(_mm512_maskz_srl_epi32(0xFFFF, lo, down),
                                                          _mm512_maskz_sll_epi32(0xFFFF, hi, up)),
                                          keep);
    _mm512_mask_storeu_epi32(
        record + r, lanes,
        _mm512_maskz_andnot_epi32(0xFFFF, bits, _mm512_maskz_loadu_epi32(lanes, record + r)));
  }
}

UNDER32_ROWS(WIDEST, Under32Rows, Under32EachRow, Under32Column)
#undef UNDER32_ROWS

#undef WIDEST

RowOperations MakeWidest() {
  RowOperations rows = *WideRows();
  rows.masked8 = &Masked8Rows;
  rows.masked16 = &Masked16Rows;
  rows.masked32 = &Masked32Rows;
  rows.opaque32 = &Opaque32Rows;
  rows.under32 = &Under32Rows;
  rows.under32Column[0] = &Under32Column<0>;
  rows.under32Column[1] = &Under32Column<1>;
  rows.under32Column[2] = &Under32Column<2>;
  rows.forgetColumn = &ForgetColumn;
  return rows;
}

}  // namespace

const RowOperations* WidestRows() {
  if (WideRows() == nullptr || !cpu::ProcessorHasAvx512bw() || !cpu::ProcessorHasBmi2())
    return nullptr;
  static const RowOperations widest = MakeWidest();
  return &widest;
}

#else

const RowOperations* WidestRows() {
  return nullptr;
}

#endif

}  // namespace flipbook::pixels
