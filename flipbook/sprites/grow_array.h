// The ordered, growable pointer array behind the sprite list, the picture cache and the
// collision set: four words, grown by a step and shrunk when too much room is spare.
#pragma once

#include <cstdint>

namespace flipbook {

struct GrowArray {
  int32_t GrowBy;    // growth step; 0: the step is the current capacity
  void** Items;      // the element array (zero-filled when made)
  int32_t InUse;     // elements in use
  int32_t Capacity;  // elements allocated
};

// Appends at the end; false (and nothing changed) when no room could be allocated.
bool GrowArrayAppend(GrowArray* array, void* item);
// Removes the element at index, keeping the order of the rest; shrinks when room is spare.
void GrowArrayRemoveAt(GrowArray* array, int32_t index);
// Index of the element, searching from the last to the first; -1 when absent.
int32_t GrowArrayFindLast(const GrowArray* array, const void* item);
// Frees the element array and leaves the array empty (its GrowBy stays).
void GrowArrayFree(GrowArray* array);

template <class T>
T* GrowArrayAt(const GrowArray* array, int32_t index) {
  return static_cast<T*>(array->Items[index]);
}

}  // namespace flipbook
