#include "sprite_bins.h"

namespace flipbook {
namespace {

constexpr int32_t kSmallestShift = 4;
constexpr int32_t kLargestShift = 16;
// A member more than this many cells wide or high is looked at for every question instead: one
// large sprite would otherwise widen every question by its size.
constexpr int32_t kMostCellsAcross = 2;

// How many cells a set of members may have at most.
int64_t MostCells(size_t members) {
  return std::max<int64_t>(64, 4 * static_cast<int64_t>(std::min<size_t>(members, 1 << 20)));
}

}  // namespace

bool SpriteBins::InCells(const Member& m) const {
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
}

bool SpriteBins::Reserve(size_t members) {
  return members_.reserve(members);
}

bool SpriteBins::Add(SpriteRecord* sprite, const Rect16& rect) {
  return members_.push_back({sprite, rect, sprite->Priority});
}

bool SpriteBins::Plan() {
  wide_.clear();
  columns_ = rows_ = 0;
  widest_ = tallest_ = 0;
  // Cells about as large as a typical member: a question then looks at a few cells of a few
  // members each. Members counted by the smallest cell that holds them give the median's.
  int32_t bySize[kLargestShift + 1] = {};
  int32_t regular = 0;
  for (const Member& m : members_) {
    if (Wraps(m.rect)) continue;
    const int32_t size = std::max(m.rect.right - m.rect.left, m.rect.bottom - m.rect.top);
    int32_t shift = kSmallestShift;
    while (shift < kLargestShift && (1 << shift) < size) ++shift;
    ++bySize[shift];
    ++regular;
  }
  if (regular == 0) return wide_.copy(members_);
  if (!wide_.reserve(members_.size())) return false;
  shift_ = kSmallestShift;
  for (int32_t below = bySize[shift_]; 2 * below < regular; below += bySize[shift_]) ++shift_;

  // The corners of the members in cells, and cells few enough for their count.
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  auto takeCorners = [&] {
    for (const Member& m : members_) {
      if (!InCells(m)) continue;
      left = std::min<int32_t>(left, m.rect.left);
      top = std::min<int32_t>(top, m.rect.top);
      right = std::max<int32_t>(right, m.rect.left);
      bottom = std::max<int32_t>(bottom, m.rect.top);
    }
  };
  takeCorners();
  const int64_t most = MostCells(members_.size());
  while (shift_ < kLargestShift &&
         int64_t{((right - left) >> shift_) + 1} * (((bottom - top) >> shift_) + 1) > most) {
    ++shift_;
    // Larger cells take in at least the members that were in cells before.
    takeCorners();
  }
  left_ = left;
  top_ = top;
  columns_ = ((right - left) >> shift_) + 1;
  rows_ = ((bottom - top) >> shift_) + 1;
  for (const Member& m : members_) {
    if (!InCells(m)) {
      wide_.push_back(m);
      continue;
    }
    widest_ = std::max(widest_, m.rect.right - m.rect.left);
    tallest_ = std::max(tallest_, m.rect.bottom - m.rect.top);
  }
  return true;
}

bool SpriteBins::Sort() {
  start_.clear();
  cells_.clear();
  if (!Plan()) {
    columns_ = rows_ = 0;
    wide_.clear();
    return false;
  }
  if (columns_ == 0) return true;
  // Counted first, then placed from each cell's end down to its start, so that each cell's
  // members lie together in cells_ in the order they were added.
  const size_t cellCount = static_cast<size_t>(columns_) * rows_;
  if (!start_.assign(cellCount + 1, 0)) {
    columns_ = rows_ = 0;
    wide_.clear();
    return false;
  }
  for (const Member& m : members_) {
    if (InCells(m)) ++start_[CellOf(m)];
  }
  for (size_t cell = 1; cell < cellCount; ++cell) start_[cell] += start_[cell - 1];
  start_[cellCount] = start_[cellCount - 1];
  if (!cells_.resize(static_cast<size_t>(start_[cellCount]))) {
    start_.clear();
    columns_ = rows_ = 0;
    wide_.clear();
    return false;
  }
  for (size_t k = members_.size(); k-- > 0;) {
    const Member& m = members_[k];
    if (InCells(m)) cells_[static_cast<size_t>(--start_[CellOf(m)])] = m;
  }
  return true;
}

bool SpriteBins::LayOut() {
  head_.clear();
  wideIn_.clear();
  putIn_.clear();
  const bool planned = Plan();
  wide_.clear();  // what stays out of cells is found again when put in
  if (planned && head_.assign(static_cast<size_t>(columns_) * rows_, -1) &&
      next_.assign(members_.size(), -1) && wideIn_.reserve(members_.size()) &&
      putIn_.reserve(members_.size())) {
    return true;
  }
  columns_ = rows_ = 0;
  return false;
}

void SpriteBins::PutIn(int32_t member) {
  const Member& m = members_[static_cast<size_t>(member)];
  // Within the room LayOut reserved.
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
