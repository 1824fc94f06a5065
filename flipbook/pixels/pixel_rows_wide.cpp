// The AVX2 forms of the row operations: 8 pixels of 24 or 32 bits, 16 of 16 bits or 32 of 8
// bits a step, each pixel's opaque bit spread over its bytes. A step of 24-bit pixels reads and
// writes exactly its 24 bytes: reading past them could leave the image, and a wider store would
// make the next step's read wait for it.
#include "cpu_features.h"
#include "pixel_rows.h"

#if defined(PLUGINS_X86)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixel_formats.h"
#include "pixel_rows_under.h"
#endif

namespace flipbook::pixels {

#if defined(PLUGINS_X86)
namespace {

#define WIDE PLUGINS_TARGET("avx2")

// The plain forms finish what a step cannot take.
const RowOperations& Plain() {
  return PortableRows();
}

// Eight opaque bits as eight 32-bit lanes of all ones or none.
WIDE inline __m256i LanesOf8(uint32_t bits) {
  const __m256i each = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), each),
                            each);
}

// Bits 8 * kPart ... 8 * kPart + 7 of a word in every lane, as LanesOf8 gives them.
template <int kPart>
WIDE inline __m256i LanesOfPart(__m256i word) {
  const __m256i each = _mm256_setr_epi32(1 << (8 * kPart), 2 << (8 * kPart), 4 << (8 * kPart),
                                         8 << (8 * kPart), 16 << (8 * kPart), 32 << (8 * kPart),
                                         64 << (8 * kPart), static_cast<int>(128u << (8 * kPart)));
  return _mm256_cmpeq_epi32(_mm256_and_si256(word, each), each);
}

// 8 pixels of 32 bits packed into the low 24 bytes as 24-bit pixels; the top 8 bytes are 0.
WIDE inline __m256i Pack32To24(__m256i v) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pick),
                                     _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// 8 pixels of 24 bits (the low 24 bytes) spread into 32-bit pixels with the unused byte 0.
WIDE inline __m256i Spread24To32(__m256i v) {
  const __m256i spread = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
                                        2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  return _mm256_shuffle_epi8(spread, pick);
}

WIDE inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
WIDE inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

WIDE inline void StoreAligned(uint8_t* p, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// The low 24 bytes.
WIDE inline void Store24Bytes(uint8_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}

// The 24 bytes of a step, without reading past them.
WIDE inline __m256i Load24Bytes(const uint8_t* p) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// A row of n pixels in steps of `kStep` from the left; what is left is one more step that ends at
// the row's end and goes over pixels already done. That is sound because every operation here
// gives the same destination when it is done again with the same source: its result takes the
// source's bits and keeps at most the destination's white ones. Rows shorter than a step go
// through the plain form.
#define ROW_STEPS(kStep, PLAIN, ...)      \
  if (n < (kStep)) {                      \
    PLAIN;                                \
    return;                               \
  }                                       \
  for (int32_t i = 0;; i += (kStep)) {    \
    if (i + (kStep) > n) i = n - (kStep); \
    __VA_ARGS__;                          \
    if (i + (kStep) == n) break;          \
  }

// What each masked row form begins with: a row narrower than one step goes to the plain form
// PLAIN; `word` is the row's word of opaque bits of its first pixel, whose bit in it is `shift`,
// and `i` the pixel the steps begin at.
#define MASKED_ROW_START(kStep, PLAIN)           \
  if (n < (kStep)) {                             \
    PLAIN;                                       \
    return;                                      \
  }                                              \
  const uint32_t* word = opaque + firstBit / 32; \
  const int shift = firstBit & 31;               \
  int32_t i = 0;

// The same for the masked copies, with each step's opaque bits in `bits` (the low kStep bits):
// whole words of them while a row has 32 pixels left, each word's bits in 32 / kStep steps.
#define MASKED_STEPS(kStep, PLAIN, ...)                                                       \
  MASKED_ROW_START(kStep, PLAIN)                                                              \
  for (; i + 32 <= n; ++word) {                                                               \
    const uint32_t all = Funnel(word, shift);                                                 \
    for (int part = 0; part < 32 / (kStep); ++part, i += (kStep)) {                           \
      const uint32_t bits = (kStep) == 32 ? all : (all >> (part * (kStep))) & LowBits(kStep); \
      __VA_ARGS__;                                                                            \
    }                                                                                         \
  }                                                                                           \
  for (;; i += (kStep)) {                                                                     \
    if (i >= n) break;                                                                        \
    if (i + (kStep) > n) i = n - (kStep);                                                     \
    const uint32_t bits = OpaqueBits(opaque, int64_t{firstBit} + i, (kStep));                 \
    __VA_ARGS__;                                                                              \
    if (i + (kStep) == n) break;                                                              \
  }

// MASKED_STEPS for steps of 8 pixels, each given its lanes in `m` (LanesOf8 of its bits): while a
// row has 32 pixels left, their word goes into every lane once and each step picks its part, which
// took a quarter of the instructions that spreading each step's bits on its own did.
#define MASKED_STEP_OF_8(PART, ...)              \
  {                                              \
    const __m256i m = LanesOfPart<PART>(spread); \
    __VA_ARGS__;                                 \
  }                                              \
  i += 8;
#define MASKED_STEPS_OF_8(PLAIN, ...)                                                \
  MASKED_ROW_START(8, PLAIN)                                                         \
  for (; i + 32 <= n; ++word) {                                                      \
    const __m256i spread = _mm256_set1_epi32(static_cast<int>(Funnel(word, shift))); \
    MASKED_STEP_OF_8(0, __VA_ARGS__)                                                 \
    MASKED_STEP_OF_8(1, __VA_ARGS__)                                                 \
    MASKED_STEP_OF_8(2, __VA_ARGS__)                                                 \
    MASKED_STEP_OF_8(3, __VA_ARGS__)                                                 \
  }                                                                                  \
  for (;; i += 8) {                                                                  \
    if (i >= n) break;                                                               \
    if (i + 8 > n) i = n - 8;                                                        \
    const __m256i m = LanesOf8(OpaqueBits(opaque, int64_t{firstBit} + i, 8));        \
    __VA_ARGS__;                                                                     \
    if (i + 8 == n) break;                                                           \
  }

// While the row goes on 8 bytes past a step, the step reads 32 bytes at once: nothing is
// written into the source, so the read waits for no store.
WIDE inline void Rgb24To32Row(const uint8_t* source, uint8_t* destination, int32_t n) {
  if (n < 8) {
    Plain().rgb24To32(source, 0, destination, 0, n, 1);
    return;
  }
  int32_t i = 0;
  for (; i + 11 <= n; i += 8) Store(destination + 4 * i, Spread24To32(Load(source + 3 * i)));
  for (; i + 8 <= n; i += 8) Store(destination + 4 * i, Spread24To32(Load24Bytes(source + 3 * i)));
  if (i < n) Store(destination + 4 * (n - 8), Spread24To32(Load24Bytes(source + 3 * (n - 8))));
}

WIDE inline void Rgb32To24Row(const uint8_t* source, uint8_t* destination, int32_t n) {
  ROW_STEPS(8, Plain().rgb32To24(source, 0, destination, 0, n, 1),
            Store24Bytes(destination + 3 * i, Pack32To24(Load(source + 4 * i))));
}

WIDE inline void Masked32Row(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                             uint8_t* destination, int32_t n) {
  const __m256i white = _mm256_set1_epi32(0x00FFFFFF);
  MASKED_STEPS_OF_8(Plain().masked32(source, 0, opaque, 0, firstBit, destination, 0, n, 1), {
    uint8_t* d = destination + 4 * i;
    const __m256i kept = _mm256_andnot_si256(m, _mm256_and_si256(Load(d), white));
    Store(d, _mm256_or_si256(kept, Load(source + 4 * i)));
  });
}

// A step blends the source in through its lanes' mask: the other lanes keep what they held.
WIDE inline void Opaque32Row(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                             uint8_t* destination, int32_t n) {
  MASKED_STEPS_OF_8(Plain().opaque32(source, 0, opaque, 0, firstBit, destination, 0, n, 1), {
    uint8_t* d = destination + 4 * i;
    Store(d, _mm256_blendv_epi8(Load(d), Load(source + 4 * i), m));
  });
}

WIDE inline void Masked24To32Row(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                                 uint8_t* destination, int32_t n) {
  const __m256i white = _mm256_set1_epi32(0x00FFFFFF);
  MASKED_STEPS_OF_8(Plain().masked24To32(source, 0, opaque, 0, firstBit, destination, 0, n, 1), {
    uint8_t* d = destination + 4 * i;
    const __m256i kept = _mm256_andnot_si256(m, _mm256_and_si256(Load(d), white));
    Store(d, _mm256_or_si256(kept, Spread24To32(Load24Bytes(source + 3 * i))));
  });
}

// One step into 24 bits at pixel i: the lanes packed as the pixels are, so that each byte
// has its pixel's bit. Eight opaque pixels need nothing of the destination.
WIDE inline void Step32To24(const uint8_t* source, uint8_t* destination, int32_t i, uint32_t bits) {
  const __m256i colour = Pack32To24(Load(source + 4 * i));
  uint8_t* d = destination + 3 * i;
  if (bits == 0xFF) {
    Store24Bytes(d, colour);
    return;
  }
  const __m256i m = Pack32To24(LanesOf8(bits));
  Store24Bytes(d, _mm256_or_si256(_mm256_andnot_si256(m, Load24Bytes(d)), colour));
}

WIDE inline void Step24(const uint8_t* source, uint8_t* destination, int32_t i, uint32_t bits) {
  const __m256i colour = Load24Bytes(source + 3 * i);
  uint8_t* d = destination + 3 * i;
  if (bits == 0xFF) {
    Store24Bytes(d, colour);
    return;
  }
  const __m256i m = Pack32To24(LanesOf8(bits));
  Store24Bytes(d, _mm256_or_si256(_mm256_andnot_si256(m, Load24Bytes(d)), colour));
}

// For 32 pixels into 24 bits (96 bytes, three registers): byte j of register k belongs to pixel
// p = (32k + j) / 3, whose opaque bit is bit p % 8 of byte p / 8 of the 32.
struct ByteLanes {
  alignas(32) uint8_t byteOf[3][32];
  alignas(32) uint8_t bitOf[3][32];
};
constexpr ByteLanes MakeByteLanes() {
  ByteLanes lanes = {};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 32; ++j) {
      const int p = (32 * k + j) / 3;
      lanes.byteOf[k][j] = static_cast<uint8_t>(p / 8);
      lanes.bitOf[k][j] = static_cast<uint8_t>(1u << (p % 8));
    }
  }
  return lanes;
}
constexpr ByteLanes kByteLanes = MakeByteLanes();

WIDE inline __m256i Constant(const uint8_t* bytes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// 32 pixels into 24 bits from their colours as three registers of 24-bit pixels: those whose
// bits are set take the colour. Merged, the others keep the destination ORed with the colour
// (which is 0 there for the masked copy); else they keep the destination.
// One register (k) of such a block. Without merging, answers the bytes it changed (their bits
// that differ).
template <bool kMerged, int k>
WIDE inline __m256i Part24(__m256i spread, __m256i colour, uint8_t* d) {
  const __m256i bit = Constant(kByteLanes.bitOf[k]);
  const __m256i m = _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_shuffle_epi8(spread, Constant(kByteLanes.byteOf[k])), bit), bit);
  const __m256i kept = Load(d + 32 * k);
  if (kMerged) {
    Store(d + 32 * k, _mm256_or_si256(_mm256_andnot_si256(m, kept), colour));
    return m;
  }
  const __m256i now = _mm256_blendv_epi8(kept, colour, m);
  Store(d + 32 * k, now);
  return _mm256_xor_si256(now, kept);
}

WIDE inline bool AnyBits(__m256i v) {
  return !_mm256_testz_si256(v, v);
}

// 32 pixels into 24 bits from their colours as three registers of 24-bit pixels: those whose
// bits are set take the colour. Merged, the others keep the destination ORed with the colour
// (which is 0 there for the masked copy); else they keep the destination, and the answer is
// whether a byte changed.
template <bool kMerged>
WIDE inline bool Block24From(__m256i c0, __m256i c1, __m256i c2, uint8_t* d, uint32_t bits) {
  if (bits == ~0u) {
    bool changed = true;
    if (!kMerged) {
      changed = AnyBits(_mm256_or_si256(
          _mm256_or_si256(_mm256_xor_si256(Load(d), c0), _mm256_xor_si256(Load(d + 32), c1)),
          _mm256_xor_si256(Load(d + 64), c2)));
    }
    Store(d, c0);
    Store(d + 32, c1);
    Store(d + 64, c2);
    return changed;
  }
  const __m256i spread = _mm256_set1_epi32(static_cast<int>(bits));
  const __m256i first = Part24<kMerged, 0>(spread, c0, d);
  const __m256i second = Part24<kMerged, 1>(spread, c1, d);
  const __m256i third = Part24<kMerged, 2>(spread, c2, d);
  return kMerged || AnyBits(_mm256_or_si256(_mm256_or_si256(first, second), third));
}

// 32 pixels of 32 bits as 96 bytes of 24-bit pixels: each register's pixels packed within its
// lanes, then moved a 32-bit word at a time into place.
template <bool kMerged = true>
WIDE inline bool Block32To24(const uint8_t* source, uint8_t* destination, int32_t i,
                             uint32_t bits) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const uint8_t* s = source + 4 * i;
  const __m256i q0 = _mm256_shuffle_epi8(Load(s), pick);
  const __m256i q1 = _mm256_shuffle_epi8(Load(s + 32), pick);
  const __m256i q2 = _mm256_shuffle_epi8(Load(s + 64), pick);
  const __m256i q3 = _mm256_shuffle_epi8(Load(s + 96), pick);
  // Of each q the words 0, 1, 2, 4, 5, 6 hold its 8 pixels.
  const __m256i c0 = _mm256_blend_epi32(
      _mm256_permutevar8x32_epi32(q0, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0)),
      _mm256_permutevar8x32_epi32(q1, _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1)), 0xC0);
  const __m256i c1 = _mm256_blend_epi32(
      _mm256_permutevar8x32_epi32(q1, _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0)),
      _mm256_permutevar8x32_epi32(q2, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4)), 0xF0);
  const __m256i c2 = _mm256_blend_epi32(
      _mm256_permutevar8x32_epi32(q2, _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0)),
      _mm256_permutevar8x32_epi32(q3, _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6)), 0xFC);
  return Block24From<kMerged>(c0, c1, c2, destination + 3 * i, bits);
}

template <bool kMerged = true>
WIDE inline bool Block24(const uint8_t* source, uint8_t* destination, int32_t i, uint32_t bits) {
  const uint8_t* s = source + 3 * i;
  return Block24From<kMerged>(Load(s), Load(s + 32), Load(s + 64), destination + 3 * i, bits);
}

// Into 24 bits, 32 pixels to one read of the opaque bits; then steps of 8, the last of them
// ending at the row's end.
#define ROW_BLOCKS_INTO_24(BLOCK, STEP, PLAIN)                                  \
  MASKED_ROW_START(8, PLAIN)                                                    \
  for (; i + 32 <= n; i += 32, ++word) {                                        \
    BLOCK(source, destination, i, Funnel(word, shift));                         \
  }                                                                             \
  for (; i + 8 <= n; i += 8)                                                    \
    STEP(source, destination, i, OpaqueBits(opaque, int64_t{firstBit} + i, 8)); \
  if (i < n) STEP(source, destination, n - 8, OpaqueBits(opaque, int64_t{firstBit} + n - 8, 8));

WIDE inline void Masked32To24Row(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                                 uint8_t* destination, int32_t n) {
  ROW_BLOCKS_INTO_24(Block32To24<>, Step32To24,
                     Plain().masked32To24(source, 0, opaque, 0, firstBit, destination, 0, n, 1));
}

WIDE inline void Masked24Row(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                             uint8_t* destination, int32_t n) {
  ROW_BLOCKS_INTO_24(Block24<>, Step24,
                     Plain().masked24(source, 0, opaque, 0, firstBit, destination, 0, n, 1));
}
#undef ROW_BLOCKS_INTO_24

WIDE inline void Masked16Row(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                             uint8_t* destination, int32_t n) {
  const __m256i each = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                         8192, 16384, -32768);
  const __m256i white = _mm256_set1_epi16(0x7FFF);
  MASKED_STEPS(16, Plain().masked16(source, 0, opaque, 0, firstBit, destination, 0, n, 1), {
    const __m256i m = _mm256_cmpeq_epi16(
        _mm256_and_si256(_mm256_set1_epi16(static_cast<int16_t>(bits)), each), each);
    uint8_t* d = destination + 2 * i;
    const __m256i kept = _mm256_andnot_si256(m, _mm256_and_si256(Load(d), white));
    Store(d, _mm256_or_si256(kept, Load(source + 2 * i)));
  });
}

WIDE inline void Masked8Row(const uint8_t* source, const uint32_t* opaque, int32_t firstBit,
                            uint8_t* destination, int32_t n) {
  // Byte k of the 32 takes byte k / 8 of the bits, then its own bit of it.
  const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                        2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i each = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201ull));
  MASKED_STEPS(32, Plain().masked8(source, 0, opaque, 0, firstBit, destination, 0, n, 1), {
    const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), pick);
    const __m256i m = _mm256_cmpeq_epi8(_mm256_and_si256(spread, each), each);
    uint8_t* d = destination + i;
    Store(d, _mm256_or_si256(_mm256_andnot_si256(m, Load(d)), Load(source + i)));
  });
}

#undef ROW_STEPS
#undef MASKED_STEPS
#undef MASKED_STEPS_OF_8
#undef MASKED_STEP_OF_8
#undef MASKED_ROW_START

// Whether two registers differ in a byte.
WIDE inline bool Differ(__m256i a, __m256i b) {
  return AnyBits(_mm256_xor_si256(a, b));
}

WIDE inline bool Under8Step(const uint8_t* s, uint8_t* d, uint32_t take) {
  if (take == 0) return false;
  const __m256i colour = Load(s), kept = Load(d);
  if (take == ~0u) {
    Store(d, colour);
    return Differ(colour, kept);
  }
  const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                        2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i each = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201ull));
  const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(take)), pick);
  const __m256i m = _mm256_cmpeq_epi8(_mm256_and_si256(spread, each), each);
  const __m256i now = _mm256_blendv_epi8(kept, colour, m);
  Store(d, now);
  return Differ(now, kept);
}

// 32 pixels of 16 bits, in two halves of 16.
WIDE inline bool Under16Step(const uint8_t* s, uint8_t* d, uint32_t take, uint32_t dim) {
  if ((take | dim) == 0) return false;
  const __m256i each = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                         8192, 16384, -32768);
  bool changed = false;
  for (int half = 0; half < 2; ++half) {
    const auto halfTake = static_cast<int16_t>(take >> (16 * half));
    const auto halfDim = static_cast<int16_t>(dim >> (16 * half));
    if ((halfTake | halfDim) == 0) continue;
    const __m256i t = _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(halfTake), each), each);
    const __m256i m = _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(halfDim), each), each);
    uint8_t* at = d + 32 * half;
    const __m256i was = Load(at);
    const __m256i kept = _mm256_andnot_si256(_mm256_and_si256(m, _mm256_set1_epi16(-32768)), was);
    const __m256i now = _mm256_blendv_epi8(kept, Load(s + 32 * half), t);
    Store(at, now);
    changed = changed || Differ(now, was);
  }
  return changed;
}

// 32 pixels of 32 bits, in four registers of 8. A transparent pixel loses the unused byte. A
// step does the same work whatever its bits are: which of the four parts they fall in changes
// from step to step as the layers above cover them, and a branch on it would be mispredicted as
// often as not; a covered pixel is stored back as it is. kWithinRow: the last part of a row
// (fewer than 32 pixels), of which only the lanes the step decides are read and written, so that
// nothing past the row is.
template <bool kWithinRow>
WIDE inline bool Under32Parts(const uint8_t* s, uint8_t* d, uint32_t take, uint32_t dim);

// Under32Parts for a whole step within the row. Each part's lanes take their bits into the sign
// bit, which is all that blendv reads: bit 8 * part + i of a mask shifted left by 31 - i - 8 *
// part.
template <>
WIDE inline bool Under32Parts<false>(const uint8_t* s, uint8_t* d, uint32_t take, uint32_t dim) {
  if ((take | dim) == 0) return false;
  const __m256 white = _mm256_castsi256_ps(_mm256_set1_epi32(0x00FFFFFF));
  const __m256i takes = _mm256_set1_epi32(static_cast<int>(take));
  const __m256i dims = _mm256_set1_epi32(static_cast<int>(dim));
  __m256i differ = _mm256_setzero_si256();
  // Unrolled, so that each part's shifts are a constant.
#pragma GCC unroll 4
  for (int part = 0; part < 4; ++part) {
    const __m256i up = _mm256_sub_epi32(_mm256_setr_epi32(31, 30, 29, 28, 27, 26, 25, 24),
                                        _mm256_set1_epi32(8 * part));
    const __m256 taken = _mm256_castsi256_ps(_mm256_sllv_epi32(takes, up));
    const __m256 dimmed = _mm256_castsi256_ps(_mm256_sllv_epi32(dims, up));
    const __m256 was = _mm256_castsi256_ps(Load(d + 32 * part));
    const __m256 kept = _mm256_blendv_ps(was, _mm256_and_ps(was, white), dimmed);
    const __m256 now = _mm256_blendv_ps(kept, _mm256_castsi256_ps(Load(s + 32 * part)), taken);
    Store(d + 32 * part, _mm256_castps_si256(now));
    differ = _mm256_or_si256(differ, _mm256_castps_si256(_mm256_xor_ps(now, was)));
  }
  return AnyBits(differ);
}

// Under32Parts for the last part of a row, the only other form there is.
template <bool kWithinRow>
WIDE inline bool Under32Parts(const uint8_t* s, uint8_t* d, uint32_t take, uint32_t dim) {
  static_assert(kWithinRow);
  if ((take | dim) == 0) return false;
  const __m256i unused = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i differ = _mm256_setzero_si256();
  for (int part = 0; part < 4; ++part) {
    const uint32_t partTake = take >> (8 * part), partDim = dim >> (8 * part);
    // Once a row, where a branch costs little: a part of it past the row's end is not touched.
    if (((partTake | partDim) & 0xFF) == 0) continue;
    const __m256i taken = LanesOf8(partTake), open = LanesOf8(partTake | partDim);
    auto* at = reinterpret_cast<int*>(d + 32 * part);
    const __m256i was = _mm256_maskload_epi32(at, open);
    const __m256i colour =
        _mm256_maskload_epi32(reinterpret_cast<const int*>(s + 32 * part), taken);
    const __m256i kept = _mm256_andnot_si256(_mm256_and_si256(LanesOf8(partDim), unused), was);
    const __m256i now = _mm256_blendv_epi8(kept, colour, taken);
    _mm256_maskstore_epi32(at, open, now);
    differ = _mm256_or_si256(differ, _mm256_xor_si256(now, was));
  }
  return AnyBits(differ);
}

UNDER_ROWS(WIDE, Under32To24, 4, 3, under32To24, take != 0 && Block32To24<false>(s, d, i, take),
           false, false)
UNDER_ROWS(WIDE, Under24, 3, 3, under24, take != 0 && Block24<false>(s, d, i, take), false, false)
UNDER_ROWS(WIDE, Under8, 1, 1, under8, Under8Step(AT(s, 1), AT(d, 1), take), false, false)
UNDER_ROWS(WIDE, Under16, 2, 2, under16, Under16Step(AT(s, 2), AT(d, 2), take, dim), false, false)
UNDER_ROWS(WIDE, Under32EachRow, 4, 4, under32, Under32Parts<false>(AT(s, 4), AT(d, 4), take, dim),
           true, Under32Parts<true>(AT(s, 4), AT(d, 4), take, dim))
#undef AT
#undef UNDER_ROWS
#undef UNDER_ROW_PIXELS

// A copy one step (32 pixels) wide over a cover laid out column by column, whose rows' words
// follow one another, as do the opaque bits of a source 32 pixels wide and the record: the words
// of 8 rows are one register, so that the bits of all the rows are reckoned together (what is
// open, the cover, the record), and only the rows they leave to decide are walked. kRecord: none
// (0), one to make (1), one to make over a known one (2). `cover` is the column of the copy's
// first pixel at its first row, `shift` that pixel's bit; `opaque` one word a row, or null.
template <int kRecord>
WIDE void Under32Column(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,
                        uint32_t* cover, int32_t columnStride, int shift, uint8_t* destination,
                        int32_t destinationStride, int32_t rows, ChangedArea* changedOut,
                        uint32_t* shown) {
  alignas(32) uint32_t takes[32], dims[32];
  const __m256i down = _mm256_set1_epi32(shift), up = _mm256_set1_epi32(32 - shift);
  const __m256i all = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t first = 0; first < rows; first += 32) {
    const int32_t count = rows - first < 32 ? rows - first : 32;
    uint32_t undecided = 0;
    for (int32_t g = 0; g < count; g += 8) {
      const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - g), lane);
      auto* low = reinterpret_cast<int*>(cover + first + g);
      int* high = low + columnStride;
      const __m256i lo = _mm256_maskload_epi32(low, lanes);
      const __m256i hi = _mm256_maskload_epi32(high, lanes);
      const __m256i solid =
          opaque != nullptr
              ? _mm256_maskload_epi32(reinterpret_cast<const int*>(opaque + first + g), lanes)
              : all;
      // A shift of 32 leaves nothing: the high word adds no bits when the step starts a word.
      const __m256i open = _mm256_xor_si256(
          _mm256_or_si256(_mm256_srlv_epi32(lo, down), _mm256_sllv_epi32(hi, up)), all);
      _mm256_maskstore_epi32(low, lanes, _mm256_or_si256(lo, _mm256_sllv_epi32(solid, down)));
      _mm256_maskstore_epi32(high, lanes, _mm256_or_si256(hi, _mm256_srlv_epi32(solid, up)));
      __m256i left = open;
      if constexpr (kRecord != 0) {
        auto* decided = reinterpret_cast<int*>(shown + first + g);
        const __m256i before = _mm256_maskload_epi32(decided, lanes);
        _mm256_maskstore_epi32(decided, lanes, open);
        if (kRecord == 2) left = _mm256_andnot_si256(before, open);
      }
      const auto none = static_cast<uint32_t>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(left, zero))));
      const auto inside = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(takes + g), _mm256_and_si256(solid, open));
      _mm256_store_si256(reinterpret_cast<__m256i*>(dims + g), _mm256_andnot_si256(solid, open));
      undecided |= (~none & inside) << g;
    }
    uint32_t changed = 0;
    const uint8_t* s = source + std::ptrdiff_t{sourceStride} * first;
    uint8_t* d = destination + std::ptrdiff_t{destinationStride} * first;
    if constexpr (kRecord == 0) FetchSourceRows(s, sourceStride, undecided);
    for (; undecided != 0; undecided &= undecided - 1) {
      const int r = __builtin_ctz(undecided);
      changed |= static_cast<uint32_t>(Under32Parts<false>(
                     s + std::ptrdiff_t{sourceStride} * r,
                     d + std::ptrdiff_t{destinationStride} * r, takes[r], dims[r]))
                 << r;
    }
    if (changed != 0)
      changedOut->Add(0, 32, first + __builtin_ctz(changed), first + 32 - __builtin_clz(changed));
  }
}

// 8 rows a step; the shifts by 32 that a shift of 0 gives the next column leave nothing.
WIDE void ForgetColumn(uint32_t* record, const uint32_t* cover, int32_t columnStride, int shift,
                       uint32_t within, int32_t rows) {
  const __m128i down = _mm_cvtsi32_si128(shift), up = _mm_cvtsi32_si128(32 - shift);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(within));
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t r = 0; r < rows; r += 8) {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(rows - r), lane);
    auto* at = reinterpret_cast<int*>(record + r);
    const __m256i lo = _mm256_maskload_epi32(reinterpret_cast<const int*>(cover + r), lanes);
    const __m256i hi =
        _mm256_maskload_epi32(reinterpret_cast<const int*>(cover + columnStride + r), lanes);
    const __m256i bits = _mm256_and_si256(
        _mm256_or_si256(_mm256_srl_epi32(lo, down), _mm256_sll_epi32(hi, up)), keep);
    _mm256_maskstore_epi32(at, lanes, _mm256_andnot_si256(bits, _mm256_maskload_epi32(at, lanes)));
  }
}

UNDER32_ROWS(WIDE, Under32, Under32EachRow, Under32Column)
#undef UNDER32_ROWS

// The rows of a copy, each through the row form above, which is inlined: what a row sets up is
// made once for the copy.
#define CONVERT_ROWS(NAME)                                                          \
  WIDE void NAME(const uint8_t* source, int32_t sourceStride, uint8_t* destination, \
                 int32_t destinationStride, int32_t n, int32_t rows) {              \
    for (int32_t r = 0; r < rows; ++r)                                              \
      NAME##Row(source + std::ptrdiff_t{sourceStride} * r,                          \
                destination + std::ptrdiff_t{destinationStride} * r, n);            \
  }
#define MASKED_ROWS(NAME)                                                             \
  WIDE void NAME(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque, \
                 int32_t opaqueStride, int32_t firstBit, uint8_t* destination,        \
                 int32_t destinationStride, int32_t n, int32_t rows) {                \
    for (int32_t r = 0; r < rows; ++r)                                                \
      NAME##Row(source + std::ptrdiff_t{sourceStride} * r,                            \
                opaque + std::ptrdiff_t{opaqueStride} * r, firstBit,                  \
                destination + std::ptrdiff_t{destinationStride} * r, n);              \
  }

// The rows of a copy between two images in steps of 32 bytes, the last one ending at the row's
// end over bytes already done; a row of less than 32 bytes in two overlapping halves. The rows of
// an erasure are short: under Wine, a call of the runtime's memcpy for each cost more than the
// copy itself.
WIDE void CopyRows(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                   int32_t destinationStride, size_t bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* s = source + std::ptrdiff_t{sourceStride} * r;
    uint8_t* d = destination + std::ptrdiff_t{destinationStride} * r;
    if (bytes >= 32) {
      size_t i = 0;
      for (; i + 32 <= bytes; i += 32) Store(d + i, Load(s + i));
      if (i < bytes) Store(d + bytes - 32, Load(s + bytes - 32));
    } else if (bytes >= 16) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + bytes - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + bytes - 16), high);
    } else if (bytes >= 8) {
      const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
      const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + bytes - 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), low);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + bytes - 8), high);
    } else {
      for (size_t i = 0; i < bytes; ++i) d[i] = s[i];
    }
  }
}

// memmove's result with every store aligned to 32 bytes. A scroll moves rows by a few pixels, so
// that source and destination lie a few bytes apart; memmove moved such rows at about half this
// speed (glibc's towards the row's start, msvcrt's either way). The first and last 32 bytes are
// read before anything is written and written last; between them the loop goes the way that
// reads every byte before it is overwritten.
WIDE void MoveRow(uint8_t* destination, const uint8_t* source, size_t n) {
  if (n < 128 || destination == source) {
    std::memmove(destination, source, n);
    return;
  }
  const __m256i head = Load(source), tail = Load(source + n - 32);
  if (destination < source) {
    size_t i = 32 - (reinterpret_cast<uintptr_t>(destination) & 31);
    for (; i + 128 <= n; i += 128) {
      const __m256i a = Load(source + i), b = Load(source + i + 32), c = Load(source + i + 64),
                    d = Load(source + i + 96);
      StoreAligned(destination + i, a);
      StoreAligned(destination + i + 32, b);
      StoreAligned(destination + i + 64, c);
      StoreAligned(destination + i + 96, d);
    }
    for (; i + 32 <= n; i += 32) StoreAligned(destination + i, Load(source + i));
  } else {
    size_t i = n - (reinterpret_cast<uintptr_t>(destination + n) & 31);
    for (; i >= 128; i -= 128) {
      const __m256i a = Load(source + i - 32), b = Load(source + i - 64), c = Load(source + i - 96),
                    d = Load(source + i - 128);
      StoreAligned(destination + i - 32, a);
      StoreAligned(destination + i - 64, b);
      StoreAligned(destination + i - 96, c);
      StoreAligned(destination + i - 128, d);
    }
    for (; i >= 32; i -= 32) StoreAligned(destination + i - 32, Load(source + i - 32));
  }
  Store(destination, head);
  Store(destination + n - 32, tail);
}

CONVERT_ROWS(Rgb24To32)
CONVERT_ROWS(Rgb32To24)
MASKED_ROWS(Masked8)
MASKED_ROWS(Masked16)
MASKED_ROWS(Masked24)
MASKED_ROWS(Masked32)
MASKED_ROWS(Masked32To24)
MASKED_ROWS(Masked24To32)
MASKED_ROWS(Opaque32)
#undef CONVERT_ROWS
#undef MASKED_ROWS
#undef WIDE

constexpr RowOperations kWide = {
    &Rgb24To32,    &Rgb32To24,    &Masked8,
    &Masked16,     &Masked24,     &Masked32,
    &Masked32To24, &Masked24To32, &Opaque32,
    &Under8,       &Under16,      &Under24,
    &Under32To24,  &Under32,      {&Under32Column<0>, &Under32Column<1>, &Under32Column<2>},
    &ForgetColumn, &CopyRows,     &MoveRow,
};

}  // namespace

const RowOperations* WideRows() {
  return cpu::ProcessorHasAvx2() ? &kWide : nullptr;
}

#else

const RowOperations* WideRows() {
  return nullptr;
}

#endif

}  // namespace flipbook::pixels
