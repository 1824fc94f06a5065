// BitBlt, GetPixel and SetPixel. A copy is clipped once and picks its row order once; then each
// source row is read as values, the values are brought into the destination's format, and each
// destination pixel is combined with its value in the raster operation's AND/XOR form.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi32_internal.h"

namespace standin::gdi {
namespace {

// The form of a raster operation code (gdi32_internal.h); false for one that uses the pattern,
// which no DC here has. Bit (s << 1) | d of the code's low four bits is the result for source
// bit s and destination bit d; the high four bits are the same again unless the pattern counts.
bool RopOf(DWORD rop, Rop* form, bool* usesSource) {
  const uint32_t code = (rop >> 16) & 0xFF;
  if ((code & 0x0F) != (code >> 4)) return false;
  auto result = [code](uint32_t s, uint32_t d) { return (code >> ((s << 1) | d)) & 1; };
  // For source bit s: X is the result for destination 0, and A whether destination 1 differs.
  const uint32_t x0 = result(0, 0), x1 = result(1, 0);
  const uint32_t a0 = x0 ^ result(0, 1), a1 = x1 ^ result(1, 1);
  auto all = [](uint32_t bit) { return bit ? ~0u : 0u; };
  form->andConst = all(a0);
  form->andSource = all(a0 ^ a1);
  form->xorConst = all(x0);
  form->xorSource = all(x0 ^ x1);
  *usesSource = x0 != x1 || a0 != a1;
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
        kind_ = Kind::Same;  // bits copied whatever the colours
      } else {
        // Colour to monochrome: 1 exactly where the stored value equals the source DC's
        // background colour as the source format stores it, unused bits included.
        kind_ = Kind::ToMono;
        key_ = StoredValueOf(src, srcDc.background);
      }
    } else if (src.format == &kMonoFormat) {
      // Monochrome to colour: 0 takes the destination DC's text colour, 1 its background.
      kind_ = Kind::Table;
      tableSize_ = 2;
      table_[0] = StoredValueOf(dst, dstDc.text);
      table_[1] = StoredValueOf(dst, dstDc.background);
    } else if (SameValues(src, dst)) {
      kind_ = Kind::Same;
    } else if (src.format->palette) {
      // Through each entry's colour; into a colour table by the plain nearest entry.
      kind_ = Kind::Table;
      tableSize_ = static_cast<uint32_t>(src.paletteSize);
      for (int i = 0; i < src.paletteSize; ++i)
        table_[i] = dst.format->fromRgb(dst, src.palette[i]);
    } else if (dst.format->palette && dst.format->bitsPerPixel >= 4) {
      // From 16, 24 or 32 bits into 4 or 8: the quantised nearest entry.
      kind_ = Kind::Quantised;
      quantised_ = QuantisedLookup(dst);
    } else if (src.format->bitsPerPixel >= 24 && dst.format->bitsPerPixel >= 24) {
      // 24 and 32 bits hold the same channels: the colour bytes as they are, X as 0.
      kind_ = Kind::Colour24;
    } else {
      kind_ = Kind::Colour;
    }
  }

  // Whether source values are destination values as they are.
  bool same() const { return kind_ == Kind::Same; }

  // The n source values brought into the destination's format, in place.
  void operator()(uint32_t* values, int n) const {
    switch (kind_) {
      case Kind::Same:
        return;
      case Kind::ToMono:
        for (int k = 0; k < n; ++k) values[k] = values[k] == key_ ? 1 : 0;
        return;
      case Kind::Table:
        for (int k = 0; k < n; ++k) values[k] = values[k] < tableSize_ ? table_[values[k]] : 0;
        return;
      case Kind::Quantised:
        for (int k = 0; k < n; ++k) {
          const Rgb c = src_.format->toRgb(src_, values[k]);
          values[k] = quantised_[((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F)];
        }
        return;
      case Kind::Colour24:
        for (int k = 0; k < n; ++k) values[k] &= 0xFFFFFF;
        return;
      case Kind::Colour:
        for (int k = 0; k < n; ++k)
          values[k] = dst_.format->fromRgb(dst_, src_.format->toRgb(src_, values[k]));
        return;
    }
  }

 private:
  enum class Kind { Same, ToMono, Table, Quantised, Colour24, Colour };

  const Bitmap& src_;
  const Bitmap& dst_;
  Kind kind_ = Kind::Colour;
  uint32_t key_ = 0;
  uint32_t table_[256] = {};  // the first tableSize_ entries are filled
  uint32_t tableSize_ = 0;
  const uint8_t* quantised_ = nullptr;
};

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

// The rows of a clipped area. Measured: a copy within one bitmap comes out as if through a
// temporary. Each row is read whole before it is written, which covers a move sideways; a move
// down takes the rows from the bottom up, so that no row is written before it is read.
void CopyArea(Objects& objects, const Rop& rop, const Area& a, const Bitmap* src,
              const Converter* convert, Bitmap& dst) {
  const bool upward = src == &dst && a.y > a.sy;
  // SRCCOPY of values as they are, whole bytes a pixel: each row's bytes moved as they stand,
  // which is what the loop below gives too, for the commonest copy (tiles, scrolls, windows),
  // without a call per pixel.
  const bool srcCopy =
      rop.andConst == 0 && rop.andSource == 0 && rop.xorConst == 0 && rop.xorSource == ~0u;
  if (src != nullptr && srcCopy && convert->same() && dst.format->bitsPerPixel >= 8) {
    const size_t bytes = static_cast<size_t>(dst.format->bitsPerPixel / 8);
    for (int i = 0; i < a.height; ++i) {
      const int r = upward ? a.height - 1 - i : i;
      std::memmove(dst.row(a.y + r) + a.x * bytes, src->row(a.sy + r) + a.sx * bytes,
                   a.width * bytes);
    }
    return;
  }
  if (objects.values.size() < static_cast<size_t>(a.width))
    objects.values.resize(static_cast<size_t>(a.width));
  uint32_t* values = objects.values.data();
  for (int i = 0; i < a.height; ++i) {
    const int r = upward ? a.height - 1 - i : i;
    if (src != nullptr) {
      src->format->readRow(src->row(a.sy + r), a.sx, a.width, values);
      (*convert)(values, a.width);
    } else {
      std::fill(values, values + a.width, 0u);
    }
    dst.format->combineRow(dst.row(a.y + r), a.x, a.width, values, rop);
  }
}

}  // namespace
}  // namespace standin::gdi

using namespace standin::gdi;

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
  Lock lock;
  const Slot* to = LiveSlot(destination, SlotKind::DeviceContext);
  if (to == nullptr) return FALSE;  // last error unchanged, as measured
  if (to->watched) NotifyBitBlt(destination, x, y, width, height);
  Rop form;
  bool usesSource = false;
  if (!RopOf(rop, &form, &usesSource)) return FALSE;
  const Slot* from = nullptr;
  if (usesSource) {
    from = LiveSlot(source, SlotKind::DeviceContext);
    if (from == nullptr) return FALSE;
  }
  Bitmap& dst = *to->bitmap;
  Bitmap* src = from != nullptr ? from->bitmap : nullptr;
  Area area;
  // Measured: TRUE whatever is left after clipping, nothing included.
  if (!Clip(x, y, width, height, sourceX, sourceY, dst, src, &area)) return TRUE;
  if (src != nullptr) {
    const Converter convert(*src, from->dc, dst, to->dc);
    CopyArea(lock.objects(), form, area, src, &convert, dst);
  } else {
    CopyArea(lock.objects(), form, area, nullptr, nullptr, dst);
  }
  return TRUE;
}

// Every call here has finished its drawing when it returns, so nothing waits to be flushed.
BOOL WINAPI GdiFlush() {
  return TRUE;
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  Lock lock;
  const Slot* context = LiveSlot(dc, SlotKind::DeviceContext);
  if (context == nullptr) return CLR_INVALID;
  const Bitmap& b = *context->bitmap;
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
  return ColorRefOf(b.format->toRgb(b, b.format->get(b.row(y), x)));
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
  Lock lock;
  const Slot* context = LiveSlot(dc, SlotKind::DeviceContext);
  if (context == nullptr) return CLR_INVALID;
  Bitmap& b = *context->bitmap;
  // Measured: outside the bitmap the requested colour comes back.
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return color;
  const uint32_t raw = StoredValueOf(b, color);
  b.format->put(b.row(y), x, raw);
  return ColorRefOf(b.format->toRgb(b, raw));
}
