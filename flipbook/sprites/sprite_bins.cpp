#include "sprite_bins.h"

namespace flipbook {
namespace {

constexpr int32_t kSmallestShift = 4;
constexpr int32_t kLargestShift = 16;
static_assert(kLargestShift < SpriteBins::kSizeClasses);
// A member more than this many cells wide or high is looked at for every question instead: one
// large sprite would otherwise widen every question by its size.
constexpr int32_t kMostCellsAcross = 2;

// How many cells a set of members may have at most.
int64_t MostCells(size_t members) {
  return std::max<int64_t>(64, 4 * static_cast<int64_t>(std::min<size_t>(members, 1 << 20)));
}

}  // namespace

bool SpriteBins::InCellsAsLaidOut(const Member& m) const {
  const int32_t most = kMostCellsAcross << shift_;
  return !Wraps(m.rect) && m.rect.right - m.rect.left <= most && m.rect.bottom - m.rect.top <= most;
}

void SpriteBins::Clear() {
  members_.clear();
  wide_.clear();
  start_.clear();
  cells_.clear();
  head_.clear();
  next_.clear();
  wideIn_.clear();
  putIn_.clear();
  columns_ = rows_ = 0;
  extent_ = Extent();
  allInCells_ = false;
}

void SpriteBins::Reserve(size_t members) {
  members_.reserve(members);
}

// The smallest cell (by its shift) that holds a member of this size.
static int32_t SizeClass(int32_t size) {
  int32_t shift = kSmallestShift;
  while (shift < kLargestShift && (1 << shift) < size) ++shift;
  return shift;
}

void SpriteBins::Add(SpriteRecord* sprite, const Rect16& rect) {
  members_.push_back({sprite, rect, sprite->Priority});
  Extent& e = extent_;
  if (Wraps(rect)) {
    ++e.wrapping;
    return;
  }
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  ++e.bySize[SizeClass(std::max(width, height))];
  e.left = std::min<int32_t>(e.left, rect.left);
  e.top = std::min<int32_t>(e.top, rect.top);
  e.right = std::max<int32_t>(e.right, rect.left);
  e.bottom = std::max<int32_t>(e.bottom, rect.top);
  e.widest = std::max(e.widest, width);
  e.tallest = std::max(e.tallest, height);
}

void SpriteBins::Plan() {
  wide_.clear();
  columns_ = rows_ = 0;
  widest_ = tallest_ = 0;
  allInCells_ = false;
  const Extent& e = extent_;
  const auto regular = static_cast<int32_t>(members_.size()) - e.wrapping;
  if (regular == 0) {
    wide_ = members_;
    return;
  }
  // Cells about as large as a typical member: a question then looks at a few cells of a few
  // members each. Members counted by the smallest cell that holds them give the median's.
  shift_ = kSmallestShift;
  for (int32_t below = e.bySize[shift_]; 2 * below < regular; below += e.bySize[shift_]) ++shift_;

  // The corners of the members in cells, and cells few enough for their count. When no member
  // wraps or is much larger than a cell, those are every member's, as gathered; larger cells
  // then change nothing of that.
  const int32_t most = kMostCellsAcross << shift_;
  const bool every = e.wrapping == 0 && e.widest <= most && e.tallest <= most;
  int32_t left = e.left, top = e.top, right = e.right, bottom = e.bottom;
  auto takeCorners = [&] {
    if (every) return;
    left = top = INT32_MAX;
    right = bottom = INT32_MIN;
    for (const Member& m : members_) {
      if (!InCellsAsLaidOut(m)) continue;
      left = std::min<int32_t>(left, m.rect.left);
      top = std::min<int32_t>(top, m.rect.top);
      right = std::max<int32_t>(right, m.rect.left);
      bottom = std::max<int32_t>(bottom, m.rect.top);
    }
  };
  takeCorners();
  const int64_t mostCells = MostCells(members_.size());
  while (shift_ < kLargestShift &&
         int64_t{((right - left) >> shift_) + 1} * (((bottom - top) >> shift_) + 1) > mostCells) {
    ++shift_;
    // Larger cells take in at least the members that were in cells before.
    takeCorners();
  }
  left_ = left;
  top_ = top;
  columns_ = ((right - left) >> shift_) + 1;
  rows_ = ((bottom - top) >> shift_) + 1;
  if (every) {
    allInCells_ = true;
    widest_ = e.widest;
    tallest_ = e.tallest;
    return;
  }
  for (const Member& m : members_) {
    if (!InCellsAsLaidOut(m)) {
      wide_.push_back(m);
      continue;
    }
    widest_ = std::max(widest_, m.rect.right - m.rect.left);
    tallest_ = std::max(tallest_, m.rect.bottom - m.rect.top);
  }
}

void SpriteBins::Sort() {
  start_.clear();
  cells_.clear();
  Plan();
  if (columns_ == 0) return;
  // Counted first, then placed from each cell's end down to its start, so that each cell's
  // members lie together in cells_ in the order they were added.
  const size_t cellCount = static_cast<size_t>(columns_) * rows_;
  start_.assign(cellCount + 1, 0);
  for (const Member& m : members_) {
    if (InCells(m)) ++start_[CellOf(m)];
  }
  for (size_t cell = 1; cell < cellCount; ++cell) start_[cell] += start_[cell - 1];
  start_[cellCount] = start_[cellCount - 1];
  cells_.resize(static_cast<size_t>(start_[cellCount]));
  for (auto m = members_.rbegin(); m != members_.rend(); ++m) {
    if (InCells(*m)) cells_[static_cast<size_t>(--start_[CellOf(*m)])] = *m;
  }
}

void SpriteBins::LayOut() {
  head_.clear();
  wideIn_.clear();
  putIn_.clear();
  Plan();
  wide_.clear();  // what stays out of cells is found again when put in
  head_.assign(static_cast<size_t>(columns_) * rows_, -1);
  next_.assign(members_.size(), -1);
  wideIn_.reserve(members_.size());
  putIn_.reserve(members_.size());
}

void SpriteBins::PutIn(int32_t member) {
  const Member& m = members_[static_cast<size_t>(member)];
  putIn_.push_back(member);
  if (columns_ == 0 || !InCells(m)) {
    wideIn_.push_back(member);
    return;
  }
  const size_t cell = CellOf(m);
  next_[static_cast<size_t>(member)] = head_[cell];
  head_[cell] = member;
}

}  // namespace flipbook
