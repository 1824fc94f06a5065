// BitBlt, GetPixel and SetPixel. A copy is clipped once, picks its row order once, and then
// moves rows: each source row is brought into the destination's layout (used as it is when the
// formats agree) and combined with the destination row in the raster operation's AND/XOR form.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi32_internal.h"

namespace standin::gdi {
namespace {

// dst = (dst & A) ^ X with A and X each one of 0, ~0, s or ~s: every raster operation that does
// not use a pattern.
struct RopForm {
  bool valid = false;
  bool usesSource = false;
  uint32_t andConst = 0, andSource = 0, xorConst = 0, xorSource = 0;  // 0 or ~0
  enum class Kind { Copy, And, Paint, NotCopy, Other } kind = Kind::Other;
};

RopForm FormOf(DWORD rop) {
  RopForm f;
  const uint32_t code = (rop >> 16) & 0xFF;
  if ((code & 0x0F) != (code >> 4)) return f;  // depends on the pattern
  auto g = [code](int s, int d) { return (code >> ((s << 1) | d)) & 1; };
  const uint32_t x0 = g(0, 0), x1 = g(1, 0), a0 = g(0, 0) ^ g(0, 1), a1 = g(1, 0) ^ g(1, 1);
  f.valid = true;
  f.usesSource = x0 != x1 || a0 != a1;
  f.andConst = a0 ? ~0u : 0;
  f.andSource = (a0 ^ a1) ? ~0u : 0;
  f.xorConst = x0 ? ~0u : 0;
  f.xorSource = (x0 ^ x1) ? ~0u : 0;
  if (code == 0xCC) f.kind = RopForm::Kind::Copy;
  if (code == 0x88) f.kind = RopForm::Kind::And;
  if (code == 0xEE) f.kind = RopForm::Kind::Paint;
  if (code == 0x33) f.kind = RopForm::Kind::NotCopy;
  return f;
}

inline uint32_t Apply(const RopForm& f, uint32_t d, uint32_t s) {
  return (d & (f.andConst ^ (s & f.andSource))) ^ (f.xorConst ^ (s & f.xorSource));
}

// `op` over the bytes of two rows, eight at a time: right for any format of 8 bits or more,
// since every operation is bitwise. The rows never overlap here (a row copied onto itself goes
// through the scratch row first).
template <class Op>
void Bytewise(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n, Op op) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, d + i, 8);
    std::memcpy(&b, s + i, 8);
    a = op(a, b);
    std::memcpy(d + i, &a, 8);
  }
  for (; i < n; ++i) d[i] = static_cast<uint8_t>(op(uint64_t{d[i]}, uint64_t{s[i]}));
}

void CombineBytes(const RopForm& f, uint8_t* d, const uint8_t* s, size_t n) {
  switch (f.kind) {
    case RopForm::Kind::Copy:
      std::memmove(d, s, n);
      return;
    case RopForm::Kind::And:
      return Bytewise(d, s, n, [](uint64_t a, uint64_t b) { return a & b; });
    case RopForm::Kind::Paint:
      return Bytewise(d, s, n, [](uint64_t a, uint64_t b) { return a | b; });
    case RopForm::Kind::NotCopy:
      return Bytewise(d, s, n, [](uint64_t, uint64_t b) { return ~b; });
    case RopForm::Kind::Other: {
      const uint64_t ac = f.andConst ? ~uint64_t{0} : 0, as = f.andSource ? ~uint64_t{0} : 0;
      const uint64_t xc = f.xorConst ? ~uint64_t{0} : 0, xs = f.xorSource ? ~uint64_t{0} : 0;
      auto op = [=](uint64_t a, uint64_t b) { return (a & (ac ^ (b & as))) ^ (xc ^ (b & xs)); };
      if (s != nullptr) return Bytewise(d, s, n, op);
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(op(d[i], 0));
      return;
    }
  }
}

bool SameLayout(const Bitmap& a, const Bitmap& b) {
  if (a.format != b.format) return false;
  if (a.format == &kMasks16Format)
    return std::memcmp(a.channels, b.channels, sizeof a.channels) == 0;
  if (a.format->palette)
    return a.paletteSize == b.paletteSize &&
           std::memcmp(a.palette, b.palette, sizeof(Rgb) * a.paletteSize) == 0;
  return true;
}

// How source values become destination values, decided once per copy.
class Converter {
 public:
  Converter(const Bitmap& src, const DeviceContext& srcDc, const Bitmap& dst,
            const DeviceContext& dstDc)
      : src_(src), dst_(dst) {
    if (dst.format == &kMonoFormat) {
      if (src.format == &kMonoFormat) {
        kind_ = Kind::Raw;
      } else {
        // Colour to monochrome: 1 exactly where the stored value equals the source DC's
        // background colour as the source format stores it (unused bits included).
        kind_ = Kind::ToMono;
        key_ = StoredValueOf(src, srcDc.background);
      }
    } else if (src.format == &kMonoFormat) {
      // Monochrome to colour: 0 takes the destination DC's text colour, 1 its background.
      kind_ = Kind::Table;
      tableSize_ = 2;
      table_[0] = StoredValueOf(dst, dstDc.text);
      table_[1] = StoredValueOf(dst, dstDc.background);
    } else if (SameLayout(src, dst)) {
      kind_ = Kind::Raw;
    } else if (src.format->palette) {
      // Through each entry's colour; into a colour table by the plain nearest entry.
      kind_ = Kind::Table;
      tableSize_ = static_cast<uint32_t>(src.paletteSize);
      for (int i = 0; i < src.paletteSize; ++i)
        table_[i] = dst.format->fromRgb(dst, src.palette[i]);
    } else if (dst.format->palette && dst.format->bitsPerPixel >= 4) {
      kind_ = Kind::Quantised;
      quantised_ = QuantisedLookup(dst);
    } else {
      kind_ = Kind::Colour;
    }
  }

  bool raw() const { return kind_ == Kind::Raw; }
  bool monoSource() const { return src_.format == &kMonoFormat && kind_ == Kind::Table; }
  uint32_t tableValue(int i) const { return table_[i]; }

  uint32_t operator()(uint32_t s) const {
    switch (kind_) {
      case Kind::Raw:
        return s;
      case Kind::ToMono:
        return s == key_ ? 1 : 0;
      case Kind::Table:
        return s < tableSize_ ? table_[s] : 0;
      case Kind::Quantised: {
        const Rgb c = src_.format->toRgb(src_, s);
        return quantised_[((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F)];
      }
      case Kind::Colour:
        return dst_.format->fromRgb(dst_, src_.format->toRgb(src_, s));
    }
    return 0;
  }

 private:
  enum class Kind { Raw, ToMono, Table, Quantised, Colour };
  const Bitmap& src_;
  const Bitmap& dst_;
  Kind kind_ = Kind::Colour;
  uint32_t key_ = 0;
  uint32_t table_[256];  // the first tableSize_ entries are filled
  uint32_t tableSize_ = 0;
  const uint8_t* quantised_ = nullptr;
};

// A 1-bit source row expanded into destination values of Bytes bytes each.
template <int Bytes>
void ExpandMonoAs(const uint8_t* __restrict row, int sx, int n, uint32_t v0, uint32_t v1,
                  uint8_t* __restrict out) {
  uint8_t b[2][4];
  std::memcpy(b[0], &v0, 4);
  std::memcpy(b[1], &v1, 4);
  for (int i = 0; i < n; ++i) {
    const int x = sx + i;
    const uint8_t* v = b[(row[x >> 3] >> (7 - (x & 7))) & 1];
    for (int k = 0; k < Bytes; ++k) out[i * Bytes + k] = v[k];
  }
}

void ExpandMono(const uint8_t* row, int sx, int n, uint32_t v0, uint32_t v1, int bytes,
                uint8_t* out) {
  switch (bytes) {
    case 1:
      return ExpandMonoAs<1>(row, sx, n, v0, v1, out);
    case 2:
      return ExpandMonoAs<2>(row, sx, n, v0, v1, out);
    case 3:
      return ExpandMonoAs<3>(row, sx, n, v0, v1, out);
    default:
      return ExpandMonoAs<4>(row, sx, n, v0, v1, out);
  }
}

struct Area {
  int x, y, width, height, sx, sy;
};

// The three-way intersection that Win32 copies: destination rectangle, destination bitmap, and
// the source rectangle clipped to the source bitmap, always as a plain translation.
bool Clip(int x, int y, int w, int h, int sx, int sy, const Bitmap& dst, const Bitmap* src,
          Area* out) {
  int64_t dx0 = x, dy0 = y, sx0 = sx, sy0 = sy, width = w, height = h;
  // Measured: a negative size covers the pixels ending at (x, y), with no mirroring.
  if (width < 0) {
    dx0 += width + 1;
    sx0 += width + 1;
    width = -width;
  }
  if (height < 0) {
    dy0 += height + 1;
    sy0 += height + 1;
    height = -height;
  }
  int64_t dx1 = dx0 + width, dy1 = dy0 + height;
  const int64_t offX = sx0 - dx0, offY = sy0 - dy0;
  dx0 = std::max<int64_t>(dx0, 0);
  dy0 = std::max<int64_t>(dy0, 0);
  dx1 = std::min<int64_t>(dx1, dst.width);
  dy1 = std::min<int64_t>(dy1, dst.height);
  if (src != nullptr) {
    dx0 = std::max<int64_t>(dx0, -offX);
    dy0 = std::max<int64_t>(dy0, -offY);
    dx1 = std::min<int64_t>(dx1, src->width - offX);
    dy1 = std::min<int64_t>(dy1, src->height - offY);
  }
  if (dx0 >= dx1 || dy0 >= dy1) return false;
  *out = {static_cast<int>(dx0),       static_cast<int>(dy0),        static_cast<int>(dx1 - dx0),
          static_cast<int>(dy1 - dy0), static_cast<int>(dx0 + offX), static_cast<int>(dy0 + offY)};
  return true;
}

void CopyRows(const RopForm& rop, const Area& a, const Bitmap* src, const Converter* convert,
              Bitmap& dst) {
  const PixelFormat& df = *dst.format;
  const bool byteFormat = df.bitsPerPixel >= 8;
  const int bytes = df.bitsPerPixel / 8;
  // Rows overlap only within one bitmap; then a downward move runs from the bottom up.
  const bool upward = src == &dst && a.y > a.sy;
  // Kept between calls, so that a copy allocates nothing once the rows it needs have been seen.
  thread_local std::vector<uint8_t> scratch;
  thread_local std::vector<uint32_t> values;
  const size_t rowBytes = static_cast<size_t>(a.width) * bytes;
  if (byteFormat && scratch.size() < rowBytes) scratch.resize(rowBytes);
  if (!byteFormat && values.size() < static_cast<size_t>(a.width)) values.resize(a.width);

  for (int i = 0; i < a.height; ++i) {
    const int r = upward ? a.height - 1 - i : i;
    uint8_t* drow = dst.row(a.y + r);
    const uint8_t* srow = src ? src->row(a.sy + r) : nullptr;
    if (byteFormat) {
      uint8_t* d = drow + static_cast<size_t>(a.x) * bytes;
      const uint8_t* s = nullptr;
      if (src != nullptr) {
        if (convert->raw()) {
          s = srow + static_cast<size_t>(a.sx) * bytes;
          // The same row of the same bitmap: only a plain copy may read what it writes.
          if (src == &dst && a.y == a.sy && rop.kind != RopForm::Kind::Copy) {
            std::memcpy(scratch.data(), s, rowBytes);
            s = scratch.data();
          }
        } else if (convert->monoSource()) {
          ExpandMono(srow, a.sx, a.width, convert->tableValue(0), convert->tableValue(1), bytes,
                     scratch.data());
          s = scratch.data();
        } else {
          const PixelFormat& sf = *src->format;
          for (int k = 0; k < a.width; ++k)
            df.put(scratch.data(), k, (*convert)(sf.get(srow, a.sx + k)));
          s = scratch.data();
        }
      }
      CombineBytes(rop, d, s, rowBytes);
    } else {
      for (int k = 0; k < a.width; ++k)
        values[k] = src ? (*convert)(src->format->get(srow, a.sx + k)) : 0;
      for (int k = 0; k < a.width; ++k) {
        const uint32_t d = df.get(drow, a.x + k);
        df.put(drow, a.x + k, Apply(rop, d, values[k]) & df.rawMask);
      }
    }
  }
}

}  // namespace
}  // namespace standin::gdi

using namespace standin::gdi;

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
  NotifyBitBlt(destination, x, y, width, height);
  const RopForm form = FormOf(rop);
  Lock lock;
  Objects& objects = lock.objects();
  DeviceContext* dstDc = DeviceContextOf(objects, destination);
  if (dstDc == nullptr || !form.valid) return FALSE;  // last error unchanged, as measured
  DeviceContext* srcDc = nullptr;
  if (form.usesSource) {
    srcDc = DeviceContextOf(objects, source);
    if (srcDc == nullptr) return FALSE;
  }
  Bitmap& dst = *SelectedBitmap(objects, *dstDc);
  Bitmap* src = srcDc ? SelectedBitmap(objects, *srcDc) : nullptr;
  Area area;
  if (!Clip(x, y, width, height, sourceX, sourceY, dst, src, &area)) return TRUE;
  if (src != nullptr) {
    const Converter convert(*src, *srcDc, dst, *dstDc);
    CopyRows(form, area, src, &convert, dst);
  } else {
    CopyRows(form, area, nullptr, nullptr, dst);
  }
  return TRUE;
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  Lock lock;
  Objects& objects = lock.objects();
  DeviceContext* context = DeviceContextOf(objects, dc);
  if (context == nullptr) return CLR_INVALID;
  const Bitmap& b = *SelectedBitmap(objects, *context);
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
  return ColorRefOf(b.format->toRgb(b, b.format->get(b.row(y), x)));
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
  Lock lock;
  Objects& objects = lock.objects();
  DeviceContext* context = DeviceContextOf(objects, dc);
  if (context == nullptr) return CLR_INVALID;
  Bitmap& b = *SelectedBitmap(objects, *context);
  // Measured: outside the bitmap the requested colour comes back.
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return color;
  const uint32_t raw = StoredValueOf(b, color);
  b.format->put(b.row(y), x, raw);
  return ColorRefOf(b.format->toRgb(b, raw));
}
