#include "pixel_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pixel_formats.h"
#include "pixel_rows.h"

namespace flipbook::pixels {
namespace {

// What of a copy GDI carries out: destination (x, y) and source (sx, sy), width x height.
struct Area {
  int32_t x, y, sx, sy, width, height;
};

template <class Int>
Int Max(Int a, Int b) {
  return a > b ? a : b;
}
template <class Int>
Int Min(Int a, Int b) {
  return a < b ? a : b;
}

// The intersection of the destination rectangle, the destination image and the source rectangle
// clipped to the source image, always a plain translation. A negative size covers the pixels
// that end at the given corner, without mirroring. False when nothing is left. Reckoned in Int,
// which must hold every sum of three of the arguments and the images' sizes.
template <class Int>
inline __attribute__((always_inline)) bool ClipIn(int32_t srcX, int32_t srcY, int32_t width,
                                                  int32_t height, const PixelImage& source,
                                                  const PixelImage& destination, int32_t destX,
                                                  int32_t destY, Area* out) {
  Int dx0 = destX, dy0 = destY, sx0 = srcX, sy0 = srcY, w = width, h = height;
  if (w < 0) {
    dx0 += w + 1;
    sx0 += w + 1;
    w = -w;
  }
  if (h < 0) {
    dy0 += h + 1;
    sy0 += h + 1;
    h = -h;
  }
  const Int offX = sx0 - dx0, offY = sy0 - dy0;
  const Int x0 = Max<Int>(Max<Int>(dx0, 0), -offX), y0 = Max<Int>(Max<Int>(dy0, 0), -offY);
  const Int x1 = Min<Int>(Min<Int>(dx0 + w, destination.width), source.width - offX);
  const Int y1 = Min<Int>(Min<Int>(dy0 + h, destination.height), source.height - offY);
  if (x0 >= x1 || y0 >= y1) return false;
  *out = {static_cast<int32_t>(x0),        static_cast<int32_t>(y0),
          static_cast<int32_t>(x0 + offX), static_cast<int32_t>(y0 + offY),
          static_cast<int32_t>(x1 - x0),   static_cast<int32_t>(y1 - y0)};
  return true;
}

// Within (-2^28, 2^28): three of them and one more add up to less than 2^31. Wanted only where
// pointers are 32 bits wide.
[[maybe_unused]] inline bool Near(int32_t v) {
  constexpr uint32_t kNear = 1u << 28;
  return static_cast<uint32_t>(v) + kNear < 2 * kNear;
}

// ClipIn in 64 bits; on a 32-bit processor in its own width for the copies callers make.
inline __attribute__((always_inline)) bool Clip(int32_t srcX, int32_t srcY, int32_t width,
                                                int32_t height, const PixelImage& source,
                                                const PixelImage& destination, int32_t destX,
                                                int32_t destY, Area* out) {
  if constexpr (sizeof(void*) < sizeof(int64_t)) {
    if (Near(srcX) && Near(srcY) && Near(width) && Near(height) && Near(destX) && Near(destY) &&
        Near(source.width) && Near(source.height) && Near(destination.width) &&
        Near(destination.height)) {
      return ClipIn<int32_t>(srcX, srcY, width, height, source, destination, destX, destY, out);
    }
  }
  return ClipIn<int64_t>(srcX, srcY, width, height, source, destination, destX, destY, out);
}

inline bool HasPixels(const PixelImage& image) {
  return image.bits != nullptr && image.width > 0 && image.height > 0;
}

bool Usable(const PixelImage& image) {
  const int32_t b = image.bitsPerPixel;
  return HasPixels(image) && (b == 8 || b == 16 || b == 24 || b == 32);
}

uint8_t* At(const PixelImage& image, int32_t x, int32_t y) {
  return image.bits + static_cast<std::ptrdiff_t>(y) * image.stride +
         static_cast<std::ptrdiff_t>(x) * (image.bitsPerPixel / 8);
}

MaskedRow MaskedRowFor(int32_t sourceBits, int32_t destinationBits) {
  const RowOperations& rows = Rows();
  if (sourceBits == destinationBits) {
    switch (sourceBits) {
      case 8:
        return rows.masked8;
      case 16:
        return rows.masked16;
      case 24:
        return rows.masked24;
      default:
        return rows.masked32;
    }
  }
  if (sourceBits == 32 && destinationBits == 24) return rows.masked32To24;
  if (sourceBits == 24 && destinationBits == 32) return rows.masked24To32;
  return nullptr;
}

UnderRow UnderRowFor(int32_t sourceBits, int32_t destinationBits) {
  const RowOperations& rows = Rows();
  if (sourceBits == 32 && destinationBits == 24) return rows.under32To24;
  if (sourceBits != destinationBits) return nullptr;
  switch (sourceBits) {
    case 8:
      return rows.under8;
    case 16:
      return rows.under16;
    case 24:
      return rows.under24;
    case 32:
      return rows.under32;
    default:
      return nullptr;
  }
}

template <class Format>
bool FromTop(const PixelImage& image, const OpaqueRows& opaque) {
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* p = At(image, 0, y);
    for (int32_t x = 0; x < image.width; ++x, p += Format::kBytes) {
      const uint32_t v = Format::Load(p);
      if ((v & ~Format::kWhite) != 0 || (v != 0 && !opaque.IsOpaque(x, y))) return false;
    }
  }
  return true;
}

}  // namespace

bool CopiesUnder(int32_t sourceBits, int32_t destinationBits) {
  return UnderRowFor(sourceBits, destinationBits) != nullptr;
}

bool CopyUnder(const PixelImage& source, const OpaqueRows* opaque, int32_t srcX, int32_t srcY,
               int32_t width, int32_t height, const PixelImage& destination, int32_t destX,
               int32_t destY, const CoverRows& cover, ChangedArea* changed, ShownRows* shown) {
  *changed = {};
  const bool known = shown != nullptr && shown->known;
  if (shown != nullptr) shown->known = false;
  const bool byRows =
      cover.wordsPerRow == WordsPerOpaqueRow(destination.width) && cover.wordsPerColumn == 1;
  const bool byColumns = cover.wordsPerRow == 1 && cover.wordsPerColumn == destination.height;
  // A row form for the two formats makes them usable ones.
  const UnderRow row = UnderRowFor(source.bitsPerPixel, destination.bitsPerPixel);
  if (row == nullptr || !HasPixels(source) || !HasPixels(destination) || cover.words == nullptr ||
      !(byRows || byColumns) || source.bits == destination.bits) {
    return false;
  }
  if (opaque != nullptr && (opaque->words == nullptr || opaque->width != source.width ||
                            opaque->height != source.height)) {
    return false;
  }
  Area a;
  // Most copies of a frame lie within both images, as they are.
  const bool inside = width > 0 && height > 0 && srcX >= 0 && srcY >= 0 && destX >= 0 &&
                      destY >= 0 && width <= source.width - srcX &&
                      height <= source.height - srcY && width <= destination.width - destX &&
                      height <= destination.height - destY;
  if (inside) {
    a = {destX, destY, srcX, srcY, width, height};
  } else if (!Clip(srcX, srcY, width, height, source, destination, destX, destY, &a)) {
    return true;
  }
  uint32_t* shownWords = nullptr;
  bool shownKnown = false;
  if (shown != nullptr && shown->words != nullptr &&
      int64_t{WordsPerRecord(a.width)} * a.height <= shown->capacity) {
    shownWords = shown->words;
    shownKnown = known && shown->x == a.x && shown->y == a.y && shown->width == a.width &&
                 shown->height == a.height;
    shown->x = a.x;
    shown->y = a.y;
    shown->width = a.width;
    shown->height = a.height;
    shown->known = true;
  }
  const uint32_t* opaqueFrom =
      opaque == nullptr ? nullptr
                        : opaque->words + static_cast<std::ptrdiff_t>(a.sy) * opaque->wordsPerRow;
  // Most copies of a frame: where the row form walks them column by column, straight there.
  const bool oneColumn = a.width == 32 && byColumns && source.bitsPerPixel == 32 &&
                         destination.bitsPerPixel == 32 &&
                         (opaque == nullptr || (opaque->wordsPerRow == 1 && a.sx == 0));
  const int record = shownWords == nullptr ? 0 : shownKnown ? 2 : 1;
  const UnderColumn column = oneColumn ? Rows().under32Column[record] : nullptr;
  if (column != nullptr) {
    column(At(source, a.sx, a.sy), source.stride, opaqueFrom,
           cover.words + a.y + static_cast<std::ptrdiff_t>(a.x / 32) * cover.wordsPerColumn,
           cover.wordsPerColumn, a.x & 31, At(destination, a.x, a.y), destination.stride, a.height,
           changed, shownWords);
  } else {
    row(At(source, a.sx, a.sy), source.stride, opaqueFrom,
        opaque == nullptr ? 0 : opaque->wordsPerRow, a.sx,
        cover.words + static_cast<std::ptrdiff_t>(a.y) * cover.wordsPerRow, cover.wordsPerRow,
        cover.wordsPerColumn, a.x, At(destination, a.x, a.y), destination.stride, a.width, a.height,
        changed, shownWords, shownKnown);
  }
  if (!changed->Empty()) {
    *changed = {changed->left + a.x, changed->top + a.y, changed->right + a.x,
                changed->bottom + a.y};
  }
  return true;
}

void ForgetCovered(const CoverRows& cover, const ShownRows& shown) {
  if (!shown.known || shown.words == nullptr || cover.words == nullptr) return;
  const int32_t perRow = WordsPerRecord(shown.width), whole = shown.width / 32;
  const int shift = shown.x & 31;
  const std::ptrdiff_t column = cover.wordsPerColumn;
  const uint32_t* coverRow = cover.words + static_cast<std::ptrdiff_t>(shown.y) * cover.wordsPerRow;
  uint32_t* record = shown.words;
  if (perRow == 1 && cover.wordsPerRow == 1) {
    // A record of one word a row over a cover of one word a row (most records of a frame, whose
    // cover is laid out column by column): the cover's words of the rows follow one another, in
    // the record's column and the next one, as the record's words do. A cover has room past its
    // last column; laid out row by row, one word a row means a frame at most 32 pixels wide, and
    // the next word's bits lie past the frame's width, outside `within`.
    Rows().forgetColumn(record, coverRow + static_cast<std::ptrdiff_t>(shown.x / 32) * column,
                        cover.wordsPerColumn, shift, LowBits(shown.width), shown.height);
    return;
  }
  for (int32_t r = 0; r < shown.height; ++r, coverRow += cover.wordsPerRow, record += perRow) {
    // Whole words of 32 pixels lie within the row: each is one word of the cover, or two.
    const uint32_t* word = coverRow + shown.x / 32 * column;
    for (int32_t k = 0; k < whole; ++k, word += column) {
      record[k] &= ~(shift == 0 ? word[0] : (word[0] >> shift) | (word[column] << (32 - shift)));
    }
    if (whole < perRow) {
      record[whole] &= ~CoverBits(coverRow, cover.wordsPerColumn, int64_t{shown.x} + 32 * whole,
                                  shown.width - 32 * whole);
    }
  }
}

bool ComposesFromTop(const PixelImage& image, const OpaqueRows& opaque) {
  if (!Usable(image) || opaque.words == nullptr || opaque.width != image.width ||
      opaque.height != image.height) {
    return false;
  }
  switch (image.bitsPerPixel) {
    case 8:
      return FromTop<Format8>(image, opaque);
    case 16:
      return FromTop<Format16>(image, opaque);
    case 24:
      return FromTop<Format24>(image, opaque);
    default:
      return FromTop<Format32>(image, opaque);
  }
}

bool CopyPixels(const PixelImage& source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                const PixelImage& destination, int32_t destX, int32_t destY) {
  if (!Usable(source) || !Usable(destination)) return false;
  const int32_t from = source.bitsPerPixel, to = destination.bitsPerPixel;
  ConvertRow convert = nullptr;
  if (from != to) {
    if (from == 24 && to == 32) {
      convert = Rows().rgb24To32;
    } else if (from == 32 && to == 24) {
      convert = Rows().rgb32To24;
    } else {
      return false;
    }
  }
  if (source.bits == destination.bits) {
    return MovePixels(destination, srcX, srcY, width, height, destX, destY);
  }
  Area a;
  if (!Clip(srcX, srcY, width, height, source, destination, destX, destY, &a)) return true;
  if (convert != nullptr) {
    convert(At(source, a.sx, a.sy), source.stride, At(destination, a.x, a.y), destination.stride,
            a.width, a.height);
    return true;
  }
  const size_t rowBytes = static_cast<size_t>(a.width) * (to / 8);
  // Whole rows of both images with nothing between them are one run of bytes.
  if (rowBytes == static_cast<size_t>(source.stride) && source.stride == destination.stride) {
    std::memcpy(At(destination, a.x, a.y), At(source, a.sx, a.sy), rowBytes * a.height);
    return true;
  }
  Rows().copyRows(At(source, a.sx, a.sy), source.stride, At(destination, a.x, a.y),
                  destination.stride, rowBytes, a.height);
  return true;
}

namespace {

// A copy through the source's opaque bits by `row` (null: the formats are not covered).
bool CopyThroughMask(MaskedRow row, const PixelImage& source, const OpaqueRows& opaque,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                     const PixelImage& destination, int32_t destX, int32_t destY) {
  if (!Usable(source) || !Usable(destination) || opaque.words == nullptr ||
      opaque.width != source.width || opaque.height != source.height) {
    return false;
  }
  // Within one image the two passes of GDI read what the first one wrote; no caller does that.
  if (row == nullptr || source.bits == destination.bits) return false;
  Area a;
  if (!Clip(srcX, srcY, width, height, source, destination, destX, destY, &a)) return true;
  row(At(source, a.sx, a.sy), source.stride,
      opaque.words + static_cast<std::ptrdiff_t>(a.sy) * opaque.wordsPerRow, opaque.wordsPerRow,
      a.sx, At(destination, a.x, a.y), destination.stride, a.width, a.height);
  return true;
}

}  // namespace

bool MaskedCopyPixels(const PixelImage& source, const OpaqueRows& opaque, int32_t srcX,
                      int32_t srcY, int32_t width, int32_t height, const PixelImage& destination,
                      int32_t destX, int32_t destY) {
  return CopyThroughMask(MaskedRowFor(source.bitsPerPixel, destination.bitsPerPixel), source,
                         opaque, srcX, srcY, width, height, destination, destX, destY);
}

bool CopyOpaquePixels(const PixelImage& source, const OpaqueRows& opaque, int32_t srcX,
                      int32_t srcY, int32_t width, int32_t height, const PixelImage& destination,
                      int32_t destX, int32_t destY) {
  const bool covered = source.bitsPerPixel == 32 && destination.bitsPerPixel == 32;
  return CopyThroughMask(covered ? Rows().opaque32 : nullptr, source, opaque, srcX, srcY, width,
                         height, destination, destX, destY);
}

void ClearUnusedBytes(const PixelImage& image, int32_t x, int32_t y, int32_t width,
                      int32_t height) {
  if (!Usable(image) || image.bitsPerPixel != 32) return;
  const int64_t x0 = Max<int64_t>(x, 0), y0 = Max<int64_t>(y, 0);
  const int64_t x1 = Min<int64_t>(int64_t{x} + width, image.width),
                y1 = Min<int64_t>(int64_t{y} + height, image.height);
  for (int64_t row = y0; row < y1; ++row) {
    uint8_t* p = At(image, static_cast<int32_t>(x0), static_cast<int32_t>(row));
    for (int64_t i = x0; i < x1; ++i, p += 4) p[3] = 0;
  }
}

bool MovePixels(const PixelImage& image, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                int32_t destX, int32_t destY) {
  if (!Usable(image)) return false;
  Area a;
  if (!Clip(srcX, srcY, width, height, image, image, destX, destY, &a)) return true;
  const size_t rowBytes = static_cast<size_t>(a.width) * (image.bitsPerPixel / 8);
  const MoveRow moveRow = Rows().moveRow;
  // Rows moving down go from the bottom up, so that none is read after it was written.
  const bool upward = a.y > a.sy;
  for (int32_t i = 0; i < a.height; ++i) {
    const int32_t r = upward ? a.height - 1 - i : i;
    moveRow(At(image, a.x, a.y + r), At(image, a.sx, a.sy + r), rowBytes);
  }
  return true;
}

bool FindOpaquePixels(const PixelImage& image, uint32_t* words) {
  if (!Usable(image)) return false;
  uint32_t white = Format32::kWhite;
  switch (image.bitsPerPixel) {
    case 8:
      white = 215;  // the cube's white
      break;
    case 16:
      white = Format16::kWhite;
      break;
    case 24:
      white = Format24::kWhite;
      break;
    default:
      break;
  }
  const int32_t perRow = WordsPerOpaqueRow(image.width);
  const int bytes = image.bitsPerPixel / 8;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* p = At(image, 0, y);
    uint32_t* row = words + static_cast<std::ptrdiff_t>(y) * perRow;
    std::memset(row, 0, sizeof(uint32_t) * perRow);
    for (int32_t x = 0; x < image.width; ++x, p += bytes) {
      uint32_t v;
      switch (bytes) {
        case 1:
          v = Format8::Load(p);
          break;
        case 2:
          v = Format16::Load(p);
          break;
        case 3:
          v = Load24(p);
          break;
        default:
          v = Load32(p);
          break;
      }
      // The raw value counts, unused bits too: 0xFFFFFFFF is not white at 32 bits.
      if (v != white) row[x / 32] |= 1u << (x % 32);
    }
  }
  return true;
}

}  // namespace flipbook::pixels
