#include "cipher_blocks.h"

#include "cpu_features.h"

#if defined(PLUGINS_X86)

#include <immintrin.h>

namespace veilbox {
namespace {

PLUGINS_TARGET("avx2")
size_t AddShiftsAvx2(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count) {
  // Byte by byte up to a 32-byte boundary of the output (a host string's text starts one byte
  // into its buffer; stores that straddle cache lines are slow), then 256-byte blocks.
  const size_t misalignment = reinterpret_cast<uintptr_t>(out) % 32;
  size_t i = (32 - misalignment) % 32;
  if (i > count) return 0;
  for (size_t j = 0; j < i; ++j) out[j] = static_cast<uint8_t>(in[j] + shiftsTwice[j]);

  __m256i lanes[8];
  for (size_t l = 0; l < 8; ++l) {
    lanes[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shiftsTwice + i + 32 * l));
  }
  for (; i + 256 <= count; i += 256) {
    for (size_t l = 0; l < 8; ++l) {
      const auto* from = reinterpret_cast<const __m256i*>(in + i + 32 * l);
      auto* to = reinterpret_cast<__m256i*>(out + i + 32 * l);
      _mm256_store_si256(to, _mm256_add_epi8(_mm256_loadu_si256(from), lanes[l]));
    }
  }
  return i;
}

#if defined(__i386__)

PLUGINS_TARGET("sse2")
size_t AddShiftsSse2(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count) {
  const size_t misalignment = reinterpret_cast<uintptr_t>(out) % 16;
  size_t i = (16 - misalignment) % 16;
  if (i > count) return 0;
  for (size_t j = 0; j < i; ++j) out[j] = static_cast<uint8_t>(in[j] + shiftsTwice[j]);

  // Sixteen lanes of shifts are more than 32-bit x86 has registers for; they stay on the stack,
  // where every addition reads its lane.
  __m128i lanes[16];
  for (size_t l = 0; l < 16; ++l) {
    lanes[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shiftsTwice + i + 16 * l));
  }
  for (; i + 256 <= count; i += 256) {
    for (size_t l = 0; l < 16; ++l) {
      const auto* from = reinterpret_cast<const __m128i*>(in + i + 16 * l);
      auto* to = reinterpret_cast<__m128i*>(out + i + 16 * l);
      _mm_store_si128(to, _mm_add_epi8(_mm_loadu_si128(from), lanes[l]));
    }
  }
  return i;
}

#endif

}  // namespace

size_t AddShiftsWide(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count) {
  if (!cpu::ProcessorHasAvx2()) return 0;
  return AddShiftsAvx2(shiftsTwice, in, out, count);
}

size_t AddShiftsNarrow(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count) {
#if defined(__i386__)
  if (!cpu::ProcessorHasSse2()) return 0;
  return AddShiftsSse2(shiftsTwice, in, out, count);
#else
  (void)shiftsTwice, (void)in, (void)out, (void)count;
  return 0;
#endif
}

}  // namespace veilbox

#else

namespace veilbox {

size_t AddShiftsWide(const uint8_t*, const uint8_t*, uint8_t*, size_t) {
  return 0;
}
size_t AddShiftsNarrow(const uint8_t*, const uint8_t*, uint8_t*, size_t) {
  return 0;
}

}  // namespace veilbox

#endif
