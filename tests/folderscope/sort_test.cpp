// The date sorts through the host on real folders, and on tables of their own against the
// procedure written out literally; and the conversion of file times.
#include <random>
#include <vector>

#include "file_list.h"
#include "file_list_fixture.h"

namespace folderscope_test {
namespace {

using folderscope::DateField;
using folderscope::FileListEntry;
using SortTest = FileListTest;

// Traced: a=5, b=5, c=1 has its pivot 5 at index (0+2)/2 = 1. Both scans stop at once, at a and at
// c, and the swap gives c, b, a; b is then swapped with itself and no range is left to sort. A
// stable sort would give c, a, b, so this fixes the order among ties, not just ascending dates.
TEST_F(SortTest, EqualDatesEndInTheProceduresOrder) {
  FolderTree tree;
  // The find functions deliver a, b, c in that order.
  const struct {
    const char* name;
    int64_t date;
  } files[] = {{"a", 5}, {"b", 5}, {"c", 1}};
  for (const auto& f : files) {
    tree.file(f.name);
    tree.setModified(f.name, FileTimeOfHostDate(f.date));
  }
  ObjectRef list = List(tree);
  ASSERT_EQ(Count(list), 3);
  // The final order of ties depends on the order before the sort, so the starting order is checked
  // first.
  ASSERT_EQ(Name(list, 0) + Name(list, 1) + Name(list, 2), "abc");
  host().callMethod<void>(list.get(), "SortByModificationDate");
  EXPECT_EQ(Name(list, 0) + Name(list, 1) + Name(list, 2), "cba");
}

TEST_F(SortTest, SortsByEitherDateAndPutsDatesBefore1904Last) {
  FolderTree tree;
  const struct {
    const char* name;
    int64_t fileTime;
  } files[] = {
      {"a", FileTimeOfHostDate(3000000000)}, {"b", FileTimeOfHostDate(100)},
      {"c", FileTimeOfHostDate(-1000)},  // 1903
      {"d", FileTimeOfHostDate(2000000000)}, {"e", FileTimeOfHostDate(100)},
  };
  // Only the modification time is set, yet both dates are expected to ascend after either sort, so
  // the test relies on the tree giving creation times in the same order.
  for (const auto& f : files) {
    tree.file(f.name);
    tree.setModified(f.name, f.fileTime);
  }
  ObjectRef list = List(tree);
  ASSERT_EQ(Count(list), 5);
  for (const char* sort : {"SortByModificationDate", "SortByCreationDate"}) {
    SCOPED_TRACE(sort);
    host().callMethod<void>(list.get(), sort);
    // b and e share a date, hence "less or equal" and no check of which of the two comes first.
    for (const char* date : {"ModificationDate", "CreationDate"})
      for (int32_t i = 1; i < 5; ++i) EXPECT_LE(Date(list, date, i - 1), Date(list, date, i));
    EXPECT_EQ(Name(list, 4), "c");
    // Host dates wrap modulo 2^64, so -1000 reads as 2^64 - 1000, about 1.8446744e19, and sorts
    // behind every later date. The rounded literal is about 7e11 off, well inside the tolerance of
    // 1e13.
    EXPECT_NEAR(Date(list, "ModificationDate", 4), 1.8446744e19, 1e13);
  }
  ObjectRef one = List(tree, "");
  host().callMethod<void>(one.get(), "Close");
  host().callMethod<void>(one.get(), "SortByModificationDate");  // no table: nothing to do
}

TEST_F(SortTest, EmptyAndOneEntryLists) {
  FolderTree tree;
  tree.folder("empty");
  tree.folder("one");
  tree.file("one/only");
  ObjectRef empty = List(tree, "empty");
  // There is no order to check in a list without entries; the call has to return and leave the
  // count at 0.
  host().callMethod<void>(empty.get(), "SortByModificationDate");
  EXPECT_EQ(Count(empty), 0);
  ObjectRef one = List(tree, "one");
  host().callMethod<void>(one.get(), "SortByCreationDate");
  ASSERT_EQ(Count(one), 1);
  EXPECT_EQ(Name(one, 0), "only");
}

// The procedure as the class has always run it, recursion and all.
void ReferenceSort(std::vector<FileListEntry*>& t, int lo, int hi, DateField field) {
  auto date = [&](int k) {
    return field == DateField::Modification ? t[k]->modificationDate : t[k]->creationDate;
  };
  // The pivot is kept as a value, not an index, because the swaps below may move the entry it came
  // from.
  const double pivot = date((lo + hi) / 2);
  int i = lo, j = hi;
  while (i <= j) {
    while (date(i) < pivot) ++i;
    while (date(j) > pivot) --j;
    // Both scans stop on dates equal to the pivot, so ties are swapped too, which is what reorders
    // them. Moving i and j after each swap also guarantees that the loop ends.
    if (i <= j) {
      std::swap(t[i], t[j]);
      ++i;
      --j;
    }
  }
  if (lo < j) ReferenceSort(t, lo, j, field);
  if (i < hi) ReferenceSort(t, i, hi, field);
}

// Also when no room can be had for the dated copy of the table, and the sort runs on the table.
TEST(SortProcedure, GivesTheReferenceOrderAmongEqualDates) {
  testenv::Environment environment;
  // The fixed seed gives the same tables on every run, so a trial number in a failure message can
  // be reproduced.
  std::mt19937 random(7);
  for (int trial = 0; trial < 400; ++trial) {
    // The arguments are calls to let through, then calls to fail. Trials 0 to 199 fail none; from
    // 200 on, the first GlobalAlloc after this line fails.
    environment.failGlobalAlloc(0, trial < 200 ? 0 : 1);
    const int n = 1 + static_cast<int>(random() % 200);
    const int distinct = 1 + static_cast<int>(random() % 8);  // many ties
    std::vector<FileListEntry> entries(n);
    for (FileListEntry& e : entries) {
      e.modificationDate = static_cast<double>(random() % distinct);
      e.creationDate = static_cast<double>(random() % 1000);
    }
    const DateField field = trial % 2 ? DateField::Creation : DateField::Modification;
    std::vector<FileListEntry*> expected, actual;
    // The pointers stay valid because entries already has its full size and is not resized
    // afterwards.
    for (FileListEntry& e : entries) expected.push_back(&e);
    actual = expected;
    ReferenceSort(expected, 0, n - 1, field);
    folderscope::SortEntriesByDate(actual.data(), 0, n - 1, field);
    // Compares entry addresses, not dates, so two entries with equal dates in exchanged places
    // fail the test.
    ASSERT_EQ(actual, expected) << "trial " << trial;
  }
}

TEST(FileTimes, WholeSecondsSince1904ModuloTwoToThe64) {
  const struct {
    uint64_t fileTime;
    double seconds;
  } cases[] = {
      {9561628800ull * 10000000, 0.0},
      {9561628801ull * 10000000, 1.0},
      {9561628801ull * 10000000 + 9999999, 1.0},
      {0, 18446744064147922816.0},
      {9561628799ull * 10000000, 18446744073709551615.0},  // one second before 1904
      {~0ull, 1844674407370.0 - 9561628800.0},
  };
  for (const auto& c : cases) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(c.fileTime & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(c.fileTime >> 32);
    EXPECT_EQ(folderscope::FileTimeToHostSeconds(t), c.seconds) << c.fileTime;
  }
}

}  // namespace
}  // namespace folderscope_test
