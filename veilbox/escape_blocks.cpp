#include "escape_blocks.h"

#include "cpu_features.h"

#if defined(PLUGINS_X86)

#include <immintrin.h>

// Compiled for SSSE3 and called only once the processor says it has it.
#define VEILBOX_SHUFFLES PLUGINS_TARGET("ssse3")
// The blocks of a turn are unrolled whatever the optimisation level, so that they stay in
// registers (at -O2 the compiler keeps them in memory, which costs decoding a third).
#define VEILBOX_EACH_BLOCK _Pragma("GCC unroll 4")

namespace veilbox {
namespace {

// For each pattern of eight bits, the lanes a shuffle picks. Encoding: of eight (first, second)
// pairs, the first byte always and the second where the bit is set. Decoding: of eight lanes,
// those whose bit is set. Unused lanes are 0x80, which a shuffle fills with zero.
struct ShuffleTables {
  alignas(16) uint8_t pairs[256][16];
  uint8_t pairsLength[256];
  alignas(16) uint8_t kept[256][16];
  uint8_t keptLength[256];
};

constexpr ShuffleTables MakeShuffleTables() {
  ShuffleTables t{};
  for (int bits = 0; bits < 256; ++bits) {
    int p = 0, k = 0;
    for (int lane = 0; lane < 8; ++lane) {
      t.pairs[bits][p++] = static_cast<uint8_t>(2 * lane);
      if (bits >> lane & 1) t.pairs[bits][p++] = static_cast<uint8_t>(2 * lane + 1);
      if (bits >> lane & 1) t.kept[bits][k++] = static_cast<uint8_t>(lane);
    }
    t.pairsLength[bits] = static_cast<uint8_t>(p);
    t.keptLength[bits] = static_cast<uint8_t>(k);
    while (p < 16) t.pairs[bits][p++] = 0x80;
    while (k < 16) t.kept[bits][k++] = 0x80;
  }
  return t;
}

constexpr ShuffleTables kShuffles = MakeShuffleTables();

VEILBOX_SHUFFLES inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VEILBOX_SHUFFLES inline __m128i Table(const uint8_t (&lanes)[16]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// Lanes whose unsigned value is at least the threshold's.
VEILBOX_SHUFFLES inline __m128i AtLeast(__m128i v, __m128i threshold) {
  return _mm_cmpeq_epi8(_mm_max_epu8(v, threshold), v);
}

VEILBOX_SHUFFLES inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// A lane mask from 16 bits: lane k set when bit k is.
VEILBOX_SHUFFLES inline __m128i LanesFromBits(uint32_t bits) {
  const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  const __m128i weights = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i bytes = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)), spread);
  return _mm_cmpeq_epi8(_mm_and_si128(bytes, weights), weights);
}

VEILBOX_SHUFFLES inline __m128i Splat(int64_t value) {
  return _mm_set1_epi8(static_cast<char>(value & 0xFF));
}

// What encoding needs of the range, in every lane.
struct EncodeLanes {
  __m128i singleFirst, singleWidth, singleEnabled;  // single bytes: (c - first) mod 256 <= width
  __m128i aboveFrom, aboveEnabled;                  // bytes above the range, c > iEnd
  __m128i escape, addAbove, addBelow;
};

VEILBOX_SHUFFLES inline __m128i SingleLanes(const EncodeLanes& k, __m128i v) {
  const __m128i offset = _mm_sub_epi8(v, k.singleFirst);
  return _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(offset, k.singleWidth), offset),
                       k.singleEnabled);
}

// Writes the encoding of the 16 bytes v, whose single lanes are `single` (bit k of `singleBits`
// for lane k); answers the end. Lanes that all stay single come out as they are.
VEILBOX_SHUFFLES inline uint8_t* EncodeBlock(const EncodeLanes& k, __m128i v, __m128i single,
                                             uint32_t singleBits, uint8_t* o) {
  const uint32_t escaped = ~singleBits & 0xFFFF;
  const __m128i aboveRange = _mm_and_si128(AtLeast(v, k.aboveFrom), k.aboveEnabled);
  const __m128i firsts = Select(single, v, k.escape);
  const __m128i seconds = _mm_add_epi8(v, Select(aboveRange, k.addAbove, k.addBelow));
  // Sixteen pairs in two halves; each half's shuffle drops the seconds of single bytes.
  const uint32_t low = escaped & 0xFF, high = escaped >> 8;
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(o),
      _mm_shuffle_epi8(_mm_unpacklo_epi8(firsts, seconds), Table(kShuffles.pairs[low])));
  o += kShuffles.pairsLength[low];
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(o),
      _mm_shuffle_epi8(_mm_unpackhi_epi8(firsts, seconds), Table(kShuffles.pairs[high])));
  return o + kShuffles.pairsLength[high];
}

VEILBOX_SHUFFLES inline EncodeLanes MakeEncodeLanes(int32_t iStart, int32_t iEnd) {
  // Single bytes, iStart < c <= iEnd, clamped to byte values.
  const int64_t first = int64_t{iStart} + 1 < 0 ? 0 : int64_t{iStart} + 1;
  const int64_t last = iEnd > 255 ? 255 : iEnd;
  const bool anySingle = first <= last;
  // The other escaped bytes lie at or below iStart.
  const int64_t above = int64_t{iEnd} + 1;
  return {
      Splat(anySingle ? first : 0),
      Splat(anySingle ? last - first : 0),
      anySingle ? _mm_set1_epi8(-1) : _mm_setzero_si128(),
      Splat(above < 0 ? 0 : above),
      above <= 255 ? _mm_set1_epi8(-1) : _mm_setzero_si128(),
      Splat(iStart),
      Splat(2 * int64_t{iStart} - iEnd),  // c - iEnd + 2 × iStart
      Splat(iStart),                      // iStart + c
  };
}

// The 16-byte blocks from source[i] on, to the last whole one.
VEILBOX_SHUFFLES inline BlockProgress EncodeRest(const EncodeLanes& k, const uint8_t* source,
                                                 size_t count, size_t i, uint8_t* out, uint8_t* o) {
  for (; i + 16 <= count; i += 16) {
    const __m128i v = Load(source + i);
    const __m128i single = SingleLanes(k, v);
    o = EncodeBlock(k, v, single, static_cast<uint32_t>(_mm_movemask_epi8(single)), o);
  }
  return {i, static_cast<size_t>(o - out), false};
}

VEILBOX_SHUFFLES BlockProgress EncodeWithShuffles(const uint8_t* source, size_t count,
                                                  int32_t iStart, int32_t iEnd, uint8_t* out) {
  const EncodeLanes k = MakeEncodeLanes(iStart, iEnd);
  size_t i = 0;
  uint8_t* o = out;
  // 64 bytes per turn, where text that stays single goes as one test.
  for (; i + 64 <= count; i += 64) {
    __m128i v[4], single[4];
    uint32_t bits[4];
    VEILBOX_EACH_BLOCK
    for (int b = 0; b < 4; ++b) {
      v[b] = Load(source + i + 16 * b);
      single[b] = SingleLanes(k, v[b]);
      bits[b] = static_cast<uint32_t>(_mm_movemask_epi8(single[b]));
    }
    if ((bits[0] & bits[1] & bits[2] & bits[3]) == 0xFFFF) {
      VEILBOX_EACH_BLOCK
      for (int b = 0; b < 4; ++b) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * b), v[b]);
      o += 64;
      continue;
    }
    VEILBOX_EACH_BLOCK
    for (int b = 0; b < 4; ++b) o = EncodeBlock(k, v[b], single[b], bits[b], o);
  }
  return EncodeRest(k, source, count, i, out, o);
}

PLUGINS_TARGET("avx2")
inline __m256i SingleLanesWide(__m256i v, __m256i first, __m256i width, __m256i enabled) {
  const __m256i offset = _mm256_sub_epi8(v, first);
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(offset, width), offset), enabled);
}

// The same with the test of a turn 32 bytes at a time, on processors with AVX2: text goes at
// about the speed of a copy. Turns with escapes go through the same 16-byte blocks.
PLUGINS_TARGET("avx2")
BlockProgress EncodeWithWideTests(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd,
                                  uint8_t* out) {
  const EncodeLanes k = MakeEncodeLanes(iStart, iEnd);
  const __m256i first = _mm256_broadcastsi128_si256(k.singleFirst);
  const __m256i width = _mm256_broadcastsi128_si256(k.singleWidth);
  const __m256i enabled = _mm256_broadcastsi128_si256(k.singleEnabled);
  size_t i = 0;
  uint8_t* o = out;
  for (; i + 64 <= count; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i + 32));
    const __m256i allSingle = _mm256_and_si256(SingleLanesWide(a, first, width, enabled),
                                               SingleLanesWide(b, first, width, enabled));
    if (_mm256_movemask_epi8(allSingle) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), b);
      o += 64;
      continue;
    }
    VEILBOX_EACH_BLOCK
    for (int block = 0; block < 4; ++block) {
      const __m128i v = Load(source + i + 16 * block);
      const __m128i lanes = SingleLanes(k, v);
      o = EncodeBlock(k, v, lanes, static_cast<uint32_t>(_mm_movemask_epi8(lanes)), o);
    }
  }
  return EncodeRest(k, source, count, i, out, o);
}

// Which bytes of a run of escape bytes open pairs: the run's first byte and every second one
// after it. Adding each even-placed run start carries through its run and clears it, which tells
// the runs that start on even bytes from those that start on odd ones. Bit k stands for byte k;
// `consumed` marks byte 0 as the second byte of a pair opened before. 32 bits at a time, which
// 32-bit x86 keeps in one register.
inline uint32_t PairOpenings(uint32_t escapes, uint32_t consumed) {
  constexpr uint32_t kEven = 0x55555555u;
  const uint32_t e = escapes & ~consumed;
  const uint32_t starts = e & ~(e << 1);
  const uint32_t evenRuns = e & ~(e + (starts & kEven));  // a carry out of bit 31 is not needed
  const uint32_t oddRuns = e & ~evenRuns;
  return (evenRuns & kEven) | (oddRuns & ~kEven);
}

VEILBOX_SHUFFLES BlockProgress DecodeWithShuffles(const uint8_t* source, size_t count,
                                                  int32_t iStart, int32_t iEnd, uint8_t* out) {
  const __m128i escape = Splat(iStart);
  // A pair's second byte d decodes to d - 2 × iStart + iEnd above 2 × iStart, else d - iStart:
  // d + addBelow, plus aboveDelta where d is above.
  const int64_t above = 2 * int64_t{iStart} + 1;
  const __m128i aboveFrom = Splat(above);
  const __m128i addBelow = Splat(-int64_t{iStart});
  const __m128i aboveDelta = Splat(above <= 255 ? int64_t{iEnd} - int64_t{iStart} : 0);

  // 64 bytes per turn, where text without escapes goes as one test; the pair openings, which
  // depend on the bytes before, are worked out for 32 bytes at a time.
  size_t i = 0;
  uint8_t* o = out;
  uint32_t carry = 0;  // 1: the next byte is the second byte of a pair opened before it
  for (; i + 64 <= count; i += 64) {
    __m128i v[4];
    VEILBOX_EACH_BLOCK
    for (int b = 0; b < 4; ++b) v[b] = Load(source + i + 16 * b);
    const __m128i anyEscape =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v[0], escape), _mm_cmpeq_epi8(v[1], escape)),
                     _mm_or_si128(_mm_cmpeq_epi8(v[2], escape), _mm_cmpeq_epi8(v[3], escape)));
    if ((static_cast<uint32_t>(_mm_movemask_epi8(anyEscape)) | carry) == 0) {
      VEILBOX_EACH_BLOCK
      for (int b = 0; b < 4; ++b) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * b), v[b]);
      o += 64;
      continue;
    }
    VEILBOX_EACH_BLOCK
    for (int half = 0; half < 2; ++half) {
      const __m128i* pair = v + 2 * half;
      const __m128i escapeLanes[2] = {_mm_cmpeq_epi8(pair[0], escape),
                                      _mm_cmpeq_epi8(pair[1], escape)};
      const uint32_t escapes = static_cast<uint32_t>(_mm_movemask_epi8(escapeLanes[0])) |
                               static_cast<uint32_t>(_mm_movemask_epi8(escapeLanes[1])) << 16;
      uint32_t opens;
      __m128i secondLanes[2];
      if ((escapes & (escapes << 1 | carry)) == 0) {
        // No escape follows an escape (nor a pair opened before): each opens a pair whose second
        // byte is the one after it, as most escapes do.
        opens = escapes;
        const __m128i before = _mm_slli_si128(_mm_cvtsi32_si128(-static_cast<int>(carry)), 15);
        secondLanes[0] = _mm_alignr_epi8(escapeLanes[0], before, 15);
        secondLanes[1] = _mm_alignr_epi8(escapeLanes[1], escapeLanes[0], 15);
      } else {
        opens = PairOpenings(escapes, carry);
        const uint32_t seconds = opens << 1 | carry;
        secondLanes[0] = LanesFromBits(seconds & 0xFFFF);
        secondLanes[1] = LanesFromBits(seconds >> 16);
      }
      const uint32_t kept = ~opens;
      carry = opens >> 31;
      VEILBOX_EACH_BLOCK
      for (int b = 0; b < 2; ++b) {
        const __m128i x = pair[b];
        const __m128i shift =
            _mm_add_epi8(addBelow, _mm_and_si128(AtLeast(x, aboveFrom), aboveDelta));
        const __m128i values = _mm_add_epi8(x, _mm_and_si128(secondLanes[b], shift));
        // Every byte but the opening escapes is written, eight at a time.
        const uint32_t low = kept >> (16 * b) & 0xFF, high = kept >> (16 * b + 8) & 0xFF;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                         _mm_shuffle_epi8(values, Table(kShuffles.kept[low])));
        o += kShuffles.keptLength[low];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                         _mm_shuffle_epi8(_mm_srli_si128(values, 8), Table(kShuffles.kept[high])));
        o += kShuffles.keptLength[high];
      }
    }
  }
  return {i, static_cast<size_t>(o - out), carry != 0};
}

}  // namespace

BlockProgress EncodeBlocks(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd,
                           uint8_t* out, bool widest) {
  if (!cpu::ProcessorHasSsse3()) return {};
  if (widest && cpu::ProcessorHasAvx2()) {
    return EncodeWithWideTests(source, count, iStart, iEnd, out);
  }
  return EncodeWithShuffles(source, count, iStart, iEnd, out);
}

BlockProgress DecodeBlocks(const uint8_t* source, size_t count, int32_t iStart, int32_t iEnd,
                           uint8_t* out) {
  if (!cpu::ProcessorHasSsse3()) return {};
  return DecodeWithShuffles(source, count, iStart, iEnd, out);
}

}  // namespace veilbox

#else

namespace veilbox {

BlockProgress EncodeBlocks(const uint8_t*, size_t, int32_t, int32_t, uint8_t*, bool) {
  return {};
}
BlockProgress DecodeBlocks(const uint8_t*, size_t, int32_t, int32_t, uint8_t*) {
  return {};
}

}  // namespace veilbox

#endif
