#include "sprite_bins.h"

namespace flipbook {
namespace {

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
  for (SizeClass& c : classes_) c = {};
  regular_ = 0;
  allInCells_ = false;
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
  if (!members_.push_back({sprite, rect, sprite->Priority})) return false;
  if (Wraps(rect)) return true;
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  // The smallest cell of 1 << shift pixels that holds it: the bit length of size - 1.
  const auto size = static_cast<uint32_t>(std::max(width, height));
  const int32_t shift = size <= (1u << kSmallestShift)
                            ? kSmallestShift
                            : std::min<int32_t>(kLargestShift, 32 - __builtin_clz(size - 1));
  SizeClass& c = classes_[shift];
  ++c.count;
  c.left = std::min<int32_t>(c.left, rect.left);
  c.top = std::min<int32_t>(c.top, rect.top);
  c.right = std::max<int32_t>(c.right, rect.left);
  c.bottom = std::max<int32_t>(c.bottom, rect.top);
  c.widest = std::max(c.widest, width);
  c.tallest = std::max(c.tallest, height);
  ++regular_;
  return true;
}

bool SpriteBins::Plan() {
  wide_.clear();
  columns_ = rows_ = 0;
  widest_ = tallest_ = 0;
  allInCells_ = false;
  // Cells about as large as a typical member: a question then looks at a few cells of a few
  // members each. Members counted by the smallest cell that holds them give the median's.
  if (regular_ == 0) return wide_.copy(members_);
  if (!wide_.reserve(members_.size())) return false;
  shift_ = kSmallestShift;
  for (int32_t below = classes_[shift_].count; 2 * below < regular_;
       below += classes_[shift_].count) {
    ++shift_;
  }

  // The corners of the members in cells (those of a class up to one above the cells'), and
  // cells few enough for their count.
  SizeClass in;
  auto takeCorners = [&] {
    in = {};
    for (int32_t k = kSmallestShift; k <= std::min(shift_ + 1, kLargestShift); ++k) {
      const SizeClass& c = classes_[k];
      if (c.count == 0) continue;
      in.count += c.count;
      in.left = std::min(in.left, c.left);
      in.top = std::min(in.top, c.top);
      in.right = std::max(in.right, c.right);
      in.bottom = std::max(in.bottom, c.bottom);
      in.widest = std::max(in.widest, c.widest);
      in.tallest = std::max(in.tallest, c.tallest);
    }
  };
  takeCorners();
  const int64_t most = MostCells(members_.size());
  while (shift_ < kLargestShift &&
         int64_t{((in.right - in.left) >> shift_) + 1} * (((in.bottom - in.top) >> shift_) + 1) >
             most) {
    ++shift_;
    // Larger cells take in at least the members that were in cells before.
    takeCorners();
  }
  left_ = in.left;
  top_ = in.top;
  columns_ = ((in.right - in.left) >> shift_) + 1;
  rows_ = ((in.bottom - in.top) >> shift_) + 1;
  widest_ = in.widest;
  tallest_ = in.tallest;
  allInCells_ = in.count == static_cast<int32_t>(members_.size());
  if (!allInCells_) {
    for (const Member& m : members_) {
      if (!InCells(m)) wide_.push_back(m);
    }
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
    if (allInCells_ || InCells(m)) ++start_[CellOf(m)];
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
    if (allInCells_ || InCells(m)) cells_[static_cast<size_t>(--start_[CellOf(m)])] = m;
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
  if (columns_ == 0 || (!allInCells_ && !InCells(m))) {
    wideIn_.push_back(member);
    return;
  }
  const size_t cell = CellOf(m);
  next_[static_cast<size_t>(member)] = head_[cell];
  head_[cell] = member;
}

}  // namespace flipbook
