/*
 * Keeps an ordered list of pointers in one heap block that is replaced whenever its room changes.
 * Appending may grow the block and removal may shrink it, both through Reallocate, so a saved copy
 * of Items can be stale after either. Slots past InUse stay null, because new blocks come
 * zero-filled and removal clears the slot it vacates. The elements pointed to are not freed here.
 */
#include "grow_array.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace flipbook {
namespace {

constexpr int32_t kSmallestStep = 16;

// Moves the elements in use to a new array of `capacity` elements; false when it cannot be made.
bool Reallocate(GrowArray* array, int32_t capacity) {
  // The old array is freed only once the new one exists, so a failure leaves the list as it was.
  // The capacity must be at least InUse.
  void** items = static_cast<void**>(std::calloc(static_cast<size_t>(capacity), sizeof(void*)));
  if (items == nullptr) return false;
  if (array->InUse > 0) {
    std::memcpy(items, array->Items, static_cast<size_t>(array->InUse) * sizeof(void*));
  }
  std::free(array->Items);
  array->Items = items;
  array->Capacity = capacity;
  return true;
}

}  // namespace

bool GrowArrayAppend(GrowArray* array, void* item) {
  if (array->InUse >= array->Capacity) {
    int32_t step = array->GrowBy != 0 ? array->GrowBy : array->Capacity;
    if (step < kSmallestStep) step = kSmallestStep;
    if (array->Capacity > std::numeric_limits<int32_t>::max() - step) return false;
    if (!Reallocate(array, array->Capacity + step)) return false;
  }
  array->Items[array->InUse++] = item;
  return true;
}

void GrowArrayRemoveAt(GrowArray* array, int32_t index) {
  if (index < 0 || index >= array->InUse) return;
  std::memmove(array->Items + index, array->Items + index + 1,
               static_cast<size_t>(array->InUse - index - 1) * sizeof(void*));
  array->Items[--array->InUse] = nullptr;
  const int32_t spare = array->Capacity - array->InUse;
  int32_t capacity = array->Capacity;
  if (array->GrowBy != 0) {
    if (spare > 2 * array->GrowBy) capacity = (array->InUse / array->GrowBy + 1) * array->GrowBy;
  } else if (spare > 2 * array->InUse) {
    // For example, 10 elements in 32 slots leave 22 spare, more than 20, so the capacity becomes
    // (10 / 16 + 1) * 16 = 16.
    capacity = (array->InUse / kSmallestStep + 1) * kSmallestStep;
  }
  // A failed shrink keeps the larger array, which holds everything still.
  if (capacity < array->Capacity) Reallocate(array, capacity);
}

int32_t GrowArrayFindLast(const GrowArray* array, const void* item) {
  for (int32_t i = array->InUse - 1; i >= 0; --i) {
    if (array->Items[i] == item) return i;
  }
  return -1;
}

void GrowArrayFree(GrowArray* array) {
  std::free(array->Items);
  array->Items = nullptr;
  array->InUse = 0;
  array->Capacity = 0;
}

}  // namespace flipbook
