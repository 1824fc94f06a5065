#include "sprite_bins.h"

#include <algorithm>

namespace flipbook {
namespace {

// The smallest cells, and how many cells a set of members may have at most.
constexpr int32_t kFirstShift = 6;
constexpr int32_t kMostShift = 16;
int32_t MostCells(size_t members) {
  return static_cast<int32_t>(std::max<size_t>(64, 4 * std::min<size_t>(members, 1 << 20)));
}

}  // namespace

template <class F>
void SpriteBins::EachCell(const Member& m, F&& f) const {
  const int32_t firstColumn = (m.rect.left - left_) >> shift_;
  const int32_t lastColumn = (m.rect.right - left_) >> shift_;
  const int32_t lastRow = (m.rect.bottom - top_) >> shift_;
  for (int32_t row = (m.rect.top - top_) >> shift_; row <= lastRow; ++row) {
    for (int32_t column = firstColumn; column <= lastColumn; ++column)
      f(static_cast<size_t>(row) * columns_ + column);
  }
}

bool SpriteBins::InCells(const Member& m) const {
  if (Wraps(m.rect)) return false;
  const int32_t columns = ((m.rect.right - left_) >> shift_) - ((m.rect.left - left_) >> shift_);
  const int32_t rows = ((m.rect.bottom - top_) >> shift_) - ((m.rect.top - top_) >> shift_);
  return (columns + 1) * (rows + 1) <= kMostCellsPerMember;
}

void SpriteBins::Clear() {
  members_.clear();
  wide_.clear();
  start_.clear();
  cells_.clear();
  columns_ = rows_ = 0;
}

void SpriteBins::Add(SpriteRecord* sprite, const Rect16& rect) {
  members_.push_back({sprite, rect, sprite->Priority});
}

void SpriteBins::Sort() {
  wide_.clear();
  start_.clear();
  cells_.clear();
  columns_ = rows_ = 0;
  // The cells cover the rectangles that do not wrap, as few and as small as the count allows.
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const Member& m : members_) {
    if (Wraps(m.rect)) continue;
    left = std::min<int32_t>(left, m.rect.left);
    top = std::min<int32_t>(top, m.rect.top);
    right = std::max<int32_t>(right, m.rect.right);
    bottom = std::max<int32_t>(bottom, m.rect.bottom);
  }
  if (left > right) {
    wide_ = members_;
    return;
  }
  const int32_t most = MostCells(members_.size());
  shift_ = kFirstShift;
  while (shift_ < kMostShift &&
         int64_t{((right - left) >> shift_) + 1} * (((bottom - top) >> shift_) + 1) > most) {
    ++shift_;
  }
  left_ = left;
  top_ = top;
  columns_ = ((right - left) >> shift_) + 1;
  rows_ = ((bottom - top) >> shift_) + 1;

  // Counted first, then placed from each cell's end down to its start, so that each cell's
  // members lie together in cells_.
  const size_t cellCount = static_cast<size_t>(columns_) * rows_;
  start_.assign(cellCount + 1, 0);
  for (const Member& m : members_) {
    if (!InCells(m)) wide_.push_back(m);
  }
  for (const Member& m : members_) {
    if (InCells(m)) EachCell(m, [&](size_t cell) { ++start_[cell]; });
  }
  for (size_t cell = 1; cell < cellCount; ++cell) start_[cell] += start_[cell - 1];
  start_[cellCount] = start_[cellCount - 1];
  cells_.resize(static_cast<size_t>(start_[cellCount]));
  for (auto m = members_.rbegin(); m != members_.rend(); ++m) {
    if (InCells(*m))
      EachCell(*m, [&](size_t cell) { cells_[static_cast<size_t>(--start_[cell])] = *m; });
  }
}

}  // namespace flipbook
