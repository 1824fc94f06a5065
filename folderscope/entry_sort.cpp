// The two date sorts. The order among equal dates is the one this procedure has always produced,
// so it is followed step by step.
#include "file_list.h"

namespace folderscope {
namespace {

double DateOf(const FileListEntry* entry, DateField field) {
  if (entry == nullptr) return 0.0;
  return field == DateField::Modification ? entry->modificationDate : entry->creationDate;
}

// A slot of the table with its entry's date beside it, so that the sort reads dates without
// going to each entry.
struct DatedSlot {
  double date;
  FileListEntry* entry;
};

// A partition step, then the two parts. The parts are disjoint, so sorting them in either order
// gives the same table; the smaller is sorted first by recursion and the larger by the loop, which
// keeps the depth of the stack logarithmic whatever the dates.
template <class Slot, class Date>
void SortSlots(Slot* table, int32_t lo, int32_t hi, Date date) {
  while (lo < hi) {
    const double pivot = date(table[lo + (hi - lo) / 2]);
    int32_t i = lo;
    int32_t j = hi;
    while (i <= j) {
      while (date(table[i]) < pivot) ++i;
      while (date(table[j]) > pivot) --j;
      if (i <= j) {
        const Slot swapped = table[i];
        table[i] = table[j];
        table[j] = swapped;
        ++i;
        --j;
      }
    }
    const bool left = lo < j;
    const bool right = i < hi;
    if (left && right && j - lo < hi - i) {
      SortSlots(table, lo, j, date);
      lo = i;
    } else if (left && right) {
      SortSlots(table, i, hi, date);
      hi = j;
    } else if (left) {
      hi = j;
    } else if (right) {
      lo = i;
    } else {
      return;
    }
  }
}

}  // namespace

void SortEntriesByDate(FileListEntry** table, int32_t lo, int32_t hi, DateField field) {
  if (table == nullptr || lo >= hi) return;
  // The same steps on slots that carry their dates; only the order of the pointers comes back.
  const auto count = static_cast<size_t>(hi - lo) + 1;
  auto* slots = static_cast<DatedSlot*>(GlobalAlloc(GMEM_ZEROINIT, count * sizeof(DatedSlot)));
  if (slots == nullptr) {  // without room for them, on the table itself
    SortSlots(table, lo, hi, [field](const FileListEntry* e) { return DateOf(e, field); });
    return;
  }
  for (size_t k = 0; k < count; ++k) slots[k] = {DateOf(table[lo + k], field), table[lo + k]};
  SortSlots(slots, 0, hi - lo, [](const DatedSlot& s) { return s.date; });
  for (size_t k = 0; k < count; ++k) table[lo + k] = slots[k].entry;
  GlobalFree(slots);
}

}  // namespace folderscope
