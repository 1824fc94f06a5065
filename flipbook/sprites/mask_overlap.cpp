#include "mask_overlap.h"

#include <cstddef>

#include "cpu_features.h"

#if defined(PLUGINS_X86)
#include <immintrin.h>
#endif

namespace flipbook {
namespace {

// Whether `count` words of two runs share a bit, eight words a step.
bool RunsMeetPlain(const uint32_t* a, const uint32_t* b, ptrdiff_t count) {
  ptrdiff_t k = 0;
  for (; k + 8 <= count; k += 8) {
    uint32_t meet = 0;
    for (int i = 0; i < 8; ++i) meet |= a[k + i] & b[k + i];
    if (meet != 0) return true;
  }
  uint32_t meet = 0;
  for (; k < count; ++k) meet |= a[k] & b[k];
  return meet != 0;
}

#if defined(PLUGINS_X86)
// Sixteen words a step.
PLUGINS_TARGET("avx2")
bool RunsMeetWide(const uint32_t* a, const uint32_t* b, ptrdiff_t count) {
  ptrdiff_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m256i low =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
    const __m256i high =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k + 8)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k + 8)));
    const __m256i meet = _mm256_or_si256(low, high);
    if (!_mm256_testz_si256(meet, meet)) return true;
  }
  return RunsMeetPlain(a + k, b + k, count - k);
}
#endif

using RunsMeet = bool (*)(const uint32_t*, const uint32_t*, ptrdiff_t);

RunsMeet ChosenRunsMeet() {
#if defined(PLUGINS_X86)
  if (cpu::ProcessorHasAvx2()) return &RunsMeetWide;
#endif
  return &RunsMeetPlain;
}

// Chosen when the library loads, before any pass can run.
const RunsMeet gRunsMeet = ChosenRunsMeet();

// Where an area's rows begin and what of its first and last word belongs to it.
struct Span {
  const uint32_t* row;  // the area's first word in its top row
  ptrdiff_t stride;     // words from one row to the next
  int32_t words;        // words per row that the area touches
  uint32_t firstMask, lastMask;
};

Span SpanOf(const MaskArea& area, int32_t width) {
  const int32_t first = area.x >> 5, last = (area.x + width - 1) >> 5;
  const ptrdiff_t stride = area.rows.wordsPerRow;
  return {area.rows.words + static_cast<ptrdiff_t>(area.y) * stride + first, stride,
          last - first + 1, ~0u << (area.x & 31), ~0u >> (31 - ((area.x + width - 1) & 31))};
}

// Whether the area holds an opaque pixel: the other picture is opaque everywhere.
bool AnyOpaque(const Span& s, int32_t height) {
  const int32_t last = s.words - 1;
  const uint32_t* row = s.row;
  for (int32_t y = 0; y < height; ++y, row += s.stride) {
    if (last == 0) {
      if ((row[0] & s.firstMask & s.lastMask) != 0) return true;
      continue;
    }
    uint32_t meet = (row[0] & s.firstMask) | (row[last] & s.lastMask);
    for (int32_t k = 1; k < last; ++k) meet |= row[k];
    if (meet != 0) return true;
  }
  return false;
}

// The second picture's words line up with the first's: no shift. Areas of one or two words a
// row, the sprites' usual sizes, take a row in one step and look for a meeting every four rows.
bool MeetAligned(const Span& s, const uint32_t* other, ptrdiff_t otherStride, int32_t height) {
  const int32_t last = s.words - 1;
  const uint32_t* row = s.row;
  // Whole rows of both, one after the other in memory: one run of words, as when two pictures
  // of a width that is a multiple of 32 lie over each other.
  if (s.stride == s.words && otherStride == s.words && s.firstMask == ~0u && s.lastMask == ~0u) {
    return gRunsMeet(row, other, s.stride * height);
  }
  if (last <= 1) {
    const uint32_t first = last == 0 ? s.firstMask & s.lastMask : s.firstMask;
    const uint32_t second = last == 0 ? 0 : s.lastMask;
    auto meets = [&](int32_t y) {
      const uint32_t* p = row + y * s.stride;
      const uint32_t* q = other + y * otherStride;
      return (p[0] & q[0] & first) | (p[last] & q[last] & second);
    };
    int32_t y = 0;
    for (; y + 4 <= height; y += 4) {
      if ((meets(y) | meets(y + 1) | meets(y + 2) | meets(y + 3)) != 0) return true;
    }
    for (; y < height; ++y) {
      if (meets(y) != 0) return true;
    }
    return false;
  }
  for (int32_t y = 0; y < height; ++y, row += s.stride, other += otherStride) {
    uint32_t meet = (row[0] & other[0] & s.firstMask) | (row[last] & other[last] & s.lastMask);
    for (int32_t k = 1; k < last; ++k) meet |= row[k] & other[k];
    if (meet != 0) return true;
  }
  return false;
}

// Word `low` and the next, `high`, as one run shifted `shift` (1 to 31) places down: the bits
// of the second picture that meet one word of the first's. In 32-bit halves, which i686 shifts
// without the care a 64-bit shift by an unknown count takes there.
inline uint32_t Funnel(uint32_t low, uint32_t high, uint32_t shift) {
  return (low >> shift) | (high << (32 - shift));
}

// An area of one or two words a row, the sprites' usual sizes, against the second picture's
// words that it meets in each row: words `from` (`low`), `from` + 1 and, for two, `from` + 2;
// `low` and `top` (the highest of them) say whether those two lie in the second's row, decided
// once for the pair. A word outside the row reads as 0.
struct NarrowRows {
  const uint32_t* row;
  ptrdiff_t stride;
  const uint32_t* otherRow;  // the second's row, from its first word
  ptrdiff_t otherStride;
  int32_t from;
  uint32_t firstMask, lastMask;  // for one word, lastMask is 0 and firstMask holds both
  uint32_t shift;
};

template <bool kTwoWords, bool kLow, bool kTop>
bool MeetNarrowShifted(const NarrowRows& r, int32_t height) {
  const ptrdiff_t stride = r.stride, otherStride = r.otherStride;
  const int32_t from = r.from;
  const uint32_t firstMask = r.firstMask, lastMask = r.lastMask, shift = r.shift;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* p = r.row + y * stride;
    const uint32_t* q = r.otherRow + y * otherStride;
    const uint32_t low = kLow ? q[from] : 0u;
    uint32_t meet;
    if constexpr (kTwoWords) {
      const uint32_t middle = q[from + 1], high = kTop ? q[from + 2] : 0u;
      meet = (p[0] & Funnel(low, middle, shift) & firstMask) |
             (p[1] & Funnel(middle, high, shift) & lastMask);
    } else {
      meet = p[0] & Funnel(low, kTop ? q[from + 1] : 0u, shift) & firstMask;
    }
    if (meet != 0) return true;
  }
  return false;
}

using NarrowMeet = bool (*)(const NarrowRows&, int32_t);
constexpr NarrowMeet kNarrowMeets[2][2][2] = {
    {{&MeetNarrowShifted<false, false, false>, &MeetNarrowShifted<false, false, true>},
     {&MeetNarrowShifted<false, true, false>, &MeetNarrowShifted<false, true, true>}},
    {{&MeetNarrowShifted<true, false, false>, &MeetNarrowShifted<true, false, true>},
     {&MeetNarrowShifted<true, true, false>, &MeetNarrowShifted<true, true, true>}},
};

// The second picture's bits `shift` (1 to 31) places further on than the first's: each of the
// first's words meets bits from two of the second's, words `from` and `from` + 1 of its row
// for the first's first word. Only the lowest of the second's words that the area meets
// (`from`) and the highest (`from` + words) can lie outside its row, one word past either end;
// their bits pair only with bits outside the first's area, so they read as 0. Every word
// between holds bits of the area.
bool MeetShifted(const Span& s, const uint32_t* otherRow, ptrdiff_t otherStride, int32_t otherWords,
                 int32_t from, uint32_t shift, int32_t height) {
  const int32_t last = s.words - 1;
  const int32_t top = from + last + 1;
  const bool lowIn = from >= 0, topIn = top < otherWords;
  if (last <= 1) {
    const NarrowRows rows = {s.row,
                             s.stride,
                             otherRow,
                             otherStride,
                             from,
                             last == 0 ? s.firstMask & s.lastMask : s.firstMask,
                             last == 0 ? 0u : s.lastMask,
                             shift};
    return kNarrowMeets[last][lowIn][topIn](rows, height);
  }
  const uint32_t* row = s.row;
  for (int32_t y = 0; y < height; ++y, row += s.stride, otherRow += otherStride) {
    uint32_t high = otherRow[from + 1];
    uint32_t meet = row[0] & Funnel(lowIn ? otherRow[from] : 0u, high, shift) & s.firstMask;
    for (int32_t k = 1; k < last; ++k) {
      const uint32_t low = high;
      high = otherRow[from + k + 1];
      meet |= row[k] & Funnel(low, high, shift);
    }
    meet |= row[last] & Funnel(high, topIn ? otherRow[top] : 0u, shift) & s.lastMask;
    if (meet != 0) return true;
  }
  return false;
}

}  // namespace

bool OpaqueAreasMeet(const MaskArea& first, const MaskArea& second, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  if (first.rows.words == nullptr && second.rows.words == nullptr) return true;
  // The side with rows sets the alignment; opaque everywhere on the other side asks only
  // whether the area holds an opaque pixel.
  const MaskArea& a = first.rows.words != nullptr ? first : second;
  const MaskArea& b = first.rows.words != nullptr ? second : first;
  const Span span = SpanOf(a, width);
  if (b.rows.words == nullptr) return AnyOpaque(span, height);

  // Bit x of the first's area is bit x + distance of the second's.
  const int32_t distance = b.x - a.x;
  const uint32_t shift = static_cast<uint32_t>(distance) & 31u;
  const int32_t firstWord = a.x >> 5;
  const int32_t otherWord = firstWord + (distance >> 5);  // lower word for the first's first
  const ptrdiff_t otherStride = b.rows.wordsPerRow;
  const uint32_t* otherRow = b.rows.words + static_cast<ptrdiff_t>(b.y) * otherStride;
  if (shift == 0) return MeetAligned(span, otherRow + otherWord, otherStride, height);
  return MeetShifted(span, otherRow, otherStride, b.rows.wordsPerRow, otherWord, shift, height);
}

}  // namespace flipbook
