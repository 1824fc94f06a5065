// Takes a fuzz target's arguments from the front of its input; whatever is left is the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace fuzzing {

// Heap bytes of exactly their size (no spare capacity, no terminator), so that the address
// sanitizer sees any access past the end.
using Buffer = std::vector<uint8_t>;

inline std::string_view View(const Buffer& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return size_ == 0; }

  uint8_t TakeByte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }

  int32_t TakeInt32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{TakeByte()} << (8 * i);
    return static_cast<int32_t>(value);
  }

  // Up to count bytes (fewer when the input runs out).
  Buffer TakeBytes(size_t count) {
    if (count > size_) count = size_;
    Buffer bytes(data_, data_ + count);
    data_ += count;
    size_ -= count;
    return bytes;
  }

  Buffer Rest() { return TakeBytes(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A range for the escape coding. A first byte with its low bit set gives byte-sized ends, so
// that ranges within 0 ... 255 come up often; otherwise the ends are any 32-bit values.
struct Range {
  int32_t iStart;
  int32_t iEnd;
};

inline Range TakeRange(FuzzInput& input) {
  if (input.TakeByte() & 1) {
    const int32_t iStart = input.TakeByte();
    return {iStart, input.TakeByte()};
  }
  const int32_t iStart = input.TakeInt32();
  return {iStart, input.TakeInt32()};
}

inline void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzzing
