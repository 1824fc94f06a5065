// The four pixel formats of the engine as raw values: how a pixel is read and written, and the
// raw value GDI's white has in it (what a mask's background colour becomes there).
#pragma once

#include <cstdint>
#include <cstring>

namespace flipbook::pixels {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline uint32_t Load24(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}
inline void Store24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// kAll: the bits a pixel of the format has; kWhite: white, as SetBkColor (RGB(255, 255, 255))
// or, at 8 bits, DIBINDEX(255) makes it.
struct Format8 {
  static constexpr int kBytes = 1;
  static constexpr uint32_t kAll = 0xFF, kWhite = 0xFF;
  static uint32_t Load(const uint8_t* p) { return *p; }
  static void Store(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }
};
struct Format16 {
  static constexpr int kBytes = 2;
  static constexpr uint32_t kAll = 0xFFFF, kWhite = 0x7FFF;
  static uint32_t Load(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
  static void Store(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
};
struct Format24 {
  static constexpr int kBytes = 3;
  static constexpr uint32_t kAll = 0xFFFFFF, kWhite = 0xFFFFFF;
  static uint32_t Load(const uint8_t* p) { return Load24(p); }
  static void Store(uint8_t* p, uint32_t v) { Store24(p, v); }
};
struct Format32 {
  static constexpr int kBytes = 4;
  static constexpr uint32_t kAll = 0xFFFFFFFF, kWhite = 0x00FFFFFF;
  static uint32_t Load(const uint8_t* p) { return Load32(p); }
  static void Store(uint8_t* p, uint32_t v) { Store32(p, v); }
};

// `count` (1 ... 32) bits of packed rows from bit `first` on, in the low bits of the result, for
// a row whose words lie `stride` words apart (1 where they follow one another, as in opaque
// bits; the height of a cover laid out column by column); no word past the last of those bits is
// read.
inline uint32_t CoverBits(const uint32_t* words, int32_t stride, int64_t first, int32_t count) {
  const uint32_t* w = words + (first >> 5) * stride;
  const int shift = static_cast<int>(first & 31);
  uint32_t bits = w[0] >> shift;
  if (shift != 0 && shift + count > 32) bits |= w[stride] << (32 - shift);
  return count == 32 ? bits : bits & ((1u << count) - 1u);
}
inline uint32_t OpaqueBits(const uint32_t* words, int64_t first, int32_t count) {
  return CoverBits(words, 1, first, count);
}

// Sets the low `count` (1 ... 32) bits of `bits` into packed rows from bit `first` on, words
// `stride` apart as for CoverBits; no word past the last of them is touched.
inline void SetCoverBits(uint32_t* words, int32_t stride, int64_t first, int32_t count,
                         uint32_t bits) {
  uint32_t* w = words + (first >> 5) * stride;
  const int shift = static_cast<int>(first & 31);
  w[0] |= bits << shift;
  if (shift != 0 && shift + count > 32) w[stride] |= bits >> (32 - shift);
}
inline void SetBits(uint32_t* words, int64_t first, int32_t count, uint32_t bits) {
  SetCoverBits(words, 1, first, count, bits);
}

// 32 bits of packed rows from bit `shift` (0 ... 31) of w[0] on: one word, or two funnelled.
// For the steps of a row, whose bits keep one offset within their words from step to step.
inline uint32_t Funnel(const uint32_t* w, int shift) {
  return shift == 0 ? w[0] : (w[0] >> shift) | (w[1] << (32 - shift));
}
// Sets the 32 bits of `bits` into packed rows from bit `shift` (0 ... 31) of w[0] on.
inline void SetFunnelled(uint32_t* w, int shift, uint32_t bits) {
  if (shift == 0) {
    w[0] |= bits;
    return;
  }
  w[0] |= bits << shift;
  w[1] |= bits >> (32 - shift);
}

// The low `count` (0 ... 32) bits.
inline uint32_t LowBits(int32_t count) {
  return count >= 32 ? ~0u : (1u << count) - 1u;
}

}  // namespace flipbook::pixels
