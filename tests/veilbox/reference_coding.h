// The string functions written out the slow, literal way: the cipher one pass per password byte
// and the escape coding one byte at a time, straight from their rules. The tests and the fuzz
// targets hold the plug-in to these byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reference {

inline char Low8(int64_t value) {
  return static_cast<char>(static_cast<uint8_t>(value & 0xFF));
}

// One pass per password byte, in password order, each over the whole data in place. An empty
// password leaves the data as it is.
inline std::string Cipher(bool encrypt, std::string_view data, std::string_view password,
                          int32_t offset) {
  std::string r(data);
  const int64_t o = static_cast<uint8_t>(offset);  // the low 8 bits of the 32-bit offset
  for (size_t i = 0; i < password.size(); ++i) {
    const int64_t p = static_cast<uint8_t>(password[i]);
    const int64_t c1 = static_cast<uint8_t>(password[0]);
    for (size_t j = 1; j <= r.size(); ++j) {
      const int64_t x = static_cast<uint8_t>(r[j - 1]);
      const int64_t position = static_cast<int64_t>(j % 256);
      int64_t v = 0;
      switch ((j - 1) % 4) {
        case 0:
          v = encrypt ? x + p + position + o : x - p - position - o;
          break;
        case 1:
          v = encrypt ? x - p + position + o : x + p - position - o;
          break;
        case 2:
          v = encrypt ? x - c1 + position + o : x + c1 - position - o;
          break;
        case 3:
          v = encrypt ? x - p + 3 + position + o : x + p - 3 - position - o;
          break;
      }
      r[j - 1] = Low8(v);
    }
  }
  return r;
}

inline bool AcceptedRange(int32_t iStart, int32_t iEnd) {
  return int64_t{iEnd} - int64_t{iStart} + 1 > 130;
}

// nullopt: the function answers nil.
inline std::optional<std::string> Encode(std::string_view source, int32_t iStart, int32_t iEnd) {
  if (!AcceptedRange(iStart, iEnd)) return std::nullopt;
  std::string r;
  for (char byte : source) {
    const int64_t c = static_cast<uint8_t>(byte);
    if (c > iEnd) {
      r += Low8(iStart);
      r += Low8(c - iEnd + 2 * int64_t{iStart});
    } else if (c > iStart) {
      r += Low8(c);
    } else {
      r += Low8(iStart);
      r += Low8(iStart + c);
    }
  }
  return r;
}

// A last escape byte with nothing after it is kept as it is.
inline std::optional<std::string> Decode(std::string_view source, int32_t iStart, int32_t iEnd) {
  if (!AcceptedRange(iStart, iEnd)) return std::nullopt;
  std::string r;
  for (size_t i = 0; i < source.size();) {
    const int64_t c = static_cast<uint8_t>(source[i]);
    if (c != iStart) {
      r += Low8(c);
      i += 1;
    } else if (i + 1 == source.size()) {
      r += Low8(c);
      i += 1;
    } else {
      const int64_t d = static_cast<uint8_t>(source[i + 1]);
      r += Low8(d > 2 * int64_t{iStart} ? d - 2 * int64_t{iStart} + iEnd : d - iStart);
      i += 2;
    }
  }
  return r;
}

}  // namespace reference
