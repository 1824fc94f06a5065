// The three text encodings the host converts between: UTF-8, UTF-16LE and Windows-1252.
#include "host_sim_impl.h"

namespace hostsim {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page leaves a byte undefined.
const char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Stands in for input that cannot be decoded, so malformed text yields marks in the result rather
// than an error.
constexpr char32_t kReplacement = 0xFFFD;

// Appends one code point for each well-formed sequence and one U+FFFD for each byte that cannot
// start or complete one. It does not clear the output; DecodeText does that first.
void DecodeUTF8(const std::string& bytes, std::u32string* out) {
  size_t i = 0, n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The lead byte's top bits give the number of bytes to follow: 110 means 1, 1110 means 2,
    // 11110 means 3. A stray continuation byte, or 0xF8 and above, gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out->push_back(kReplacement);
      ++i;
      continue;
    }
    // The shifted mask keeps just the payload bits of the lead byte: 0x1F, 0x0F or 0x07. For E2 82
    // AC this leaves 2, and the loop then makes 0x82 and finally 0x20AC.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A sequence cut off by the end of the string counts as malformed, just like one with a
      // wrong byte in it.
      if (i + k >= n || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    if (!ok) {
      out->push_back(kReplacement);
      // Steps over the lead byte alone, so the bytes after it are looked at again as possible
      // starts: C3 41 gives U+FFFD and then "A", and the "A" is not lost.
      ++i;
      continue;
    }
    out->push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
}

// Builds each unit low byte first, whatever the byte order of the machine, and joins surrogate
// pairs.
void DecodeUTF16(const std::string& bytes, std::u32string* out) {
  size_t units = bytes.size() / 2;  // an odd last byte is dropped
  for (size_t i = 0; i < units; ++i) {
    char32_t u = static_cast<unsigned char>(bytes[2 * i]) |
                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    // The pair is tried only if a whole unit follows. Bytes 3D D8 00 DE give 0xD83D and 0xDE00,
    // hence 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      char32_t v = static_cast<unsigned char>(bytes[2 * i + 2]) |
                   (static_cast<unsigned char>(bytes[2 * i + 3]) << 8);
      if (v >= 0xDC00 && v < 0xE000) {
        out->push_back(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        // Skips the low half; the loop's own step skips the high one.
        ++i;
        continue;
      }
    }
    // A surrogate reaching this point has no partner. After an unpaired high half the next unit is
    // still decoded for itself.
    out->push_back(u >= 0xD800 && u < 0xE000 ? kReplacement : u);
  }
}

}  // namespace

// False means an encoding not handled here, with the output left empty. Malformed bytes do not
// make it fail.
bool DecodeText(const std::string& bytes, uint32_t encoding, std::u32string* out) {
  out->clear();
  switch (encoding) {
    case hostabi::kEncodingUTF8:
      DecodeUTF8(bytes, out);
      return true;
    case hostabi::kEncodingUTF16:
      DecodeUTF16(bytes, out);
      return true;
    case hostabi::kEncodingWindowsLatin1:
      for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        char32_t cp = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
        // A zero from the table marks an undefined byte, which keeps its own number: 0x80 becomes
        // U+20AC, but 0x81 becomes U+0081.
        out->push_back(cp == 0 ? c : cp);
      }
      return true;
    default:
      return false;
  }
}

// Has no failure result: with an encoding not handled here each character falls to the default
// case, and the string comes back empty.
std::string EncodeText(const std::u32string& text, uint32_t encoding) {
  std::string out;
  for (char32_t cp : text) {
    switch (encoding) {
      case hostabi::kEncodingUTF8:
        if (cp < 0x80) {
          out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
          out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
          out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
          out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
          out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
          out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
          out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        break;
      case hostabi::kEncodingUTF16: {
        auto unit = [&](char32_t u) {
          out.push_back(static_cast<char>(u & 0xFF));
          out.push_back(static_cast<char>(u >> 8));
        };
        // The reverse of the pairing in DecodeUTF16: 0x1F600 less 0x10000 is 0xF600, which splits
        // into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
          unit(0xD800 + ((cp - 0x10000) >> 10));
          unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
          unit(cp);
        }
        break;
      }
      case hostabi::kEncodingWindowsLatin1: {
        // Stays in place for a character the table does not hold.
        char byte = '?';
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
          byte = static_cast<char>(cp);
        } else {
          // Searches the decoding table backwards, from character to byte. Its zero entries cannot
          // match, because code point 0 has already taken the branch above.
          for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == cp) byte = static_cast<char>(0x80 + i);
        }
        out.push_back(byte);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

}  // namespace hostsim
