// BitBlt, GetPixel and SetPixel. A copy is clipped once, picks its row order once, and then
// moves rows: each source row is brought into the destination's layout (used as it is when the
// formats agree) and combined with the destination row in the raster operation's AND/XOR form.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#include "gdi32_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace standin::gdi {
namespace {

// dst = (dst & A) ^ X with A and X each one of 0, ~0, s or ~s: every raster operation that does
// not use a pattern.
struct RopForm {
  bool valid = false;
  bool usesSource = false;
  uint32_t andConst = 0, andSource = 0, xorConst = 0, xorSource = 0;  // 0 or ~0
  enum class Kind { Copy, And, Paint, NotCopy, Other } kind = Kind::Other;
};

RopForm FormOf(DWORD rop) {
  RopForm f;
  const uint32_t code = (rop >> 16) & 0xFF;
  if ((code & 0x0F) != (code >> 4)) return f;  // depends on the pattern
  auto g = [code](int s, int d) { return (code >> ((s << 1) | d)) & 1; };
  const uint32_t x0 = g(0, 0), x1 = g(1, 0), a0 = g(0, 0) ^ g(0, 1), a1 = g(1, 0) ^ g(1, 1);
  f.valid = true;
  f.usesSource = x0 != x1 || a0 != a1;
  f.andConst = a0 ? ~0u : 0;
  f.andSource = (a0 ^ a1) ? ~0u : 0;
  f.xorConst = x0 ? ~0u : 0;
  f.xorSource = (x0 ^ x1) ? ~0u : 0;
  if (code == 0xCC) f.kind = RopForm::Kind::Copy;
  if (code == 0x88) f.kind = RopForm::Kind::And;
  if (code == 0xEE) f.kind = RopForm::Kind::Paint;
  if (code == 0x33) f.kind = RopForm::Kind::NotCopy;
  return f;
}

inline uint32_t Apply(const RopForm& f, uint32_t d, uint32_t s) {
  return (d & (f.andConst ^ (s & f.andSource))) ^ (f.xorConst ^ (s & f.xorSource));
}

// --- combining rows of 8 bits a pixel or more ---------------------------------------------------

// Sixteen bytes as one value; every raster operation is bitwise, so any format of whole bytes can
// be combined a block at a time.
using Block = uint64_t __attribute__((vector_size(16)));

// `op` over the bytes of two rows, 32 at a time. The rows never overlap here (a row copied onto
// itself goes through the scratch row first).
template <class Op>
void Blockwise(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n, const Op& op) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    Block a0, a1, b0, b1;
    std::memcpy(&a0, d + i, 16);
    std::memcpy(&a1, d + i + 16, 16);
    std::memcpy(&b0, s + i, 16);
    std::memcpy(&b1, s + i + 16, 16);
    a0 = op(a0, b0);
    a1 = op(a1, b1);
    std::memcpy(d + i, &a0, 16);
    std::memcpy(d + i + 16, &a1, 16);
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, d + i, 8);
    std::memcpy(&b, s + i, 8);
    a = op(a, b);
    std::memcpy(d + i, &a, 8);
  }
  for (; i < n; ++i) d[i] = static_cast<uint8_t>(op(uint64_t{d[i]}, uint64_t{s[i]}));
}

// The raster operations' forms as functions of (destination, source), for bytes, words and
// blocks alike.
struct CopyOp {
  explicit CopyOp(const RopForm&) {}
  template <class T>
  T operator()(T, T b) const {
    return b;
  }
};
struct AndOp {
  explicit AndOp(const RopForm&) {}
  template <class T>
  T operator()(T a, T b) const {
    return a & b;
  }
};
struct PaintOp {
  explicit PaintOp(const RopForm&) {}
  template <class T>
  T operator()(T a, T b) const {
    return a | b;
  }
};
struct NotCopyOp {
  explicit NotCopyOp(const RopForm&) {}
  template <class T>
  T operator()(T, T b) const {
    return ~b;
  }
};
struct GeneralOp {
  uint64_t ac, as, xc, xs;
  explicit GeneralOp(const RopForm& f)
      : ac(f.andConst ? ~uint64_t{0} : 0),
        as(f.andSource ? ~uint64_t{0} : 0),
        xc(f.xorConst ? ~uint64_t{0} : 0),
        xs(f.xorSource ? ~uint64_t{0} : 0) {}
  template <class T>
  T operator()(T a, T b) const {
    return (a & (ac ^ (b & as))) ^ (xc ^ (b & xs));
  }
};

// A row combined with its source in one of the raster operations' forms; picked once a copy.
using CombineRow = void (*)(const RopForm& f, uint8_t* d, const uint8_t* s, size_t n);

// Up to 128 bytes as a few loads and then the stores, with no call: rows of small sprites and
// tiles are this short, and every load comes before any store, so overlapping rows move as with
// memmove.
inline void SmallMove(uint8_t* d, const uint8_t* s, size_t n) {
  if (n > 64) {
    Block a[4], b[4];
    std::memcpy(a, s, 64);
    std::memcpy(b, s + n - 64, 64);
    std::memcpy(d, a, 64);
    std::memcpy(d + n - 64, b, 64);
  } else if (n >= 16) {
    Block a, b, c, e;
    if (n >= 32) {
      std::memcpy(&a, s, 16);
      std::memcpy(&b, s + 16, 16);
      std::memcpy(&c, s + n - 32, 16);
      std::memcpy(&e, s + n - 16, 16);
      std::memcpy(d, &a, 16);
      std::memcpy(d + 16, &b, 16);
      std::memcpy(d + n - 32, &c, 16);
      std::memcpy(d + n - 16, &e, 16);
    } else {
      std::memcpy(&a, s, 16);
      std::memcpy(&b, s + n - 16, 16);
      std::memcpy(d, &a, 16);
      std::memcpy(d + n - 16, &b, 16);
    }
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0) {
    const uint8_t a = s[0], b = s[n / 2], c = s[n - 1];
    d[0] = a;
    d[n / 2] = b;
    d[n - 1] = c;
  }
}

// A plain copy, in pieces no larger than the C library moves with its plain vector loop: its
// string-move path runs about ten times slower on some processors when the destination sits just
// past the source modulo 4 KiB, as two separately allocated bitmaps can. Overlapping pieces go in
// the order that keeps what is still to be read.
void CopyRow(const RopForm&, uint8_t* d, const uint8_t* s, size_t n) {
  constexpr size_t kPiece = 2048;
  if (n <= 128) {
    SmallMove(d, s, n);
  } else if (n <= kPiece) {
    std::memmove(d, s, n);
  } else if (d <= s || d >= s + n) {
    for (size_t i = 0; i < n; i += kPiece) std::memmove(d + i, s + i, std::min(kPiece, n - i));
  } else {
    for (size_t end = n; end > 0;) {
      const size_t piece = std::min(kPiece, end);
      end -= piece;
      std::memmove(d + end, s + end, piece);
    }
  }
}
template <class Op>
void CombineRowAs(const RopForm& f, uint8_t* d, const uint8_t* s, size_t n) {
  Blockwise(d, s, n, Op(f));
}
// No source: dst = (dst & A) ^ X with constants.
void SourcelessRow(const RopForm& f, uint8_t* d, const uint8_t*, size_t n) {
  const uint8_t a = f.andConst ? 0xFF : 0, x = f.xorConst ? 0xFF : 0;
  if (a == 0) {
    std::memset(d, x, n);
    return;
  }
  if (x == 0) return;  // the destination as it is
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~d[i]);
}

CombineRow CombinerOf(const RopForm& f, bool withSource) {
  if (!withSource) return &SourcelessRow;
  switch (f.kind) {
    case RopForm::Kind::Copy:
      return &CopyRow;
    case RopForm::Kind::And:
      return &CombineRowAs<AndOp>;
    case RopForm::Kind::Paint:
      return &CombineRowAs<PaintOp>;
    case RopForm::Kind::NotCopy:
      return &CombineRowAs<NotCopyOp>;
    case RopForm::Kind::Other:
      break;
  }
  return &CombineRowAs<GeneralOp>;
}

struct Area {
  int x, y, width, height, sx, sy;
};

// --- bringing source rows into the destination's values -----------------------------------------

static_assert(std::endian::native == std::endian::little, "lane masks assume little-endian words");

// For 8 / Bytes pixels of a 1-bit row (leftmost in the high bit), a 64-bit word whose lanes of
// Bytes bytes are all ones where the pixel is 1.
template <int Bytes>
struct LaneMasks {
  static constexpr int kLanes = 8 / Bytes;
  uint64_t mask[1 << kLanes] = {};
  constexpr LaneMasks() {
    const uint64_t lane = (uint64_t{1} << (8 * Bytes)) - 1;
    for (int b = 0; b < (1 << kLanes); ++b)
      for (int k = 0; k < kLanes; ++k)
        if ((b >> (kLanes - 1 - k)) & 1) mask[b] |= lane << (8 * Bytes * k);
  }
};

template <int Bytes>
constexpr LaneMasks<Bytes> kLaneMasks{};

// A value of Bytes bytes in every lane of a word.
template <int Bytes>
uint64_t Repeated(uint32_t v) {
  const uint64_t lane = (uint64_t{1} << (8 * Bytes)) - 1;
  uint64_t word = 0;
  for (int k = 0; k < 8 / Bytes; ++k) word |= (v & lane) << (8 * Bytes * k);
  return word;
}

// The eight pixels of a 1-bit row from pixel x on, as one byte (leftmost in the high bit); bytes
// past `last` are not read.
inline uint32_t MonoByteAt(const uint8_t* p, int g, int shift, int last) {
  if (shift == 0) return p[g];
  const uint32_t next = g + 1 <= last ? p[g + 1] : 0;
  return ((static_cast<uint32_t>(p[g]) << 8 | next) >> (8 - shift)) & 0xFF;
}

// Eight pixels of a 1-bit source as destination values of Bytes bytes each: word w of the
// Bytes words they fill.
template <int Bytes>
struct MonoExpander {
  uint64_t zero, diff;
  MonoExpander(uint32_t v0, uint32_t v1)
      : zero(Repeated<Bytes>(v0)), diff(zero ^ Repeated<Bytes>(v1)) {}
  uint64_t word(uint32_t bits, int w) const {
    constexpr int kLanes = 8 / Bytes;
    const uint32_t lanes = (bits >> (8 - kLanes * (w + 1))) & ((1u << kLanes) - 1);
    return zero ^ (diff & kLaneMasks<Bytes>.mask[lanes]);
  }
};

// Three bytes a pixel do not fill lanes evenly: eight pixels fill three words exactly, and a
// table gives the three words' byte masks for each byte of the source.
struct Mono24Masks {
  uint64_t words[256][3] = {};
  constexpr Mono24Masks() {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k)
        if ((b >> (7 - k)) & 1)
          for (int c = 3 * k; c < 3 * k + 3; ++c)
            words[b][c / 8] |= uint64_t{0xFF} << (8 * (c % 8));
  }
};

constexpr Mono24Masks kMono24Masks{};

template <>
struct MonoExpander<3> {
  uint64_t zero[3], diff[3];
  MonoExpander(uint32_t v0, uint32_t v1) {
    Fill(v0, zero);
    Fill(v1, diff);
    for (int w = 0; w < 3; ++w) diff[w] ^= zero[w];
  }
  // The value's three bytes repeated over 24 bytes: word w starts with byte (8 * w) % 3.
  static void Fill(uint32_t v, uint64_t* words) {
    constexpr uint64_t kEvery3 = 0x0001000001000001;
    const uint64_t b = v & 0xFFFFFF;
    words[0] = b * kEvery3;
    words[1] = ((b >> 16) | (b << 8 & 0xFFFF00)) * kEvery3;
    words[2] = ((b >> 8) | (b << 16 & 0xFF0000)) * kEvery3;
  }
  uint64_t word(uint32_t bits, int w) const {
    return zero[w] ^ (diff[w] & kMono24Masks.words[bits][w]);
  }
};

using Lanes16 = uint16_t __attribute__((vector_size(16)));
using Lanes32 = uint32_t __attribute__((vector_size(16)));

template <class To, class From>
inline To LanesAs(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

// Per block k of sixteen pixels (bits 15 ... 0, leftmost first), the bit each lane stands for.
alignas(16) constexpr uint16_t kLaneBits16[2][8] = {
    {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100},
    {0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001}};
alignas(16) constexpr uint32_t kLaneBits32[4][4] = {{0x8000, 0x4000, 0x2000, 0x1000},
                                                    {0x0800, 0x0400, 0x0200, 0x0100},
                                                    {0x0080, 0x0040, 0x0020, 0x0010},
                                                    {0x0008, 0x0004, 0x0002, 0x0001}};

// Sixteen pixels of a 1-bit source (bits 15 ... 0, leftmost first) as destination values of
// Bytes bytes each: block k of the Bytes blocks they fill. For 1, 2 and 4 bytes a pixel; at one
// byte the block's masks are two words from a table, one for each source byte; at two and four
// each lane tests its own bit, which needs no table and no shift.
template <int Bytes>
struct MonoBlocks {
  Block zero, diff;
  explicit MonoBlocks(const MonoExpander<Bytes>& words)
      : zero{words.zero, words.zero}, diff{words.diff, words.diff} {}
  Block block(uint32_t bits, int k) const {
    Block mask;
    if constexpr (Bytes == 1) {
      mask = Block{kLaneMasks<1>.mask[bits >> 8], kLaneMasks<1>.mask[bits & 0xFF]};
    } else if constexpr (Bytes == 2) {
      Lanes16 lane;
      std::memcpy(&lane, kLaneBits16[k], 16);
      const Lanes16 all = Lanes16{} + static_cast<uint16_t>(bits);
      mask = LanesAs<Block>((all & lane) == lane);
    } else {
      Lanes32 lane;
      std::memcpy(&lane, kLaneBits32[k], 16);
      const Lanes32 all = Lanes32{} + bits;
      mask = LanesAs<Block>((all & lane) == lane);
    }
    return zero ^ (diff & mask);
  }
};

// Whether combining with a source value leaves the destination as it is: AND with all ones (a
// mask's 1 under SRCAND, as the sprite's transparent pixels are) or OR with zero. Pixels of such a
// value are neither read nor written.
template <class Op>
bool KeepsDestination(uint32_t value, int bytes) {
  const uint32_t all = bytes == 4 ? ~0u : (1u << (8 * bytes)) - 1;
  if constexpr (std::is_same_v<Op, AndOp>) return (value & all) == all;
  if constexpr (std::is_same_v<Op, PaintOp>) return (value & all) == 0;
  return false;
}

// A 1-bit source row combined with a destination row of Bytes bytes a pixel, the source expanded
// sixteen or eight pixels at a time and never stored. Into 24 bits (sprite masks on the frame
// path), runs of sixteen or eight pixels whose value keeps the destination are skipped, and with
// Plain (0 stands for all zero bytes and 1 for all one bytes, a mask under its default DC colours)
// the expanded bits are the values themselves.
template <int Bytes, class Op, bool Plain>
void MonoRow(uint8_t* d, const uint8_t* row, int sx, int n, const MonoExpander<Bytes>& expand,
             const Op& op, bool keep0, bool keep1) {
  const uint8_t* p = row + (sx >> 3);
  const int shift = sx & 7, last = (shift + n - 1) >> 3, whole = n / 8;
  int g = 0;
  if constexpr (Bytes != 3) {
    const MonoBlocks<Bytes> blocks(expand);
    for (; g + 2 <= whole; g += 2, d += 16 * Bytes) {
      const uint32_t bits = MonoByteAt(p, g, shift, last) << 8 | MonoByteAt(p, g + 1, shift, last);
#pragma GCC unroll 4
      for (int k = 0; k < Bytes; ++k) {
        Block a;
        std::memcpy(&a, d + 16 * k, 16);
        a = op(a, blocks.block(bits, k));
        std::memcpy(d + 16 * k, &a, 16);
      }
    }
  }
  if constexpr (Bytes == 3) {
    // Sixteen pixels are three blocks: their masks are the two bytes' three words each, and
    // the values repeat every 48 bytes.
    const uint64_t* z = expand.zero;
    const uint64_t* f = expand.diff;
    const Block zero[3] = {{z[0], z[1]}, {z[2], z[0]}, {z[1], z[2]}};
    const Block diff[3] = {{f[0], f[1]}, {f[2], f[0]}, {f[1], f[2]}};
    for (; g + 2 <= whole; g += 2, d += 48) {
      const uint32_t b0 = MonoByteAt(p, g, shift, last), b1 = MonoByteAt(p, g + 1, shift, last);
      if ((b0 | b1) == 0) {
        // All sixteen pixels 0 (a sprite's opaque middle): the values without the table, and for
        // a plain mask known to be zero, so that SRCAND only stores.
        if (keep0) continue;
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
          Block a;
          std::memcpy(&a, d + 16 * k, 16);
          a = op(a, Plain ? Block{} : zero[k]);
          std::memcpy(d + 16 * k, &a, 16);
        }
        continue;
      }
      if ((b0 & b1) == 0xFF && keep1) continue;
      const uint64_t* m0 = kMono24Masks.words[b0];
      const uint64_t* m1 = kMono24Masks.words[b1];
      const Block mask[3] = {{m0[0], m0[1]}, {m0[2], m1[0]}, {m1[1], m1[2]}};
#pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        Block a;
        std::memcpy(&a, d + 16 * k, 16);
        a = op(a, Plain ? mask[k] : zero[k] ^ (diff[k] & mask[k]));
        std::memcpy(d + 16 * k, &a, 16);
      }
    }
  }
  for (; g < whole; ++g, d += 8 * Bytes) {
    const uint32_t bits = MonoByteAt(p, g, shift, last);
    if (Bytes == 3 && ((bits == 0xFF && keep1) || (bits == 0 && keep0))) continue;
#pragma GCC unroll 4
    for (int w = 0; w < Bytes; ++w) {
      uint64_t a;
      std::memcpy(&a, d + 8 * w, 8);
      a = op(a, expand.word(bits, w));
      std::memcpy(d + 8 * w, &a, 8);
    }
  }
  if (const int rest = (n % 8) * Bytes; rest != 0) {
    const uint32_t bits = MonoByteAt(p, whole, shift, last);
    for (int i = 0; i < rest; ++i) {
      const uint64_t s = expand.word(bits, i / 8) >> (8 * (i % 8));
      d[i] = static_cast<uint8_t>(op(uint64_t{d[i]}, s));
    }
  }
}

// Every row of a copy from a 1-bit source into Bytes bytes a pixel.
template <int Bytes, class Op, bool Plain>
void MonoRows(const Op& op, const Area& a, const Bitmap& src, Bitmap& dst, uint32_t v0,
              uint32_t v1) {
  const MonoExpander<Bytes> expand(v0, v1);
  const bool keep0 = KeepsDestination<Op>(v0, Bytes), keep1 = KeepsDestination<Op>(v1, Bytes);
  // Every store may alias the copy's fields: they are read once, before the rows.
  const int sx = a.sx, n = a.width, height = a.height;
  const ptrdiff_t dpitch = dst.pitch, spitch = src.pitch;
  uint8_t* d = dst.row(a.y) + static_cast<size_t>(a.x) * Bytes;
  const uint8_t* s = src.row(a.sy);
  for (int r = 0; r < height; ++r, d += dpitch, s += spitch)
    MonoRow<Bytes, Op, Plain>(d, s, sx, n, expand, op, keep0, keep1);
}

using MonoCombineRows = void (*)(const RopForm& f, const Area& a, const Bitmap& src, Bitmap& dst,
                                 uint32_t v0, uint32_t v1);

template <int Bytes, class Op>
void MonoRowsAs(const RopForm& f, const Area& a, const Bitmap& src, Bitmap& dst, uint32_t v0,
                uint32_t v1) {
  if (Bytes == 3 && (v0 & 0xFFFFFF) == 0 && (v1 & 0xFFFFFF) == 0xFFFFFF)
    MonoRows<Bytes, Op, true>(Op(f), a, src, dst, v0, v1);
  else
    MonoRows<Bytes, Op, false>(Op(f), a, src, dst, v0, v1);
}

// --- rows of 32 bytes at a time, where the processor has AVX2 ---------------------------------

// The baseline is SSE2: functions built for AVX2 are chosen only where the processor has it, and
// each leaves whatever is shorter than its blocks to the narrower rows.
#if defined(__x86_64__) || defined(__i386__)
#define WIDE_VECTORS 1
#define WIDE_TARGET __attribute__((target("avx2")))
const bool kWideVectors = [] {
  __builtin_cpu_init();  // static initialisers may run before the library's own
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
const bool kWideVectors = false;
#endif

#if defined(WIDE_VECTORS)
// The raster operations' forms on 32 bytes.
template <class Op>
WIDE_TARGET inline __m256i CombineWide([[maybe_unused]] const Op& op, __m256i a, __m256i b) {
  if constexpr (std::is_same_v<Op, CopyOp>) {
    return b;
  } else if constexpr (std::is_same_v<Op, AndOp>) {
    return _mm256_and_si256(a, b);
  } else if constexpr (std::is_same_v<Op, PaintOp>) {
    return _mm256_or_si256(a, b);
  } else if constexpr (std::is_same_v<Op, NotCopyOp>) {
    return _mm256_xor_si256(b, _mm256_set1_epi32(-1));
  } else {
    const __m256i ac = _mm256_set1_epi64x(static_cast<long long>(op.ac));
    const __m256i as = _mm256_set1_epi64x(static_cast<long long>(op.as));
    const __m256i xc = _mm256_set1_epi64x(static_cast<long long>(op.xc));
    const __m256i xs = _mm256_set1_epi64x(static_cast<long long>(op.xs));
    return _mm256_xor_si256(_mm256_and_si256(a, _mm256_xor_si256(ac, _mm256_and_si256(b, as))),
                            _mm256_xor_si256(xc, _mm256_and_si256(b, xs)));
  }
}

WIDE_TARGET inline __m256i LoadWide(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
WIDE_TARGET inline void StoreWide(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Thirty-two pixels of a 1-bit row fill 96 bytes of 24 bits, three blocks of 32: for each of
// those bytes, the byte of the pixels' 32-bit word (read big-endian, so byte 3 holds the leftmost
// eight) that holds its pixel, and the pixel's bit in it.
struct Mono24Lanes {
  uint8_t byte[96] = {};
  uint8_t bit[96] = {};
  constexpr Mono24Lanes() {
    for (int c = 0; c < 96; ++c) {
      byte[c] = static_cast<uint8_t>(3 - c / 3 / 8);
      bit[c] = static_cast<uint8_t>(0x80 >> (c / 3 % 8));
    }
  }
};

constexpr Mono24Lanes kMono24Lanes{};

// The 24-bit values of 0 and their difference to those of 1, over 96 bytes.
struct Mono24Values {
  __m256i zero[3], diff[3];
};

// 96 bytes are the expander's three words four times over.
WIDE_TARGET Mono24Values Mono24ValuesOf(const MonoExpander<3>& expand) {
  Mono24Values values;
  for (int k = 0; k < 3; ++k) {
    const uint64_t* z = expand.zero;
    const uint64_t* f = expand.diff;
    const int w = k, x = (k + 1) % 3, y = (k + 2) % 3;
    values.zero[k] = _mm256_setr_epi64x(static_cast<long long>(z[w]), static_cast<long long>(z[x]),
                                        static_cast<long long>(z[y]), static_cast<long long>(z[w]));
    values.diff[k] = _mm256_setr_epi64x(static_cast<long long>(f[w]), static_cast<long long>(f[x]),
                                        static_cast<long long>(f[y]), static_cast<long long>(f[w]));
  }
  return values;
}

// The 1-bit row's 32 pixels from pixel i on (p and shift as MonoRow24Wide has them), one per
// bit, the leftmost in the top bit.
inline uint32_t MonoWordAt(const uint8_t* p, int shift, int i) {
  const int g = i / 8;
  uint32_t bits;
  std::memcpy(&bits, p + g, 4);
  bits = __builtin_bswap32(bits);
  if (shift != 0) bits = bits << shift | uint32_t{p[g + 4]} >> (8 - shift);
  return bits;
}

// The 96 bytes of 24-bit values that 32 pixels of a 1-bit row stand for, in three blocks.
template <bool Plain>
WIDE_TARGET inline __m256i MonoBlock24(uint32_t bits, const Mono24Values& values, int k) {
  const __m256i all = _mm256_set1_epi32(static_cast<int>(bits));
  const __m256i bit = LoadWide(kMono24Lanes.bit + 32 * k);
  const __m256i pixel = _mm256_shuffle_epi8(all, LoadWide(kMono24Lanes.byte + 32 * k));
  const __m256i mask = _mm256_cmpeq_epi8(_mm256_and_si256(pixel, bit), bit);
  return Plain ? mask : _mm256_xor_si256(values.zero[k], _mm256_and_si256(values.diff[k], mask));
}

// MonoRow into 24 bits, 32 pixels a step: the word of their bits in every lane, each destination
// byte's source byte shuffled into place, its bit tested. Runs of 32 pixels whose value keeps
// the destination are skipped; what is left of the row goes to MonoRow.
template <class Op, bool Plain>
WIDE_TARGET void MonoRow24Wide(uint8_t* d, const uint8_t* row, int sx, int n,
                               const MonoExpander<3>& expand, const Mono24Values& values,
                               const Op& op, bool keep0, bool keep1) {
  const uint8_t* p = row + (sx >> 3);
  const int shift = sx & 7;
  int i = 0;
  for (; i + 32 <= n; i += 32, d += 96) {
    // The pixels lie in bytes i / 8 ... i / 8 + 3, and with a bit offset reach into the next.
    const uint32_t bits = MonoWordAt(p, shift, i);
    if ((bits == 0 && keep0) || (bits == ~0u && keep1)) continue;
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
      StoreWide(d + 32 * k,
                CombineWide(op, LoadWide(d + 32 * k), MonoBlock24<Plain>(bits, values, k)));
  }
  if (i < n) MonoRow<3, Op, Plain>(d, row, sx + i, n - i, expand, op, keep0, keep1);
}

template <class Op, bool Plain>
WIDE_TARGET void MonoRows24Wide(const Op& op, const Area& a, const Bitmap& src, Bitmap& dst,
                                uint32_t v0, uint32_t v1) {
  const MonoExpander<3> expand(v0, v1);
  const Mono24Values values = Plain ? Mono24Values{} : Mono24ValuesOf(expand);
  const bool keep0 = KeepsDestination<Op>(v0, 3), keep1 = KeepsDestination<Op>(v1, 3);
  // Every store may alias the copy's fields: they are read once, before the rows.
  const int sx = a.sx, n = a.width, height = a.height;
  const ptrdiff_t dpitch = dst.pitch, spitch = src.pitch;
  uint8_t* d = dst.row(a.y) + static_cast<size_t>(a.x) * 3;
  const uint8_t* s = src.row(a.sy);
  for (int r = 0; r < height; ++r, d += dpitch, s += spitch)
    MonoRow24Wide<Op, Plain>(d, s, sx, n, expand, values, op, keep0, keep1);
}

template <class Op>
void MonoRows24WideAs(const RopForm& f, const Area& a, const Bitmap& src, Bitmap& dst, uint32_t v0,
                      uint32_t v1) {
  if ((v0 & 0xFFFFFF) == 0 && (v1 & 0xFFFFFF) == 0xFFFFFF)
    MonoRows24Wide<Op, true>(Op(f), a, src, dst, v0, v1);
  else
    MonoRows24Wide<Op, false>(Op(f), a, src, dst, v0, v1);
}

MonoCombineRows MonoCombiner24Wide(const RopForm& f) {
  switch (f.kind) {
    case RopForm::Kind::Copy:
      return &MonoRows24WideAs<CopyOp>;
    case RopForm::Kind::And:
      return &MonoRows24WideAs<AndOp>;
    case RopForm::Kind::Paint:
      return &MonoRows24WideAs<PaintOp>;
    case RopForm::Kind::NotCopy:
      return &MonoRows24WideAs<NotCopyOp>;
    case RopForm::Kind::Other:
      break;
  }
  return &MonoRows24WideAs<GeneralOp>;
}
#endif

template <int Bytes>
MonoCombineRows MonoCombinerAs(const RopForm& f) {
  switch (f.kind) {
    case RopForm::Kind::Copy:
      return &MonoRowsAs<Bytes, CopyOp>;
    case RopForm::Kind::And:
      return &MonoRowsAs<Bytes, AndOp>;
    case RopForm::Kind::Paint:
      return &MonoRowsAs<Bytes, PaintOp>;
    case RopForm::Kind::NotCopy:
      return &MonoRowsAs<Bytes, NotCopyOp>;
    case RopForm::Kind::Other:
      break;
  }
  return &MonoRowsAs<Bytes, GeneralOp>;
}

MonoCombineRows MonoCombinerOf(const RopForm& f, int bytes) {
  switch (bytes) {
    case 1:
      return MonoCombinerAs<1>(f);
    case 2:
      return MonoCombinerAs<2>(f);
    case 3:
#if defined(WIDE_VECTORS)
      if (kWideVectors) return MonoCombiner24Wide(f);
#endif
      return MonoCombinerAs<3>(f);
    default:
      return MonoCombinerAs<4>(f);
  }
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));

#if defined(__clang__)
// clang has no GCC-style shuffle with a mask vector; these give its results, byte by byte (the
// fuzz build is the one built with clang).
inline Bytes16 ShuffleBytes(Bytes16 a, Bytes16 mask) {
  Bytes16 out;
  for (int i = 0; i < 16; ++i) out[i] = a[mask[i] & 15];
  return out;
}
inline Bytes16 ShuffleBytes(Bytes16 a, Bytes16 b, Bytes16 mask) {
  Bytes16 out;
  for (int i = 0; i < 16; ++i) {
    const int k = mask[i] & 31;
    out[i] = k < 16 ? a[k] : b[k - 16];
  }
  return out;
}
#define __builtin_shuffle ShuffleBytes
#endif

// Byte shuffles compile to one instruction with SSSE3, which the x86-64 baseline lacks: the rows
// that use them are built for it and chosen only where the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#define SHUFFLE_TARGET __attribute__((target("ssse3")))
const bool kByteShuffles = [] {
  __builtin_cpu_init();  // static initialisers may run before the library's own
  return __builtin_cpu_supports("ssse3") != 0;
}();
#else
#define SHUFFLE_TARGET
const bool kByteShuffles = false;
#endif

// A 24 <-> 32-bit copy converted and combined in one pass straight into the destination row, with
// no row in between; `s` is the first source pixel. The rows belong to different bitmaps (the
// formats differ), so they never overlap. Whole blocks of sixteen pixels go through byte shuffles;
// the rest pixel by pixel. Only ever chosen where the processor has the shuffles.
using FusedRows = void (*)(const RopForm& f, const Area& a, const Bitmap& src, Bitmap& dst);

template <class Op>
SHUFFLE_TARGET void Rgb24To32As(const RopForm& f, uint8_t* d, const uint8_t* s, int n) {
  const Op op(f);
  const Bytes16 zero = {};
  // Four pixels from the twelve bytes at the start of a block, and from the last twelve of one.
  const Bytes16 front = {0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16};
  const Bytes16 back = {4, 5, 6, 16, 7, 8, 9, 16, 10, 11, 12, 16, 13, 14, 15, 16};
  int k = 0;
  for (; k + 16 <= n; k += 16, s += 48, d += 64) {
    Bytes16 v[4];
    std::memcpy(&v[0], s, 16);
    std::memcpy(&v[1], s + 12, 16);
    std::memcpy(&v[2], s + 24, 16);
    std::memcpy(&v[3], s + 32, 16);  // ends exactly at the sixteenth pixel
    v[0] = __builtin_shuffle(v[0], zero, front);
    v[1] = __builtin_shuffle(v[1], zero, front);
    v[2] = __builtin_shuffle(v[2], zero, front);
    v[3] = __builtin_shuffle(v[3], zero, back);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      Block a;
      std::memcpy(&a, d + 16 * j, 16);
      a = op(a, reinterpret_cast<Block>(v[j]));
      std::memcpy(d + 16 * j, &a, 16);
    }
  }
  // The unused byte of a 32-bit pixel comes from the source as 0.
  for (; k < n; ++k, s += 3, d += 4) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(op(uint64_t{d[c]}, uint64_t{s[c]}));
    d[3] = static_cast<uint8_t>(op(uint64_t{d[3]}, uint64_t{0}));
  }
}

template <class Op>
SHUFFLE_TARGET void Rgb32To24As(const RopForm& f, uint8_t* d, const uint8_t* s, int n) {
  const Op op(f);
  // Sixteen pixels' colour bytes, from pairs of adjacent source blocks (indices 16 and up pick
  // from the second of the pair), fill three destination blocks.
  const Bytes16 pick0 = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20};
  const Bytes16 pick1 = {5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25};
  const Bytes16 pick2 = {10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30};
  int k = 0;
  for (; k + 16 <= n; k += 16, s += 64, d += 48) {
    Bytes16 v[4];
    std::memcpy(&v[0], s, 16);
    std::memcpy(&v[1], s + 16, 16);
    std::memcpy(&v[2], s + 32, 16);
    std::memcpy(&v[3], s + 48, 16);
    const Bytes16 out[3] = {__builtin_shuffle(v[0], v[1], pick0),
                            __builtin_shuffle(v[1], v[2], pick1),
                            __builtin_shuffle(v[2], v[3], pick2)};
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      Block a;
      std::memcpy(&a, d + 16 * j, 16);
      a = op(a, reinterpret_cast<Block>(out[j]));
      std::memcpy(d + 16 * j, &a, 16);
    }
  }
  for (; k < n; ++k, s += 4, d += 3)
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(op(uint64_t{d[c]}, uint64_t{s[c]}));
}

#if defined(WIDE_VECTORS)
// The same 32 pixels a step where the processor has AVX2, the rest left to the rows above. Into
// 32 bits each lane of four pixels is twelve source bytes in a row, loaded on their own; into 24
// bits each lane packs its four pixels into twelve bytes, and the lanes' twelve-byte pieces are
// then moved together across the blocks.
template <class Op>
WIDE_TARGET void Rgb24To32Wide(const RopForm& f, uint8_t* d, const uint8_t* s, int n) {
  const Op op(f);
  const __m256i front = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
                                         2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // The last lane's twelve bytes are the last of sixteen loaded, which end with the 32nd pixel.
  const __m256i back = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5,
                                        6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  int k = 0;
  for (; k + 32 <= n; k += 32, s += 96, d += 128) {
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24 * j));
      const __m128i high =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (j < 3 ? 24 * j + 12 : 80)));
      const __m256i pixels = _mm256_shuffle_epi8(
          _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), j < 3 ? front : back);
      StoreWide(d + 32 * j, CombineWide(op, LoadWide(d + 32 * j), pixels));
    }
  }
  if (k < n) Rgb24To32As<Op>(f, d, s, n - k);
}

// 32 pixels of 32 bits packed into 96 bytes of 24 bits, three blocks.
struct Packed24 {
  __m256i block[3];
};
WIDE_TARGET inline Packed24 Pack24(const uint8_t* s) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // A block's six packed words are its words 0, 1, 2, 4, 5 and 6; the four blocks' 24 words fill
  // three destination blocks, and each source block's are moved to where they go there.
  const __m256i to0 = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
  const __m256i to1 = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 1);
  const __m256i to2 = _mm256_setr_epi32(5, 6, 0, 0, 0, 1, 2, 4);
  const __m256i to3 = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);
  const __m256i v0 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(LoadWide(s), pick), to0);
  const __m256i v1 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(LoadWide(s + 32), pick), to1);
  const __m256i v2 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(LoadWide(s + 64), pick), to2);
  const __m256i v3 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(LoadWide(s + 96), pick), to3);
  return {{_mm256_blend_epi32(v0, v1, 0xC0), _mm256_blend_epi32(v1, v2, 0xF0),
           _mm256_blend_epi32(v3, v2, 0x03)}};
}

template <class Op>
WIDE_TARGET void Rgb32To24Wide(const RopForm& f, uint8_t* d, const uint8_t* s, int n) {
  const Op op(f);
  int k = 0;
  for (; k + 32 <= n; k += 32, s += 128, d += 96) {
    const Packed24 out = Pack24(s);
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j)
      StoreWide(d + 32 * j, CombineWide(op, LoadWide(d + 32 * j), out.block[j]));
  }
  if (k < n) Rgb32To24As<Op>(f, d, s, n - k);
}

template <class Op, bool Into32>
WIDE_TARGET void FusedRowsWide(const RopForm& f, const Area& a, const Bitmap& src, Bitmap& dst) {
  constexpr size_t kFrom = Into32 ? 3 : 4, kTo = Into32 ? 4 : 3;
  // Every store may alias the copy's fields: they are read once, before the rows.
  const RopForm form = f;
  const int n = a.width, height = a.height;
  const ptrdiff_t dpitch = dst.pitch, spitch = src.pitch;
  uint8_t* d = dst.row(a.y) + static_cast<size_t>(a.x) * kTo;
  const uint8_t* s = src.row(a.sy) + static_cast<size_t>(a.sx) * kFrom;
  for (int r = 0; r < height; ++r, d += dpitch, s += spitch) {
    if constexpr (Into32)
      Rgb24To32Wide<Op>(form, d, s, n);
    else
      Rgb32To24Wide<Op>(form, d, s, n);
  }
}

// A held SRCAND of a 1-bit mask into 24 bits and the SRCPAINT of 32-bit colours over the same
// area, in one pass: each destination block is (block AND mask) OR colours, as the two copies
// one after the other leave it. Whatever is shorter than a block at a row's end goes through the
// two copies' own rows, the mask's first.
template <bool Plain>
WIDE_TARGET void MaskThenPaintRows24Wide(const RopForm& andForm, const RopForm& paintForm,
                                         const Area& maskArea, const Bitmap& mask, const Area& a,
                                         const Bitmap& src, Bitmap& dst, uint32_t v0, uint32_t v1) {
  const MonoExpander<3> expand(v0, v1);
  const Mono24Values values = Plain ? Mono24Values{} : Mono24ValuesOf(expand);
  const AndOp andOp(andForm);
  const bool keep0 = KeepsDestination<AndOp>(v0, 3), keep1 = KeepsDestination<AndOp>(v1, 3);
  // Every store may alias the copies' fields: they are read once, before the rows.
  const RopForm paint = paintForm;
  const int msx = maskArea.sx, n = a.width, height = a.height;
  const ptrdiff_t dpitch = dst.pitch, spitch = src.pitch, mpitch = mask.pitch;
  uint8_t* drow = dst.row(a.y) + static_cast<size_t>(a.x) * 3;
  const uint8_t* srow = src.row(a.sy) + static_cast<size_t>(a.sx) * 4;
  const uint8_t* mrow = mask.row(maskArea.sy);
  for (int r = 0; r < height; ++r, drow += dpitch, srow += spitch, mrow += mpitch) {
    const uint8_t* p = mrow + (msx >> 3);
    const int shift = msx & 7;
    uint8_t* d = drow;
    const uint8_t* s = srow;
    int i = 0;
    for (; i + 32 <= n; i += 32, d += 96, s += 128) {
      const uint32_t bits = MonoWordAt(p, shift, i);
      const Packed24 colours = Pack24(s);
#pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        const __m256i kept =
            _mm256_and_si256(LoadWide(d + 32 * k), MonoBlock24<Plain>(bits, values, k));
        StoreWide(d + 32 * k, _mm256_or_si256(kept, colours.block[k]));
      }
    }
    if (i < n) {
      MonoRow<3, AndOp, Plain>(d, mrow, msx + i, n - i, expand, andOp, keep0, keep1);
      Rgb32To24As<PaintOp>(paint, d, s, n - i);
    }
  }
}
#endif

// Every row of such a copy, in one call.
template <class Op, bool Into32>
SHUFFLE_TARGET void FusedRowsAs(const RopForm& f, const Area& a, const Bitmap& src, Bitmap& dst) {
  constexpr size_t kFrom = Into32 ? 3 : 4, kTo = Into32 ? 4 : 3;
  // Every store may alias the copy's fields: they are read once, before the rows.
  const RopForm form = f;
  const int n = a.width, height = a.height;
  const ptrdiff_t dpitch = dst.pitch, spitch = src.pitch;
  uint8_t* d = dst.row(a.y) + static_cast<size_t>(a.x) * kTo;
  const uint8_t* s = src.row(a.sy) + static_cast<size_t>(a.sx) * kFrom;
  for (int r = 0; r < height; ++r, d += dpitch, s += spitch) {
    if constexpr (Into32)
      Rgb24To32As<Op>(form, d, s, n);
    else
      Rgb32To24As<Op>(form, d, s, n);
  }
}

template <class Op>
FusedRows FusedRowsAs(bool into32) {
#if defined(WIDE_VECTORS)
  if (kWideVectors) return into32 ? &FusedRowsWide<Op, true> : &FusedRowsWide<Op, false>;
#endif
  return into32 ? &FusedRowsAs<Op, true> : &FusedRowsAs<Op, false>;
}

FusedRows FusedRowsOf(const RopForm& f, const Bitmap& src, const Bitmap& dst) {
  if (!kByteShuffles) return nullptr;
  const bool into32 = src.format == &kRgb24Format && dst.format == &kRgb32Format;
  if (!into32 && !(src.format == &kRgb32Format && dst.format == &kRgb24Format)) return nullptr;
  switch (f.kind) {
    case RopForm::Kind::Copy:
      return FusedRowsAs<CopyOp>(into32);
    case RopForm::Kind::And:
      return FusedRowsAs<AndOp>(into32);
    case RopForm::Kind::Paint:
      return FusedRowsAs<PaintOp>(into32);
    case RopForm::Kind::NotCopy:
      return FusedRowsAs<NotCopyOp>(into32);
    case RopForm::Kind::Other:
      break;
  }
  return FusedRowsAs<GeneralOp>(into32);
}

// How source values become destination values, decided once per copy: a per-value mapping for
// destinations of less than a byte a pixel, and a row function for the others.
class Converter {
 public:
  // Writes `n` destination values, from source pixel sx on, to `out`; may write up to
  // kRowSlack bytes beyond them.
  using RowFunction = void (*)(const Converter& c, const uint8_t* srow, int sx, int n,
                               uint8_t* out);
  static constexpr size_t kRowSlack = 64;

  Converter(const Bitmap& src, const DeviceContext& srcDc, const Bitmap& dst,
            const DeviceContext& dstDc)
      : src_(src), dst_(dst) {
    const int bytes = dst.format->bitsPerPixel / 8;
    if (dst.format == &kMonoFormat) {
      if (src.format == &kMonoFormat) {
        raw_ = true;
        map_ = &Converter::Same;
      } else {
        // Colour to monochrome: 1 exactly where the stored value equals the source DC's
        // background colour as the source format stores it (unused bits included).
        key_ = StoredValueOf(src, srcDc.background);
        map_ = &Converter::ToMono;
      }
    } else if (src.format == &kMonoFormat) {
      // Monochrome to colour: 0 takes the destination DC's text colour, 1 its background.
      tableSize_ = 2;
      table_[0] = StoredValueOf(dst, dstDc.text);
      table_[1] = StoredValueOf(dst, dstDc.background);
      map_ = &Converter::Table;
      monoSource_ = true;
    } else if (src.layout == dst.layout) {
      raw_ = true;
      map_ = &Converter::Same;
    } else if (src.format->palette) {
      // Through each entry's colour; into a colour table by the plain nearest entry.
      tableSize_ = static_cast<uint32_t>(src.paletteSize);
      for (int i = 0; i < src.paletteSize; ++i)
        table_[i] = dst.format->fromRgb(dst, src.palette[i]);
      map_ = &Converter::Table;
      if (src.format == &kPalette8Format && tableSize_ == 256)
        row_ = bytes == 1   ? &IndexRow<1>
               : bytes == 2 ? &IndexRow<2>
               : bytes == 3 ? &IndexRow<3>
                            : &IndexRow<4>;
    } else if (dst.format->palette && dst.format->bitsPerPixel >= 4) {
      quantised_ = QuantisedLookup(dst);
      map_ = &Converter::Quantised;
    } else {
      map_ = &Converter::Colour;
      // 24 and 32 bits hold the same channels: a copy between them only moves bytes.
      if (src.format == &kRgb24Format && dst.format == &kRgb32Format)
        row_ = kByteShuffles ? &Rgb24To32Shuffled : &Rgb24To32Row;
      if (src.format == &kRgb32Format && dst.format == &kRgb24Format)
        row_ = kByteShuffles ? &Rgb32To24Shuffled : &Rgb32To24Row;
    }
  }

  bool raw() const { return raw_; }
  // A 1-bit source into a colour destination: tableValue(0) for 0, tableValue(1) for 1.
  bool monoSource() const { return monoSource_; }
  uint32_t tableValue(int i) const { return table_[i]; }
  uint32_t operator()(uint32_t s) const { return (this->*map_)(s); }
  void row(const uint8_t* srow, int sx, int n, uint8_t* out) const {
    row_(*this, srow, sx, n, out);
  }

 private:
  uint32_t Same(uint32_t s) const { return s; }
  uint32_t ToMono(uint32_t s) const { return s == key_ ? 1 : 0; }
  uint32_t Table(uint32_t s) const { return s < tableSize_ ? table_[s] : 0; }
  uint32_t Quantised(uint32_t s) const {
    const Rgb c = src_.format->toRgb(src_, s);
    return quantised_[((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F)];
  }
  uint32_t Colour(uint32_t s) const {
    return dst_.format->fromRgb(dst_, src_.format->toRgb(src_, s));
  }

  // An 8-bit colour-table source through its table of destination values.
  template <int Bytes>
  static void IndexRow(const Converter& c, const uint8_t* srow, int sx, int n, uint8_t* out) {
    const uint8_t* s = srow + sx;
    for (int k = 0; k < n; ++k) std::memcpy(out + k * Bytes, &c.table_[s[k]], Bytes);
  }
  // Blue, green, red in both; the unused byte of a 32-bit pixel reads as 0 and is written as 0.
  // Four pixels at a time: twelve bytes one way, sixteen the other.
  static void Rgb24To32Row(const Converter&, const uint8_t* srow, int sx, int n, uint8_t* out) {
    const uint8_t* s = srow + 3 * sx;
    int k = 0;
    for (; k + 4 <= n; k += 4, s += 12, out += 16) {
      uint64_t a;
      uint32_t b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + 8, 4);
      const uint64_t first = (a & 0xFFFFFF) | ((a << 8) & 0x00FFFFFF00000000);
      const uint64_t second = (a >> 48) | (uint64_t{b & 0xFF} << 16) | (uint64_t{b >> 8} << 32);
      std::memcpy(out, &first, 8);
      std::memcpy(out + 8, &second, 8);
    }
    for (; k < n; ++k, s += 3, out += 4) {
      out[0] = s[0];
      out[1] = s[1];
      out[2] = s[2];
      out[3] = 0;
    }
  }
  static void Rgb32To24Row(const Converter&, const uint8_t* srow, int sx, int n, uint8_t* out) {
    const uint8_t* s = srow + 4 * sx;
    int k = 0;
    for (; k + 4 <= n; k += 4, s += 16, out += 12) {
      uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + 8, 8);
      const uint64_t first = (a & 0xFFFFFF) | ((a >> 8) & 0xFFFFFF000000) | (b << 48);
      const auto second = static_cast<uint32_t>(((b >> 16) & 0xFF) | ((b >> 24) & 0xFFFFFF00));
      std::memcpy(out, &first, 8);
      std::memcpy(out + 8, &second, 4);
    }
    for (; k < n; ++k, s += 4, out += 3) {
      out[0] = s[0];
      out[1] = s[1];
      out[2] = s[2];
    }
  }
  // The same with one byte shuffle per four pixels, where the processor has one (SSSE3); the
  // shuffled rows are what the scalar ones give. Sixteen bytes are read only where they lie
  // within the row, and the last store may write four bytes past the values, within kRowSlack.
  SHUFFLE_TARGET static void Rgb24To32Shuffled(const Converter& c, const uint8_t* srow, int sx,
                                               int n, uint8_t* out) {
    const uint8_t* s = srow + 3 * sx;
    const Bytes16 zero = {};
    const Bytes16 pick = {0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16};
    int k = 0;
    for (; k + 6 <= n; k += 4, s += 12, out += 16) {
      Bytes16 v;
      std::memcpy(&v, s, 16);
      v = __builtin_shuffle(v, zero, pick);
      std::memcpy(out, &v, 16);
    }
    Rgb24To32Row(c, s, 0, n - k, out);
  }
  SHUFFLE_TARGET static void Rgb32To24Shuffled(const Converter& c, const uint8_t* srow, int sx,
                                               int n, uint8_t* out) {
    const uint8_t* s = srow + 4 * sx;
    const Bytes16 pick = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4, s += 16, out += 12) {
      Bytes16 v;
      std::memcpy(&v, s, 16);
      v = __builtin_shuffle(v, pick);
      std::memcpy(out, &v, 16);
    }
    Rgb32To24Row(c, s, 0, n - k, out);
  }
  static void AnyRow(const Converter& c, const uint8_t* srow, int sx, int n, uint8_t* out) {
    const auto get = c.src_.format->get;
    const auto put = c.dst_.format->put;
    for (int k = 0; k < n; ++k) put(out, k, c(get(srow, sx + k)));
  }

  const Bitmap& src_;
  const Bitmap& dst_;
  bool raw_ = false;
  bool monoSource_ = false;
  uint32_t (Converter::*map_)(uint32_t) const = &Converter::Colour;
  RowFunction row_ = &AnyRow;
  uint32_t key_ = 0;
  uint32_t table_[256];  // the first tableSize_ entries are filled
  uint32_t tableSize_ = 0;
  const uint8_t* quantised_ = nullptr;
};

// The three-way intersection that Win32 copies: destination rectangle, destination bitmap, and
// the source rectangle clipped to the source bitmap, always as a plain translation.
[[gnu::always_inline]] inline bool Clip(int x, int y, int w, int h, int sx, int sy,
                                        const Bitmap& dst, const Bitmap* src, Area* out) {
  int64_t dx0 = x, dy0 = y, sx0 = sx, sy0 = sy, width = w, height = h;
  // Measured: a negative size covers the pixels ending at (x, y), with no mirroring.
  if (width < 0) {
    dx0 += width + 1;
    sx0 += width + 1;
    width = -width;
  }
  if (height < 0) {
    dy0 += height + 1;
    sy0 += height + 1;
    height = -height;
  }
  int64_t dx1 = dx0 + width, dy1 = dy0 + height;
  const int64_t offX = sx0 - dx0, offY = sy0 - dy0;
  dx0 = std::max<int64_t>(dx0, 0);
  dy0 = std::max<int64_t>(dy0, 0);
  dx1 = std::min<int64_t>(dx1, dst.width);
  dy1 = std::min<int64_t>(dy1, dst.height);
  if (src != nullptr) {
    dx0 = std::max<int64_t>(dx0, -offX);
    dy0 = std::max<int64_t>(dy0, -offY);
    dx1 = std::min<int64_t>(dx1, src->width - offX);
    dy1 = std::min<int64_t>(dy1, src->height - offY);
  }
  if (dx0 >= dx1 || dy0 >= dy1) return false;
  *out = {static_cast<int>(dx0),       static_cast<int>(dy0),        static_cast<int>(dx1 - dx0),
          static_cast<int>(dy1 - dy0), static_cast<int>(dx0 + offX), static_cast<int>(dy0 + offY)};
  return true;
}

// A buffer of at least `size` elements, grown only when a larger row than any before comes.
template <class T>
T* Reserved(std::vector<T>& buffer, size_t size) {
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// Formats of whole bytes: each source row is brought into the destination's values (or used as
// it is) and combined with the destination row by one row function picked for the copy.
void CopyByteRows(Objects& objects, const RopForm& rop, const Area& a, const Bitmap* src,
                  const Converter* convert, Bitmap& dst) {
  const int bytes = dst.format->bitsPerPixel / 8;
  const size_t rowBytes = static_cast<size_t>(a.width) * bytes;
  const CombineRow combine = CombinerOf(rop, src != nullptr);
  // Rows overlap only within one bitmap; then a downward move runs from the bottom up, and the
  // same row of the same bitmap goes through the scratch row unless a plain copy reads it.
  const bool upward = src == &dst && a.y > a.sy;
  const bool raw = src != nullptr && convert->raw();
  const bool staged = raw && src == &dst && a.y == a.sy && rop.kind != RopForm::Kind::Copy;
  // Whole rows that follow one another alike in both bitmaps are one run of bytes. Within one
  // bitmap only a plain copy may run them together: memmove then moves the bytes as the row
  // order would.
  const bool mergeable = static_cast<size_t>(dst.pitch < 0 ? -dst.pitch : dst.pitch) == rowBytes &&
                         (src == nullptr || (raw && src->pitch == dst.pitch &&
                                             (src != &dst || rop.kind == RopForm::Kind::Copy)));
  if (mergeable && a.height > 1) {
    const int first = dst.pitch > 0 ? 0 : a.height - 1;
    combine(rop, dst.row(a.y + first), src ? src->row(a.sy + first) : nullptr,
            rowBytes * static_cast<size_t>(a.height));
    return;
  }
  if (src != nullptr && convert->monoSource()) {
    MonoCombinerOf(rop, bytes)(rop, a, *src, dst, convert->tableValue(0), convert->tableValue(1));
    return;
  }
  const size_t dx = static_cast<size_t>(a.x) * bytes, sx = static_cast<size_t>(a.sx) * bytes;
  // Rows moved as they are, the commonest copy of all: no call per row.
  if (raw && rop.kind == RopForm::Kind::Copy) {
    for (int i = 0; i < a.height; ++i) {
      const int r = upward ? a.height - 1 - i : i;
      CopyRow(rop, dst.row(a.y + r) + dx, src->row(a.sy + r) + sx, rowBytes);
    }
    return;
  }
  if (src != nullptr && !raw) {
    if (const FusedRows fused = FusedRowsOf(rop, *src, dst)) {
      fused(rop, a, *src, dst);
      return;
    }
  }
  // The first row in copy order and the step from one row to the next, in both bitmaps.
  const int first = upward ? a.height - 1 : 0;
  uint8_t* const d = dst.row(a.y + first) + dx;
  const ptrdiff_t dstep = upward ? -dst.pitch : dst.pitch;
  if (src == nullptr) {
    for (int i = 0; i < a.height; ++i) combine(rop, d + i * dstep, nullptr, rowBytes);
    return;
  }
  const uint8_t* const s = src->row(a.sy + first);
  const ptrdiff_t sstep = upward ? -src->pitch : src->pitch;
  if (raw && !staged) {
    // Rows combined as they are (a sprite's colours painted over its cleared shape).
    for (int i = 0; i < a.height; ++i) combine(rop, d + i * dstep, s + i * sstep + sx, rowBytes);
    return;
  }
  uint8_t* scratch = Reserved(objects.scratch, rowBytes + Converter::kRowSlack);
  for (int i = 0; i < a.height; ++i) {
    if (raw)
      std::memcpy(scratch, s + i * sstep + sx, rowBytes);
    else
      convert->row(s + i * sstep, a.sx, a.width, scratch);
    combine(rop, d + i * dstep, scratch, rowBytes);
  }
}

// Formats of less than a byte a pixel: value by value.
void CopyPackedRows(Objects& objects, const RopForm& rop, const Area& a, const Bitmap* src,
                    const Converter* convert, Bitmap& dst) {
  const PixelFormat& df = *dst.format;
  const bool upward = src == &dst && a.y > a.sy;
  uint32_t* values = Reserved(objects.values, static_cast<size_t>(a.width));
  const auto get = src ? src->format->get : nullptr;
  for (int i = 0; i < a.height; ++i) {
    const int r = upward ? a.height - 1 - i : i;
    uint8_t* drow = dst.row(a.y + r);
    if (src != nullptr) {
      const uint8_t* srow = src->row(a.sy + r);
      for (int k = 0; k < a.width; ++k) values[k] = (*convert)(get(srow, a.sx + k));
    } else {
      std::fill(values, values + a.width, 0u);
    }
    for (int k = 0; k < a.width; ++k) {
      const uint32_t d = df.get(drow, a.x + k);
      df.put(drow, a.x + k, Apply(rop, d, values[k]) & df.rawMask);
    }
  }
}

void CopyRows(Objects& objects, const RopForm& rop, const Area& a, const Bitmap* src,
              const Converter* convert, Bitmap& dst) {
  if (dst.format->bitsPerPixel >= 8)
    CopyByteRows(objects, rop, a, src, convert, dst);
  else
    CopyPackedRows(objects, rop, a, src, convert, dst);
}

// The form of every raster operation code, worked out once when the library is loaded.
struct FormTable {
  RopForm forms[256];
  FormTable() {
    for (uint32_t code = 0; code < 256; ++code) forms[code] = FormOf(code << 16);
  }
};
const FormTable kFormTable;

// The copy of a clipped area, out of line so that the calls that move no pixels set up no
// conversion.
[[gnu::noinline]] void CopyArea(const RopForm& form, const Area& area, Bitmap* src,
                                const DeviceContext* srcDc, Bitmap& dst,
                                const DeviceContext& dstDc) {
  if (src != nullptr) {
    const Converter convert(*src, *srcDc, dst, dstDc);
    CopyRows(TheObjects(), form, area, src, &convert, dst);
  } else {
    CopyRows(TheObjects(), form, area, nullptr, nullptr, dst);
  }
}

// A copy that waits (gdi32_internal.h), of one of two kinds. A mask's SRCAND into a 24-bit
// bitmap, which the SRCPAINT of a sprite's colours over the same area joins: the two then pass
// over the rows once. A plain copy into a window, which the copy of the area just right of it
// lengthens: a row of cells then goes as one copy of long rows, which the processor streams
// through faster than short ones.
struct HeldCopy {
  enum class Kind : uint8_t { Mask, Cells } kind;
  const RopForm* form;
  const Bitmap* source;
  Area area;
  DeviceContext sourceDc, destinationDc;  // as they were when the copy was asked for
  uint32_t v0, v1;  // a mask: the values that its 0 and 1 stand for in the destination
};
HeldCopy gHeld;

// Copies wait only while one thread draws, so that no other can look at the pixels meanwhile.
inline bool MayHold() {
  return __libc_single_threaded != 0;
}

// A mask's SRCAND into a 24-bit bitmap that no window shows, where the wide rows are there to
// carry it out together with the colours' copy.
inline bool HoldsAsMask(const RopForm& form, const Bitmap* src, const Bitmap& dst, const Slot& to) {
#if defined(WIDE_VECTORS)
  return form.kind == RopForm::Kind::And && src != nullptr && src->format == &kMonoFormat &&
         dst.format == &kRgb24Format && !to.watched && kWideVectors;
#else
  (void)form, (void)src, (void)dst, (void)to;
  return false;
#endif
}

// A plain copy from another bitmap into a window.
inline bool HoldsAsCells(const RopForm& form, const Bitmap* src, const Bitmap& dst,
                         const Slot& to) {
  return form.kind == RopForm::Kind::Copy && src != nullptr && src != &dst && to.watched;
}

inline bool SameColours(const DeviceContext& a, const DeviceContext& b) {
  return a.background == b.background && a.text == b.text;
}

// Whether a clipped copy joins the held one: the SRCPAINT of 32-bit colours over exactly the
// held mask's area, or a plain copy between the same two bitmaps, with the same colours, of the
// area just right of the held cells, on the same rows of both.
inline bool JoinsHeld(const RopForm& form, const Area& area, const Bitmap* src, const Bitmap& dst,
                      const DeviceContext* srcDc, const DeviceContext& dstDc) {
  const HeldCopy& h = gHeld;
  if (&dst != gHeldDestination || src == nullptr) return false;
  if (h.kind == HeldCopy::Kind::Mask)
    return form.kind == RopForm::Kind::Paint && src->format == &kRgb32Format &&
           area.x == h.area.x && area.y == h.area.y && area.width == h.area.width &&
           area.height == h.area.height;
  return form.kind == RopForm::Kind::Copy && src == h.source && area.y == h.area.y &&
         area.height == h.area.height && area.sy == h.area.sy &&
         area.x == h.area.x + h.area.width && area.sx == h.area.sx + h.area.width &&
         SameColours(*srcDc, h.sourceDc) && SameColours(dstDc, h.destinationDc);
}

[[gnu::noinline]] void Hold(HeldCopy::Kind kind, const RopForm& form, const Area& area,
                            const Bitmap& src, const DeviceContext& srcDc, Bitmap& dst,
                            const DeviceContext& dstDc) {
  gHeld = {kind, &form, &src, area, srcDc, dstDc, 0, 0};
  if (kind == HeldCopy::Kind::Mask) {
    // As the copy's conversion would take them: 0 is the DC's text colour, 1 its background.
    gHeld.v0 = StoredValueOf(dst, dstDc.text);
    gHeld.v1 = StoredValueOf(dst, dstDc.background);
  }
  gHeldDestination = &dst;
}

[[gnu::noinline]] void JoinHeld(const RopForm& form, const Area& area, const Bitmap& src) {
  HeldCopy& h = gHeld;
  if (h.kind == HeldCopy::Kind::Cells) {
    h.area.width += area.width;
    return;
  }
  Bitmap& dst = *gHeldDestination;
  gHeldDestination = nullptr;
#if defined(WIDE_VECTORS)
  if ((h.v0 & 0xFFFFFF) == 0 && (h.v1 & 0xFFFFFF) == 0xFFFFFF)
    MaskThenPaintRows24Wide<true>(*h.form, form, h.area, *h.source, area, src, dst, h.v0, h.v1);
  else
    MaskThenPaintRows24Wide<false>(*h.form, form, h.area, *h.source, area, src, dst, h.v0, h.v1);
#else
  (void)form, (void)src, (void)dst;
#endif
}

}  // namespace

Bitmap* gHeldDestination = nullptr;

void SettleHeldCopy() {
  Bitmap& dst = *gHeldDestination;
  gHeldDestination = nullptr;
  const HeldCopy& h = gHeld;
  if (h.kind == HeldCopy::Kind::Mask)
    MonoCombinerOf(*h.form, 3)(*h.form, h.area, *h.source, dst, h.v0, h.v1);
  else
    CopyArea(*h.form, h.area, const_cast<Bitmap*>(h.source), &h.sourceDc, dst, h.destinationDc);
}

}  // namespace standin::gdi

using namespace standin::gdi;

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
  const RopForm& form = kFormTable.forms[(rop >> 16) & 0xFF];
  return Locked([&]() INLINE_BODY -> BOOL {
    const Slot* to = LiveSlot(destination, SlotKind::DeviceContext);
    if (to == nullptr) return FALSE;  // last error unchanged, as measured
    if (to->watched) [[unlikely]]
      NotifyBitBlt(destination, x, y, width, height);
    if (!form.valid) return FALSE;
    const Slot* from = nullptr;
    if (form.usesSource) {
      from = LiveSlot(source, SlotKind::DeviceContext);
      if (from == nullptr) return FALSE;
    }
    Bitmap& dst = *to->bitmap;
    Bitmap* src = from != nullptr ? from->bitmap : nullptr;
    const DeviceContext* srcDc = from != nullptr ? &from->dc : nullptr;
    Area area;
    if (!Clip(x, y, width, height, sourceX, sourceY, dst, src, &area)) return TRUE;
    if (gHeldDestination != nullptr) {
      if (JoinsHeld(form, area, src, dst, srcDc, to->dc)) {
        JoinHeld(form, area, *src);
        return TRUE;
      }
      SettleHeldCopy();
    }
    if (MayHold()) {
      if (HoldsAsMask(form, src, dst, *to)) {
        Hold(HeldCopy::Kind::Mask, form, area, *src, *srcDc, dst, to->dc);
        return TRUE;
      }
      if (HoldsAsCells(form, src, dst, *to)) [[unlikely]] {
        Hold(HeldCopy::Kind::Cells, form, area, *src, *srcDc, dst, to->dc);
        return TRUE;
      }
    }
    CopyArea(form, area, src, srcDc, dst, to->dc);
    return TRUE;
  });
}

BOOL WINAPI GdiFlush() {
  Lock lock;
  Settle();
  return TRUE;
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  Lock lock;
  Settle();
  const Slot* context = LiveSlot(dc, SlotKind::DeviceContext);
  if (context == nullptr) return CLR_INVALID;
  const Bitmap& b = *context->bitmap;
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
  return ColorRefOf(b.format->toRgb(b, b.format->get(b.row(y), x)));
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
  Lock lock;
  Settle();
  const Slot* context = LiveSlot(dc, SlotKind::DeviceContext);
  if (context == nullptr) return CLR_INVALID;
  Bitmap& b = *context->bitmap;
  // Measured: outside the bitmap the requested colour comes back.
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return color;
  const uint32_t raw = StoredValueOf(b, color);
  b.format->put(b.row(y), x, raw);
  return ColorRefOf(b.format->toRgb(b, raw));
}
