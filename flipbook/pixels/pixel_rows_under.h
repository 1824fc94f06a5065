// The rows under the layers above, for the wide and the widest forms alike: the step of 32
// pixels is theirs, the walk over a row's opaque and cover bits this one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pixel_formats.h"
#include "pixel_rows.h"

// The steps of a copy in which a byte changed, gathered without a branch on the answer: that
// answer waits for the destination's bytes, and a branch on it would hold every later load
// until they arrive; selects let the next rows' loads go on meanwhile.
namespace flipbook::pixels {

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

}  // namespace flipbook::pixels

// Under the layers above, 32 pixels a step, each made by CHANGED, which answers whether a byte
// changed: a step takes the pixels that are opaque and not yet covered, and marks them covered;
// the plain form finishes what the steps leave of a row. A transparent pixel keeps the
// destination where the format's white has every bit (8 and 24 bits); at 16 and 32 bits it loses
// what white lacks. A row's opaque and cover bits keep one offset within their words from step to
// step, so each step's bits are one word, or two words funnelled. TARGET: the functions'
// attributes.
#define UNDER_ROWS(TARGET, NAME, FROM_BYTES, TO_BYTES, PLAIN_FORM, CHANGED)                        \
  TARGET void NAME(const uint8_t* source, int32_t sourceStride, const uint32_t* opaque,            \
                   int32_t opaqueStride, int32_t firstBit, uint32_t* cover, int32_t coverStride,   \
                   int32_t coverBit, uint8_t* destination, int32_t destinationStride, int32_t n,   \
                   int32_t rows, ChangedArea* changedOut, uint32_t* shown, bool known) {           \
    /* Kept here while the row's stores go on: they could be anywhere, for the compiler. */        \
    ChangedSteps changed;                                                                          \
    const int opaqueShift = firstBit & 31, coverShift = coverBit & 31;                             \
    const int32_t steps = n / 32, shownStride = WordsPerRecord(n);                                 \
    const uint8_t* s = source;                                                                     \
    uint8_t* d = destination;                                                                      \
    const uint32_t* opaqueRow = opaque;                                                            \
    uint32_t* coverRow = cover;                                                                    \
    for (int32_t r = 0; r < rows; ++r, s += sourceStride, d += destinationStride,                  \
                 coverRow += coverStride, opaqueRow += opaque == nullptr ? 0 : opaqueStride) {     \
      const uint32_t* o = opaque == nullptr ? nullptr : opaqueRow + firstBit / 32;                 \
      uint32_t* c = coverRow + coverBit / 32;                                                      \
      uint32_t* decided = shown == nullptr ? nullptr : shown + std::ptrdiff_t{shownStride} * r;    \
      int32_t i = 0;                                                                               \
      for (int32_t step = 0; step < steps; ++step, i += 32, ++c) {                                 \
        const uint32_t solid = o == nullptr ? ~0u : Funnel(o++, opaqueShift);                      \
        const uint32_t open = ~Funnel(c, coverShift);                                              \
        const uint32_t take = solid & open;                                                        \
        [[maybe_unused]] const uint32_t dim = open & ~solid;                                       \
        if (take != 0) SetFunnelled(c, coverShift, take);                                          \
        if (decided != nullptr) {                                                                  \
          const bool same = known && (open & ~decided[step]) == 0;                                 \
          decided[step] = open;                                                                    \
          if (same) continue;                                                                      \
        }                                                                                          \
        if (open == 0) continue;                                                                   \
        changed.AddIf(CHANGED, i, i + 32, r);                                                      \
      }                                                                                            \
      if (i < n) {                                                                                 \
        ChangedArea tail;                                                                          \
        PortableRows().PLAIN_FORM(s + (FROM_BYTES)*i, 0, opaque == nullptr ? nullptr : opaqueRow,  \
                                  0, firstBit + i, coverRow, 0, coverBit + i, d + (TO_BYTES)*i, 0, \
                                  n - i, 1, &tail, decided == nullptr ? nullptr : decided + steps, \
                                  known);                                                          \
        if (!tail.Empty()) changedOut->Add(i + tail.left, i + tail.right, r, r + 1);               \
      }                                                                                            \
    }                                                                                              \
    changed.AddTo(changedOut);                                                                     \
  }

// Source bytes of pixel i of a row, and the destination's.
#define AT(image, bytes) ((image) + (bytes)*std::ptrdiff_t{i})
