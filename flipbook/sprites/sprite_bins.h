// Sprites sorted into square cells by the rectangles they cover, so that a frame can ask which
// of them may overlap a rectangle without looking at every sprite. A frame fills one for each
// question it asks and drops it before it returns: nothing in it has to follow sprites,
// pictures, the view or the list between frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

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
  // Adds a sprite with the rectangle it is to be found by. May throw std::bad_alloc.
  void Add(SpriteRecord* sprite, const Rect16& rect);
  // Sorts what was added into cells; needed before ForEachOverlapping. May throw std::bad_alloc.
  void Sort();
  int32_t Count() const { return static_cast<int32_t>(members_.size()); }

  // Calls visit(member) once for every member whose rectangle overlaps r (Overlap). Allocates
  // nothing.
  template <class Visit>
  void ForEachOverlapping(const Rect16& r, Visit&& visit) const;

 private:
  // A rectangle that wraps round the 16-bit range, or spans many cells, is looked at for
  // every question instead of being sorted in.
  static constexpr int32_t kMostCellsPerMember = 16;
  static bool Wraps(const Rect16& r) { return r.right < r.left || r.bottom < r.top; }
  // Whether a member goes into cells (once they are laid out), and the cells it goes into.
  bool InCells(const Member& m) const;
  template <class F>
  void EachCell(const Member& m, F&& f) const;

  std::vector<Member> members_;
  std::vector<Member> wide_;    // looked at for every question
  std::vector<int32_t> start_;  // per cell, where its members begin in cells_; one more at the end
  std::vector<Member> cells_;   // copies of the members, cell by cell, rows from the top
  int32_t left_ = 0, top_ = 0;  // the top-left cell's corner
  int32_t shift_ = 0;           // cells are 1 << shift_ pixels square
  int32_t columns_ = 0, rows_ = 0;
};

template <class Visit>
void SpriteBins::ForEachOverlapping(const Rect16& r, Visit&& visit) const {
  if (Wraps(r)) {
    for (const Member& m : members_) {
      if (Overlap(r, m.rect)) visit(m);
    }
    return;
  }
  for (const Member& m : wide_) {
    if (Overlap(r, m.rect)) visit(m);
  }
  if (columns_ == 0) return;
  // Closed ranges of cells on both sides: a rectangle that overlaps another shares a cell with
  // it even when one of them has no area.
  const int32_t c0 = std::max<int32_t>(0, (r.left - left_) >> shift_);
  const int32_t c1 = std::min<int32_t>(columns_ - 1, (r.right - left_) >> shift_);
  const int32_t r0 = std::max<int32_t>(0, (r.top - top_) >> shift_);
  const int32_t r1 = std::min<int32_t>(rows_ - 1, (r.bottom - top_) >> shift_);
  for (int32_t row = r0; row <= r1; ++row) {
    for (int32_t column = c0; column <= c1; ++column) {
      const int32_t cell = row * columns_ + column;
      for (int32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
        const Member& m = cells_[k];
        // Tested without a branch for each edge: most members of a cell miss.
        if (!((r.right > m.rect.left) & (m.rect.right > r.left) & (r.bottom > m.rect.top) &
              (m.rect.bottom > r.top))) {
          continue;
        }
        // One that lies in several of these cells is visited in the first of them only.
        if (std::max<int32_t>((m.rect.left - left_) >> shift_, c0) == column &&
            std::max<int32_t>((m.rect.top - top_) >> shift_, r0) == row) {
          visit(m);
        }
      }
    }
  }
}

}  // namespace flipbook
