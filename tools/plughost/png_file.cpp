// PNG without compression: the signature, IHDR, one IDAT holding a zlib stream of stored
// blocks, IEND; each chunk with its CRC, the stream with its Adler-32.
#include "png_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace plughost {
namespace {

using Bytes = std::vector<unsigned char>;

// Inverting on entry and on exit lets a previous result be passed as crc to continue over more
// data. The table is built once, on the first call.
uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Works from the low bit up, with the polynomial's bits reversed to match. For n = 128,
      // seven shifts bring the bit down to 1 and the eighth step leaves 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Big32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

// The length counts the data alone, but the CRC covers type and data, so start is taken after the
// length is written.
void Chunk(Bytes& out, const char type[4], const Bytes& data) {
  Big32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Big32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool WriteStoredPng(const std::string& path, const hostsim::WindowImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  // The rows, each after its filter byte (0, none).
  Bytes raw;
  // Widened to size_t before multiplying, so large pictures do not overflow int32_t. A 2 by 2
  // picture takes 2 * (1 + 6) = 14 bytes.
  raw.reserve(static_cast<size_t>(image.height) * (1 + 3 * static_cast<size_t>(image.width)));
  for (int32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);
    for (int32_t x = 0; x < image.width; ++x) {
      const uint32_t rgb = image.at(x, y);
      raw.push_back(static_cast<unsigned char>(rgb >> 16));
      raw.push_back(static_cast<unsigned char>(rgb >> 8));
      raw.push_back(static_cast<unsigned char>(rgb));
    }
  }
  Bytes zlib = {0x78, 0x01};
  // A stored block's length field has 16 bits; 70000 bytes become blocks of 65535 and 4465.
  constexpr size_t kBlock = 65535;
  for (size_t at = 0; at < raw.size(); at += kBlock) {
    const size_t n = std::min(kBlock, raw.size() - at);
    zlib.push_back(at + n == raw.size() ? 1 : 0);  // the last block says so
    // Length, then its complement, both low byte first: 14 gives 0E 00 F1 FF.
    zlib.push_back(static_cast<unsigned char>(n));
    zlib.push_back(static_cast<unsigned char>(n >> 8));
    zlib.push_back(static_cast<unsigned char>(~n));
    zlib.push_back(static_cast<unsigned char>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                raw.begin() + static_cast<ptrdiff_t>(at + n));
  }
  // Adler-32 runs over the raw rows, without the block headers. Reducing at each step keeps both
  // sums below 65521, so each fits its 16-bit half.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // High byte first, unlike the block lengths.
  Big32(zlib, b << 16 | a);

  Bytes header;
  Big32(header, static_cast<uint32_t>(image.width));
  Big32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", zlib);
  Chunk(file, "IEND", {});

  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // fclose comes first in the expression so that the file is closed even after a short write; it
  // also reports errors from flushing buffered bytes.
  return std::fclose(out) == 0 && written;
}

}  // namespace plughost
