// The pixel formats: how each stores a value and what colour a value shows, and the colour-table
// look-ups that copies into palette bitmaps use.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "gdi32_internal.h"

namespace standin::gdi {
namespace {

int Distance(Rgb a, Rgb b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// How each depth stores its values in a row; the row operations below are the same loop for all.

// 1 bit: bit 7 of byte 0 is the leftmost pixel.
struct Bits1 {
  static uint32_t Get(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
  static void Put(uint8_t* row, int x, uint32_t raw) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~bit) | (raw & 1 ? bit : 0));
  }
};

// 4 bits: the high nibble is the left pixel.
struct Bits4 {
  static uint32_t Get(const uint8_t* row, int x) { return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 0xF; }
  static void Put(uint8_t* row, int x, uint32_t raw) {
    uint8_t& byte = row[x >> 1];
    if (x & 1)
      byte = static_cast<uint8_t>((byte & 0xF0) | (raw & 0xF));
    else
      byte = static_cast<uint8_t>((byte & 0x0F) | ((raw & 0xF) << 4));
  }
};

struct Bits8 {
  static uint32_t Get(const uint8_t* row, int x) { return row[x]; }
  static void Put(uint8_t* row, int x, uint32_t raw) { row[x] = static_cast<uint8_t>(raw); }
};

// 16 bits: a little-endian word, all 16 bits stored (the top one of 5-5-5 too).
struct Bits16 {
  static uint32_t Get(const uint8_t* row, int x) {
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
  }
  static void Put(uint8_t* row, int x, uint32_t raw) {
    const uint16_t v = static_cast<uint16_t>(raw);
    std::memcpy(row + 2 * x, &v, 2);
  }
};

// 24 bits: B, G, R.
struct Bits24 {
  static uint32_t Get(const uint8_t* row, int x) {
    const uint8_t* p = row + 3 * x;
    return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
  }
  static void Put(uint8_t* row, int x, uint32_t raw) {
    uint8_t* p = row + 3 * x;
    p[0] = static_cast<uint8_t>(raw);
    p[1] = static_cast<uint8_t>(raw >> 8);
    p[2] = static_cast<uint8_t>(raw >> 16);
  }
};

// 32 bits: 0xXXRRGGBB; the X byte is stored and combined but shows nothing.
struct Bits32 {
  static uint32_t Get(const uint8_t* row, int x) {
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
  }
  static void Put(uint8_t* row, int x, uint32_t raw) { std::memcpy(row + 4 * x, &raw, 4); }
};

template <class Bits>
void ReadRow(const uint8_t* row, int x, int n, uint32_t* values) {
  for (int k = 0; k < n; ++k) values[k] = Bits::Get(row, x + k);
}

template <class Bits>
void CombineRow(uint8_t* row, int x, int n, const uint32_t* values, const Rop& rop) {
  for (int k = 0; k < n; ++k) Bits::Put(row, x + k, rop.Apply(Bits::Get(row, x + k), values[k]));
}

// The operations of a depth, for the format table.
#define STORAGE_OF(Bits) &Bits::Get, &Bits::Put, &ReadRow<Bits>, &CombineRow<Bits>

Rgb MonoToRgb(const Bitmap&, uint32_t raw) {
  return raw ? 0xFFFFFF : 0;
}
// Nearest of black and white.
uint32_t MonoFromRgb(const Bitmap&, Rgb color) {
  return Distance(color, 0xFFFFFF) < Distance(color, 0) ? 1 : 0;
}

Rgb PaletteToRgb(const Bitmap& bitmap, uint32_t raw) {
  return bitmap.palette[raw & 0xFF];
}

// A channel widened to 8 bits by repeating its top bits, as Win32 does: 5 bits give
// (x << 3) | (x >> 2), 6 bits (x << 2) | (x >> 4).
uint32_t Widen(uint32_t value, int bits) {
  if (bits >= 8) return value >> (bits - 8);
  uint32_t out = 0;
  int filled = 0;
  while (filled < 8) {
    const int shift = 8 - filled - bits;
    out |= shift >= 0 ? value << shift : value >> -shift;
    filled += bits;
  }
  return out & 0xFF;
}

Rgb Masks16ToRgb(const Bitmap& bitmap, uint32_t raw) {
  Rgb out = 0;
  for (int c = 0; c < 3; ++c) {
    const Channel& ch = bitmap.channels[c];
    out = (out << 8) | Widen((raw & ch.mask) >> ch.shift, ch.bits);
  }
  return out;
}
// Truncation, for SetPixel and for copies alike.
uint32_t Masks16FromRgb(const Bitmap& bitmap, Rgb color) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const Channel& ch = bitmap.channels[c];
    const uint32_t value = (color >> (16 - 8 * c)) & 0xFF;
    const uint32_t kept = ch.bits >= 8 ? value << (ch.bits - 8) : value >> (8 - ch.bits);
    out |= (kept << ch.shift) & ch.mask;
  }
  return out;
}

// 24 and 32 bits: the colour is the low three bytes.
Rgb RgbToRgb(const Bitmap&, uint32_t raw) {
  return raw & 0xFFFFFF;
}
uint32_t RgbFromRgb(const Bitmap&, Rgb color) {
  return color & 0xFFFFFF;
}

struct QuantisedTables {
  std::mutex lock;
  std::map<std::vector<Rgb>, std::shared_ptr<const std::vector<uint8_t>>> tables;
};

QuantisedTables& Tables() {
  static QuantisedTables* tables = new QuantisedTables;
  return *tables;
}

}  // namespace

const PixelFormat kMonoFormat = {1, false, true, STORAGE_OF(Bits1), &MonoToRgb, &MonoFromRgb};
const PixelFormat kPalette1Format = {
    1, true, false, STORAGE_OF(Bits1), &PaletteToRgb, &NearestEntry};
const PixelFormat kPalette4Format = {
    4, true, false, STORAGE_OF(Bits4), &PaletteToRgb, &NearestEntry};
const PixelFormat kPalette8Format = {
    8, true, false, STORAGE_OF(Bits8), &PaletteToRgb, &NearestEntry};
const PixelFormat kMasks16Format = {
    16, false, false, STORAGE_OF(Bits16), &Masks16ToRgb, &Masks16FromRgb};
const PixelFormat kRgb24Format = {24, false, false, STORAGE_OF(Bits24), &RgbToRgb, &RgbFromRgb};
const PixelFormat kRgb32Format = {32, false, false, STORAGE_OF(Bits32), &RgbToRgb, &RgbFromRgb};

uint32_t NearestEntry(const Bitmap& bitmap, Rgb color) {
  uint32_t best = 0;
  int bestDistance = Distance(color, bitmap.palette[0]);
  for (int i = 1; i < bitmap.paletteSize && bestDistance != 0; ++i) {
    const int d = Distance(color, bitmap.palette[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint32_t>(i);
    }
  }
  return best;
}

// Shared by every bitmap with the same colour table.
const uint8_t* QuantisedLookup(const Bitmap& bitmap) {
  if (bitmap.quantised) return bitmap.quantised->data();
  std::vector<Rgb> key(bitmap.palette, bitmap.palette + bitmap.paletteSize);
  QuantisedTables& tables = Tables();
  std::lock_guard<std::mutex> guard(tables.lock);
  auto& table = tables.tables[key];
  if (!table) {
    auto made = std::make_shared<std::vector<uint8_t>>(32768);
    for (uint32_t i = 0; i < 32768; ++i) {
      const uint32_t r = ((i >> 10) << 3) + 4, g = (((i >> 5) & 31) << 3) + 4,
                     b = ((i & 31) << 3) + 4;
      (*made)[i] = static_cast<uint8_t>(NearestEntry(bitmap, (r << 16) | (g << 8) | b));
    }
    table = made;
  }
  bitmap.quantised = table;
  return table->data();
}

bool SameValues(const Bitmap& a, const Bitmap& b) {
  if (a.format != b.format) return false;
  if (a.format == &kMasks16Format) {
    for (int c = 0; c < 3; ++c)
      if (a.channels[c].mask != b.channels[c].mask) return false;
  }
  if (a.format->palette)
    return a.paletteSize == b.paletteSize &&
           std::equal(a.palette, a.palette + a.paletteSize, b.palette);
  return true;
}

uint32_t StoredValueOf(const Bitmap& bitmap, COLORREF color) {
  if (IsDibIndex(color)) {
    // Measured: an index names a table entry at palette depths and is black everywhere else.
    const uint32_t index = color & 0xFFFF;
    if (!bitmap.format->palette) return 0;
    return index < static_cast<uint32_t>(bitmap.paletteSize) ? index : 0;
  }
  return bitmap.format->fromRgb(bitmap, RgbOf(color & 0x00FFFFFF));
}

}  // namespace standin::gdi
