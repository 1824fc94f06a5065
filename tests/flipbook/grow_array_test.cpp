// The container's growth and shrink rules, and the order it keeps.
#include <gtest/gtest.h>

#include <vector>

#include "grow_array.h"

namespace {

using flipbook::GrowArray;

void* Item(intptr_t n) {
  return reinterpret_cast<void*>(n);
}

std::vector<intptr_t> Contents(const GrowArray& a) {
  std::vector<intptr_t> out;
  for (int32_t i = 0; i < a.InUse; ++i) out.push_back(reinterpret_cast<intptr_t>(a.Items[i]));
  return out;
}

TEST(GrowArray, GrowsByItsStepAndNeverByLessThan16) {
  struct Case {
    int32_t growBy;
    int appends;
    std::vector<int32_t> capacities;  // after each growth
  };
  const Case cases[] = {
      {64, 130, {64, 128, 192}},
      {16, 33, {16, 32, 48}},
      {4, 17, {16, 32}},           // a small step is taken as 16
      {0, 65, {16, 32, 64, 128}},  // step 0: double, starting at 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.growBy);
    GrowArray a = {c.growBy, nullptr, 0, 0};
    std::vector<int32_t> seen;
    for (int i = 1; i <= c.appends; ++i) {
      ASSERT_TRUE(flipbook::GrowArrayAppend(&a, Item(i)));
      if (seen.empty() || seen.back() != a.Capacity) seen.push_back(a.Capacity);
    }
    EXPECT_EQ(seen, c.capacities);
    EXPECT_EQ(a.InUse, c.appends);
    EXPECT_EQ(Contents(a).back(), c.appends);
    flipbook::GrowArrayFree(&a);
    EXPECT_EQ(a.Items, nullptr);
    EXPECT_EQ(a.Capacity, 0);
  }
}

TEST(GrowArray, ShrinksWhenTooMuchRoomIsSpare) {
  struct Case {
    int32_t growBy;
    int fill;
    int keep;          // remove from the end down to this many
    int32_t capacity;  // expected afterwards
  };
  const Case cases[] = {
      {16, 64, 32, 64},    // spare 32 is not above 2 x 16
      {16, 64, 31, 32},    // spare 33: (31 / 16 + 1) x 16
      {16, 64, 0, 32},     // from 32, spare never exceeds 32
      {64, 192, 64, 192},  // spare 128 is not above 2 x 64
      {64, 192, 63, 64},   // spare 129: (63 / 64 + 1) x 64
      {0, 64, 22, 64},     // step 0: spare 42 is not above 2 x 22
      {0, 64, 21, 32},     // spare 43 > 42: (21 / 16 + 1) x 16
      {0, 16, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.growBy << " " << c.fill << " " << c.keep);
    GrowArray a = {c.growBy, nullptr, 0, 0};
    for (int i = 0; i < c.fill; ++i) ASSERT_TRUE(flipbook::GrowArrayAppend(&a, Item(i)));
    while (a.InUse > c.keep) flipbook::GrowArrayRemoveAt(&a, a.InUse - 1);
    EXPECT_EQ(a.Capacity, c.capacity);
    std::vector<intptr_t> expected;
    for (int i = 0; i < c.keep; ++i) expected.push_back(i);
    EXPECT_EQ(Contents(a), expected);
    flipbook::GrowArrayFree(&a);
  }
}

TEST(GrowArray, RemovingKeepsTheOrderAndSearchesFindTheLast) {
  GrowArray a = {16, nullptr, 0, 0};
  for (intptr_t n : {1, 2, 3, 2, 4}) ASSERT_TRUE(flipbook::GrowArrayAppend(&a, Item(n)));
  EXPECT_EQ(flipbook::GrowArrayFindLast(&a, Item(2)), 3);
  EXPECT_EQ(flipbook::GrowArrayFindLast(&a, Item(9)), -1);
  flipbook::GrowArrayRemoveAt(&a, 1);
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{1, 3, 2, 4}));
  // Indexes outside the elements in use change nothing.
  flipbook::GrowArrayRemoveAt(&a, 4);
  flipbook::GrowArrayRemoveAt(&a, -1);
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{1, 3, 2, 4}));
  flipbook::GrowArrayFree(&a);
}

}  // namespace
