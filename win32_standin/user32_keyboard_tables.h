// The measured keyboard tables of the US layout (user32_keyboard_tables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

struct ExtendedScanCode {
  uint16_t code;
  uint8_t scanToKey;       // map type 1
  uint8_t scanToSidedKey;  // map type 3
};

extern const uint16_t kVkKeyScanUS[256];
extern const uint8_t kMapVirtualKeyUS[256][4];
extern const ExtendedScanCode kExtendedScanCodesUS[];
extern const size_t kExtendedScanCodeCountUS;

}  // namespace standin
