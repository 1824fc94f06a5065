// A growable array of plain values in malloc'd memory, for the lists a frame fills: every step
// that may need memory answers whether it got it, and nothing throws.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace flipbook {

template <class T>
class PodList {
  static_assert(std::is_trivially_copyable_v<T>, "values are moved with memcpy");

 public:
  PodList() = default;
  ~PodList() { std::free(items_); }
  PodList(const PodList&) = delete;
  PodList& operator=(const PodList&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }
  T& back() { return items_[size_ - 1]; }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }

  // Room for `count` values in all; false (and nothing changed) without memory for it.
  bool reserve(size_t count) {
    if (count <= capacity_) return true;
    if (count > SIZE_MAX / sizeof(T)) return false;
    T* items = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (items == nullptr) return false;
    if (size_ > 0) std::memcpy(static_cast<void*>(items), items_, size_ * sizeof(T));
    std::free(items_);
    items_ = items;
    capacity_ = count;
    return true;
  }
  // Appends, growing as needed; false (and nothing changed) without memory.
  bool push_back(const T& value) {
    if (size_ == capacity_ && !reserve(capacity_ < 8 ? 16 : 2 * capacity_)) return false;
    items_[size_++] = value;
    return true;
  }
  // `count` copies of value in place of what it held; false (and nothing changed but the
  // contents' room) without memory.
  bool assign(size_t count, const T& value) {
    if (!reserve(count)) return false;
    for (size_t i = 0; i < count; ++i) items_[i] = value;
    size_ = count;
    return true;
  }
  // `count` values, those beyond the present ones left as they come; false without memory.
  bool resize(size_t count) {
    if (!reserve(count)) return false;
    size_ = count;
    return true;
  }
  bool copy(const PodList& other) {
    if (!reserve(other.size_)) return false;
    if (other.size_ > 0)
      std::memcpy(static_cast<void*>(items_), other.items_, other.size_ * sizeof(T));
    size_ = other.size_;
    return true;
  }

 private:
  T* items_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace flipbook
