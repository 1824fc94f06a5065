// The dirty grid's cells and the last-drawn rectangle test, on plain records.
#include <gtest/gtest.h>

#include <string>

#include "renderer.h"

namespace {

using flipbook::SpriteRecord;
using flipbook::SurfaceRecord;

TEST(FlipbookCells, IndexIsTheFloorExceptThatZeroGivesMinusOne) {
  const std::pair<int32_t, int32_t> cases[] = {{0, -1},    {1, 0},   {127, 0},   {128, 1},
                                               {129, 1},   {-1, -1}, {-127, -1}, {-128, -1},
                                               {-129, -2}, {256, 2}};
  for (auto [v, index] : cases) EXPECT_EQ(flipbook::CellIndex(v, 128), index) << v;
  EXPECT_EQ(flipbook::CellIndex(0, 64), -1);
  EXPECT_EQ(flipbook::CellIndex(64, 64), 1);
}

// The cells of a 3 x 2 grid that a rectangle sets, row by row ("x" set).
std::string Marked(int16_t x, int16_t y, int16_t w, int16_t h) {
  uint8_t cells[6] = {};
  SurfaceRecord s = {};
  s.GridColumns = 3;
  s.GridRows = 2;
  s.DirtyGrid = cells;
  flipbook::MarkDirty(&s, x, y, w, h);
  std::string out;
  for (int i = 0; i < 6; ++i) out += cells[i] ? 'x' : '.';
  return out;
}

TEST(FlipbookCells, MarkDirtySetsTheCellsUnderARectangleWithItsFarEdgeInclusive) {
  EXPECT_EQ(Marked(64, 0, 64, 16), "xx....");  // right edge on the boundary at 128
  EXPECT_EQ(Marked(64, 0, 63, 16), "x.....");
  EXPECT_EQ(Marked(0, 0, 0, 0), "......");  // columns from 0 (held up from -1) to -1: none
  EXPECT_EQ(Marked(-500, -500, 1000, 1000), "xxxxxx");  // cut to the grid
  EXPECT_EQ(Marked(250, 130, 10, 10), "....xx");
  EXPECT_EQ(Marked(400, 0, 10, 10), "......");    // wholly right of the grid: no column
  EXPECT_EQ(Marked(-40, -40, 20, 20), "......");  // above and left of it
  EXPECT_EQ(Marked(-40, -40, 41, 41), "x.....");
  // 16-bit sums wrap: 32760 + 100 is negative.
  EXPECT_EQ(Marked(32760, 0, 100, 10), "......");
  SurfaceRecord none = {};
  flipbook::MarkDirty(&none, 0, 0, 10, 10);  // no grid: nothing happens
}

TEST(FlipbookCells, LastRectanglesThatOnlyTouchDoNotOverlap) {
  auto sprite = [](int32_t x, int32_t y, int32_t w, int32_t h) {
    SpriteRecord s = {};
    s.LastX = x;
    s.LastY = y;
    s.LastWidth = w;
    s.LastHeight = h;
    return s;
  };
  const SpriteRecord a = sprite(0, 0, 32, 32);
  struct Case {
    SpriteRecord b;
    bool overlap;
  };
  const Case cases[] = {
      {sprite(32, 0, 32, 32), false},   {sprite(0, 32, 32, 32), false},
      {sprite(-32, 0, 32, 32), false},  {sprite(31, 31, 32, 32), true},
      {sprite(10, 10, 1, 1), true},     {sprite(10, 10, 0, 0), true} /* an empty one inside */,
      {sprite(-10, -10, 60, 60), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flipbook::LastBoundsOverlap(&a, &c.b), c.overlap) << c.b.LastX << "," << c.b.LastY;
    EXPECT_EQ(flipbook::LastBoundsOverlap(&c.b, &a), c.overlap);
  }
}

}  // namespace
