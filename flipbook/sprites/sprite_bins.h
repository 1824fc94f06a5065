// Sprites sorted into square cells by where their rectangles lie, so that a frame can ask which
// of them overlap a rectangle without looking at every sprite. A frame fills one for each
// question it asks and drops it before it returns: nothing in it has to follow sprites,
// pictures, the view or the list between frames.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pod_list.h"
#include "rect16.h"
#include "sprite_records.h"

namespace flipbook {

class SpriteBins {
 public:
  struct Member {
    SpriteRecord* sprite;
    Rect16 rect;
    int32_t priority;
  };

  // Empties the bins, keeping their room.
  void Clear();
  // Makes room for this many members; false without memory for it.
  bool Reserve(size_t members);
  // Adds a sprite with the rectangle it is to be found by; false without memory for it (never
  // within the room reserved).
  bool Add(SpriteRecord* sprite, const Rect16& rect);
  // Sorts what was added into cells; needed before ForEachOverlapping. False without memory,
  // and then the bins answer no question until sorted again.
  bool Sort();

  // Calls visit(member) once for every member whose rectangle overlaps r (Overlap), in the
  // order they were added within each cell. Allocates nothing.
  template <class Visit>
  void ForEachOverlapping(const Rect16& r, Visit&& visit) const;
  // Whether test(member) holds for a member whose rectangle overlaps r; stops at the first.
  template <class Test>
  bool AnyOverlapping(const Rect16& r, Test&& test) const;

  // The other way to use them: cells laid out for what was added, as Sort does, but left empty;
  // members then go in one at a time (by their place in the order of Add), and AnyPutIn looks
  // only at those put in so far. False without memory, and then nothing may be put in.
  bool LayOut();
  // Allocates nothing; each member at most once.
  void PutIn(int32_t member);
  template <class Test>
  bool AnyPutIn(const Rect16& r, Test&& test) const;

 private:
  static bool Wraps(const Rect16& r) { return r.right < r.left || r.bottom < r.top; }
  bool InCells(const Member& m) const;
  // The cells' size and place for the members added, and which of them stay out of cells;
  // false without memory.
  bool Plan();
  // The cells a member overlapping r can lie in (its top-left corner's); empty when c0 > c1 or
  // r0 > r1.
  struct CellRange {
    int32_t c0, c1, r0, r1;
  };
  CellRange CellsFor(const Rect16& r) const {
    // A member that overlaps r has its left edge above r.left - its width and below r.right,
    // and likewise its top edge.
    return {std::max<int32_t>(0, (r.left - widest_ - left_) >> shift_),
            std::min<int32_t>(columns_ - 1, (r.right - left_) >> shift_),
            std::max<int32_t>(0, (r.top - tallest_ - top_) >> shift_),
            std::min<int32_t>(rows_ - 1, (r.bottom - top_) >> shift_)};
  }
  size_t CellOf(const Member& m) const {
    return static_cast<size_t>((m.rect.top - top_) >> shift_) * columns_ +
           static_cast<size_t>((m.rect.left - left_) >> shift_);
  }

  PodList<Member> members_;
  // Looked at for every question: rectangles that wrap round the 16-bit range, and those much
  // larger than a cell.
  PodList<Member> wide_;
  // Every other member lies in the one cell of its top-left corner.
  PodList<int32_t> start_;      // per cell, where its members begin in cells_; one more at the end
  PodList<Member> cells_;       // cell by cell, rows from the top
  int32_t left_ = 0, top_ = 0;  // the top-left cell's corner
  int32_t shift_ = 0;           // cells are 1 << shift_ pixels square
  int32_t columns_ = 0, rows_ = 0;
  int32_t widest_ = 0, tallest_ = 0;  // of the members in cells
  // Laid out: the members put in, as lists through next_ from each cell's head_, and those
  // out of cells; every one of them in putIn_ for a rectangle that wraps.
  PodList<int32_t> head_, next_, wideIn_, putIn_;
};

template <class Test>
bool SpriteBins::AnyPutIn(const Rect16& r, Test&& test) const {
  if (putIn_.empty()) return false;
  if (Wraps(r)) {
    for (int32_t k : putIn_) {
      const Member& m = members_[static_cast<size_t>(k)];
      if (Overlap(r, m.rect) && test(m)) return true;
    }
    return false;
  }
  for (int32_t k : wideIn_) {
    const Member& m = members_[static_cast<size_t>(k)];
    if (Overlap(r, m.rect) && test(m)) return true;
  }
  if (columns_ == 0) return false;
  const CellRange cells = CellsFor(r);
  for (int32_t row = cells.r0; row <= cells.r1; ++row) {
    const int32_t* heads = &head_[static_cast<size_t>(row) * columns_];
    for (int32_t column = cells.c0; column <= cells.c1; ++column) {
      for (int32_t k = heads[column]; k >= 0; k = next_[static_cast<size_t>(k)]) {
        const Member& m = members_[static_cast<size_t>(k)];
        if (Overlap(r, m.rect) && test(m)) return true;
      }
    }
  }
  return false;
}

template <class Test>
bool SpriteBins::AnyOverlapping(const Rect16& r, Test&& test) const {
  if (Wraps(r)) {
    for (const Member& m : members_) {
      if (Overlap(r, m.rect) && test(m)) return true;
    }
    return false;
  }
  for (const Member& m : wide_) {
    if (Overlap(r, m.rect) && test(m)) return true;
  }
  if (columns_ == 0) return false;
  const CellRange cells = CellsFor(r);
  if (cells.c0 > cells.c1 || cells.r0 > cells.r1) return false;
  for (int32_t row = cells.r0; row <= cells.r1; ++row) {
    const int32_t* cell = &start_[static_cast<size_t>(row) * columns_];
    for (int32_t k = cell[cells.c0]; k < cell[cells.c1 + 1]; ++k) {
      const Member& m = cells_[k];
      // Overlap, without a branch for each edge: a member in these cells misses as often as not.
      if ((r.right > m.rect.left) & (m.rect.right > r.left) & (r.bottom > m.rect.top) &
          (m.rect.bottom > r.top)) {
        if (test(m)) return true;
      }
    }
  }
  return false;
}

template <class Visit>
void SpriteBins::ForEachOverlapping(const Rect16& r, Visit&& visit) const {
  AnyOverlapping(r, [&](const Member& m) {
    visit(m);
    return false;
  });
}

}  // namespace flipbook
