// The keyed byte cipher over raw buffers. Every byte is shifted by an amount that depends on the
// password, the offset and the byte's position, never on the data, so the same password and
// offset undo it exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_loops.h"

namespace veilbox {

enum class CipherDirection { Encrypt, Decrypt };

// Writes the cipher of in[0, count) to out[0, count). The buffers are either the same or do not
// overlap. A password of length 0 leaves the bytes as they are.
void ApplyCipher(CipherDirection direction, const uint8_t* in, uint8_t* out, size_t count,
                 const uint8_t* password, size_t passwordLength, int32_t offset,
                 BlockLoops loops = BlockLoops::Widest);

}  // namespace veilbox
