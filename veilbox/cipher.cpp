#include "cipher.h"

#include <array>
#include <cstring>

#include "cipher_blocks.h"

namespace veilbox {
namespace {

// What the whole password adds to byte j (counted from 1), for j = 1 ... 256. One pass per
// password byte adds an amount that depends on the pass's byte, the first password byte, the
// offset and j, and everything is modulo 256, so the passes sum to an amount that depends only
// on j mod 256: one table replaces them all.
using ShiftTable = std::array<uint8_t, 256>;

ShiftTable EncryptShifts(const uint8_t* password, size_t passwordLength, int32_t offset) {
  // Unsigned 32-bit arithmetic wraps; only the low 8 bits of every term matter.
  uint32_t sum = 0;
  for (size_t i = 0; i < passwordLength; ++i) sum += password[i];
  const uint32_t passes = static_cast<uint32_t>(passwordLength);
  const uint32_t first = passwordLength > 0 ? password[0] : 0;
  const uint32_t o = static_cast<uint32_t>(offset);

  ShiftTable shifts;
  for (uint32_t t = 0; t < 256; ++t) {
    const uint32_t j = t + 1;
    const uint32_t moved = passes * (j + o);
    uint32_t total = 0;
    switch (t % 4) {
      case 0:
        total = moved + sum;
        break;
      case 1:
        total = moved - sum;
        break;
      case 2:
        total = moved - passes * first;
        break;
      case 3:
        total = moved + passes * 3 - sum;
        break;
    }
    shifts[t] = static_cast<uint8_t>(total);
  }
  return shifts;
}

// 16 bytes at a time where the processor has no wider lanes, with the same alignment as there.
// GNU vector types: SIMD registers where the target has them, plain words where it does not.
// (Kept out of function signatures, which 32-bit x86 without SSE would pass differently.)
using Lanes = uint8_t __attribute__((vector_size(16)));
constexpr size_t kLaneCount = sizeof(Lanes);

size_t AddShiftsLanes(const uint8_t* shiftsTwice, const uint8_t* in, uint8_t* out, size_t count) {
  const size_t misalignment = reinterpret_cast<uintptr_t>(out) % kLaneCount;
  size_t i = (kLaneCount - misalignment) % kLaneCount;
  if (i > count) return 0;
  for (size_t j = 0; j < i; ++j) out[j] = static_cast<uint8_t>(in[j] + shiftsTwice[j]);

  constexpr size_t kLaneSets = 256 / kLaneCount;
  Lanes lanes[kLaneSets];
  std::memcpy(lanes, shiftsTwice + i, sizeof lanes);
  for (; i + 256 <= count; i += 256) {
    for (size_t l = 0; l < kLaneSets; ++l) {
      Lanes v;
      std::memcpy(&v, in + i + l * kLaneCount, sizeof v);
      v += lanes[l];
      std::memcpy(out + i + l * kLaneCount, &v, sizeof v);
    }
  }
  return i;
}

void AddShifts(const ShiftTable& shifts, const uint8_t* in, uint8_t* out, size_t count,
               BlockLoops loops) {
  uint8_t twice[512];
  std::memcpy(twice, shifts.data(), 256);
  std::memcpy(twice + 256, shifts.data(), 256);
  size_t i = loops == BlockLoops::Widest ? AddShiftsWide(twice, in, out, count) : 0;
  if (i == 0 && loops != BlockLoops::Portable) i = AddShiftsNarrow(twice, in, out, count);
  if (i == 0) i = AddShiftsLanes(twice, in, out, count);
  for (; i < count; ++i) out[i] = static_cast<uint8_t>(in[i] + shifts[i % 256]);
}

}  // namespace

void ApplyCipher(CipherDirection direction, const uint8_t* in, uint8_t* out, size_t count,
                 const uint8_t* password, size_t passwordLength, int32_t offset, BlockLoops loops) {
  ShiftTable shifts = EncryptShifts(password, passwordLength, offset);
  if (direction == CipherDirection::Decrypt) {
    for (uint8_t& shift : shifts) shift = static_cast<uint8_t>(-shift);
  }
  AddShifts(shifts, in, out, count, loops);
}

}  // namespace veilbox
