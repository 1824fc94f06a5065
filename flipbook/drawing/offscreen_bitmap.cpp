#include "offscreen_bitmap.h"

#include <algorithm>
#include <climits>

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "drawing_failures.h"
#include "gdi_copies.h"
#include "host_services.h"

namespace flipbook {
namespace {

// The opaque pixels of the rendered image, as packed rows; null when the format is not the
// engine's or there is no memory for them.
uint32_t* FindOpaqueRows(const pixels::PixelImage& image) {
  if (image.bits == nullptr) return nullptr;
  const size_t words = static_cast<size_t>(pixels::WordsPerOpaqueRow(image.width)) *
                       static_cast<size_t>(image.height);
  auto* rows = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
  if (rows != nullptr && !pixels::FindOpaquePixels(image, rows)) {
    std::free(rows);
    rows = nullptr;
  }
  return rows;
}

}  // namespace

OffscreenBitmap::OffscreenBitmap(REALobject picture, int16_t pictureDepth, bool withMask)
    : depth(pictureDepth), hasMask(withMask) {
  // Without the service the description stays zero and so does the size: no pixels.
  hostabi::PictureDescription description = {};
  host::lockPictureDescription(picture, &description);
  width = static_cast<int32_t>(description.width);
  height = static_cast<int32_t>(description.height);
  dib = CreateDib(width, height, depth, &pixels);
  stride = pixels::DibStride(width, depth);
  {
    MemoryContext render(dib, kDestDCIsNil);
    const hostabi::HostRect whole = {0, 0, static_cast<int16_t>(height),
                                     static_cast<int16_t>(width)};
    host::drawPicturePrimitive(render.dc(), picture, &whole, 0);
  }
  if (withMask) {
    // The rows come from the rendered pixels by the rule GDI's mask follows below, before that
    // turns the white pixels black.
    if (!GdiFlush()) NoteDrawingFailure();
    opaqueRows = FindOpaqueRows(Image());
    // White against the background of a fresh DC, after rendering at this depth: at 8 and 16
    // bits every colour that the depth rounds to white counts as white.
    HBITMAP opaque = CreateBitmap(width, height, 1, 1, nullptr);
    if (opaque == nullptr) NoteDrawingFailure();
    BlitBitmaps(dib, 0, 0, width, height, opaque, 0, 0, kNotSrcCopy);  // 1: not white
    mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (mask == nullptr) NoteDrawingFailure();
    BlitBitmaps(dib, 0, 0, width, height, mask, 0, 0, kSrcCopy);   // 1: white
    BlitBitmaps(opaque, 0, 0, width, height, dib, 0, 0, kSrcAnd);  // white becomes black
    DeleteObject(opaque);
  }
  host::unlockPictureDescription(picture);
  // What GDI drew is in the memory before the layer's own copies read it.
  if (!GdiFlush()) NoteDrawingFailure();
  // The mask is made: the unused bytes of 32-bit pixels go, as a copy into 24 bits drops them.
  ClearUnusedBytes(0, 0, width, height);
  composesFromTop = opaqueRows != nullptr && pixels::ComposesFromTop(Image(), Opaque());
}

OffscreenBitmap::OffscreenBitmap(int16_t blankWidth, int16_t blankHeight, int16_t blankDepth,
                                 bool keepDepth)
    : width(blankWidth),
      height(blankHeight),
      depth(blankDepth > 24 && !keepDepth ? 24 : blankDepth) {
  dib = CreateDib(width, height, depth, &pixels);
  stride = pixels::DibStride(width, depth);
}

void OffscreenBitmap::ClearUnusedBytes(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w < 0) {
    x += w + 1;
    w = -w;
  }
  if (h < 0) {
    y += h + 1;
    h = -h;
  }
  Touch();
  pixels::ClearUnusedBytes(Image(), x, y, w, h);
}

OffscreenBitmap::~OffscreenBitmap() {
  ReleaseWindowSourceDC();
  if (windowCopy_) DeleteObject(windowCopy_);
  if (dib) DeleteObject(dib);
  if (mask) DeleteObject(mask);
  std::free(opaqueRows);
  std::free(cover_);
  std::free(coveredBlocks_);
  std::free(pixels24_);
  for (int32_t i = 0; i < shownSlotCount_; ++i) std::free(shownSlots_[i].rows.words);
  std::free(shownSlots_);
}

void OffscreenBitmap::BeginComposition() {
  stampAtBegin_ = stamp;
  // Numbers wrap after 2^32 compositions; 0 stays "none".
  if (++composition_ == 0) composition_ = 1;
}

void OffscreenBitmap::EndComposition() {
  // What was written meanwhile by other means may lie under the records made: none is kept.
  const bool whole = stamp == stampAtBegin_;
  const uint32_t previous = composition_ == 1 ? UINT32_MAX : composition_ - 1;
  const bool carried = whole && stampAtEnd_ != 0 && stampAtBegin_ == stampAtEnd_;
  if (carried && coveredTop_ >= coveredBottom_) {
    // Nothing was drawn: the records stand as the last composition left them, and count as its.
    composition_ = previous;
  } else if (carried) {
    // The records of the last composition whose copies this one did not make still hold where
    // this one's copies took nothing.
    const pixels::CoverRows cover = Cover();
    for (int32_t i = 0; i < shownSlotCount_; ++i) {
      ShownSlot& s = shownSlots_[i];
      if (s.composition != previous) continue;
      const pixels::ShownRows& r = s.rows;
      if (AnyBlockNoted(r.x, r.y, r.width, r.height)) {
        if (cover.words == nullptr) {
          s.composition = 0;
          continue;
        }
        pixels::ForgetCovered(cover, r);
      }
      s.composition = composition_;
    }
  }
  Touch();
  stampAtEnd_ = whole ? stamp : 0;
}

bool OffscreenBitmap::AnyBlockNoted(int32_t x, int32_t y, int32_t w, int32_t h) const {
  if (coveredBlocks_ == nullptr) return true;
  if (w <= 0 || h <= 0) return false;
  const int32_t left = std::max(x, 0) / kBlock, top = std::max(y, 0) / kBlock;
  const int32_t right = std::min((int64_t{x} + w - 1) / kBlock, int64_t{blockColumns_} - 1);
  const int32_t bottom = std::min((int64_t{y} + h - 1) / kBlock, int64_t{blockRows_} - 1);
  for (int32_t by = top; by <= bottom; ++by) {
    for (int32_t bx = left; bx <= right; ++bx) {
      if ((coveredBlocks_[by * blockWords_ + bx / 32] >> (bx % 32)) & 1u) return true;
    }
  }
  return false;
}

pixels::ShownRows* OffscreenBitmap::ShownFor(int32_t slot, const OffscreenBitmap* source,
                                             int32_t srcX, int32_t srcY, int32_t copyWidth,
                                             int32_t copyHeight, int32_t destX, int32_t destY) {
  if (slot < 0 || source == nullptr || copyWidth <= 0 || copyHeight <= 0) return nullptr;
  if (slot >= shownSlotCount_) {
    const int64_t count = std::max<int64_t>(int64_t{slot} + 1, int64_t{shownSlotCount_} * 2);
    if (count > INT32_MAX / static_cast<int64_t>(sizeof(ShownSlot))) return nullptr;
    auto* grown = static_cast<ShownSlot*>(
        std::realloc(shownSlots_, static_cast<size_t>(count) * sizeof(ShownSlot)));
    if (grown == nullptr) return nullptr;
    for (int64_t i = shownSlotCount_; i < count; ++i) grown[i] = {};
    shownSlots_ = grown;
    shownSlotCount_ = static_cast<int32_t>(count);
  }
  ShownSlot& s = shownSlots_[slot];
  const int64_t words = int64_t{pixels::WordsPerRecord(copyWidth)} * copyHeight;
  if (words > s.rows.capacity) {
    if (words > INT32_MAX / 4) return nullptr;
    std::free(s.rows.words);
    s = {};
    s.rows.words = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(words) * 4));
    if (s.rows.words == nullptr) return nullptr;
    s.rows.capacity = static_cast<int32_t>(words);
  }
  const uint32_t previous = composition_ == 1 ? UINT32_MAX : composition_ - 1;
  s.rows.known = stampAtEnd_ != 0 && stampAtBegin_ == stampAtEnd_ && stamp == stampAtBegin_ &&
                 s.composition == previous && s.sourceStamp == source->stamp && s.srcX == srcX &&
                 s.srcY == srcY && s.width == copyWidth && s.height == copyHeight &&
                 s.destX == destX && s.destY == destY;
  s.composition = 0;
  if (!s.rows.known) {  // else it was made for this very copy
    s.sourceStamp = source->stamp;
    s.srcX = srcX;
    s.srcY = srcY;
    s.width = copyWidth;
    s.height = copyHeight;
    s.destX = destX;
    s.destY = destY;
  }
  return &s.rows;
}

void OffscreenBitmap::KeepShown(int32_t slot) {
  if (slot < 0 || slot >= shownSlotCount_ || !shownSlots_[slot].rows.known) return;
  shownSlots_[slot].composition = composition_;
}

pixels::PixelImage OffscreenBitmap::ConvertedImage() const {
  const pixels::PixelImage converted = {pixels24_, pixels::DibStride(width, 24), width, height, 24};
  if (pixels24_ != nullptr) return converted;
  pixels24_ = static_cast<uint8_t*>(
      std::malloc(static_cast<size_t>(converted.stride) * static_cast<size_t>(height)));
  if (pixels24_ == nullptr) return Image();
  pixels::PixelImage made = converted;
  made.bits = pixels24_;
  pixels::CopyPixels(Image(), 0, 0, width, height, made, 0, 0);
  return made;
}

pixels::CoverRows OffscreenBitmap::MakeCover() {
  // Column by column: the rows of a step of 32 pixels lie one after another, for the steps of a
  // copy's rows to be reckoned together.
  if (cover_ == nullptr && pixels != nullptr && width > 0 && height > 0) {
    cover_ = static_cast<uint32_t*>(std::calloc(
        static_cast<size_t>(pixels::ColumnCoverWords(width, height)), sizeof(uint32_t)));
  }
  // The blocks NoteCovered notes, made with the cover (a copy notes them only once it is there).
  if (cover_ != nullptr && coveredBlocks_ == nullptr) {
    blockColumns_ = (width + kBlock - 1) / kBlock;
    blockRows_ = (height + kBlock - 1) / kBlock;
    blockWords_ = (blockColumns_ + 31) / 32;
    coveredBlocks_ = static_cast<uint32_t*>(std::calloc(
        static_cast<size_t>(blockWords_) * static_cast<size_t>(blockRows_), sizeof(uint32_t)));
  }
  if (cover_ == nullptr) return {};
  return {cover_, 1, height};
}

void OffscreenBitmap::NoteCovered(int32_t x, int32_t y, int32_t w, int32_t rows) {
  const int32_t top = std::max(y, 0), left = std::max(x, 0);
  const auto bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + rows, height));
  const auto right = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w, width));
  if (top >= bottom || left >= right) return;
  if (coveredBlocks_ != nullptr) {
    // All four are at least 0 here.
    const auto first = static_cast<uint32_t>(left) / kBlock,
               last = static_cast<uint32_t>(right - 1) / kBlock;
    const auto firstRow = static_cast<uint32_t>(top) / kBlock,
               lastRow = static_cast<uint32_t>(bottom - 1) / kBlock;
    uint32_t* row =
        coveredBlocks_ + static_cast<size_t>(firstRow) * static_cast<size_t>(blockWords_);
    if (first / 32 == last / 32) {
      // The blocks of each row in one word, as for every copy into a frame up to 1024 pixels
      // wide: one mask for all the rows.
      const uint32_t bits = (~0u >> (31 - last % 32)) & (~0u << (first % 32));
      for (uint32_t by = firstRow; by <= lastRow; ++by, row += blockWords_) row[first / 32] |= bits;
    } else {
      for (uint32_t by = firstRow; by <= lastRow; ++by, row += blockWords_) {
        for (uint32_t word = first / 32; word <= last / 32; ++word) {
          const uint32_t from = word == first / 32 ? first % 32 : 0;
          const uint32_t to = word == last / 32 ? last % 32 : 31;
          row[word] |= (~0u >> (31 - to)) & (~0u << from);
        }
      }
    }
  }
  const bool none = coveredTop_ >= coveredBottom_;
  coveredTop_ = none ? top : std::min(coveredTop_, top);
  coveredBottom_ = none ? bottom : std::max(coveredBottom_, bottom);
}

void OffscreenBitmap::ClearCover() {
  if (cover_ != nullptr && coveredTop_ < coveredBottom_) {
    const auto rows = static_cast<size_t>(coveredBottom_ - coveredTop_);
    for (int32_t k = 0; k < pixels::WordsPerOpaqueRow(width); ++k) {
      std::memset(cover_ + static_cast<size_t>(k) * static_cast<size_t>(height) +
                      static_cast<size_t>(coveredTop_),
                  0, rows * sizeof(uint32_t));
    }
  }
  coveredTop_ = coveredBottom_ = 0;
  if (coveredBlocks_ != nullptr) {
    std::memset(
        coveredBlocks_, 0,
        static_cast<size_t>(blockWords_) * static_cast<size_t>(blockRows_) * sizeof(uint32_t));
  }
}

HDC OffscreenBitmap::WindowSourceDC(int32_t x, int32_t y, int32_t copyWidth,
                                    int32_t copyHeight) const {
  if (dib == nullptr) return nullptr;
  if (windowSource_ == nullptr) {
    windowSource_ = CreateCompatibleDC(nullptr);
    if (windowSource_ == nullptr) {
      OutputDebugStringA(kSrcDCIsNil);
      NoteDrawingFailure();
      return nullptr;
    }
    // Without memory for the copy, GDI converts as it copies.
    if (depth == 24 && pixels != nullptr)
      windowCopy_ = CreateDib(width, height, 32, &windowCopyPixels_);
    windowSourcePrevious_ = SelectObject(windowSource_, windowCopy_ ? windowCopy_ : dib);
    if (windowSourcePrevious_ == nullptr) {
      // The DC still holds its default bitmap, which a copy would show: none is kept.
      NoteDrawingFailure();
      ReleaseWindowSourceDC();
      return nullptr;
    }
  }
  if (windowCopy_ != nullptr) {
    const pixels::PixelImage copy = {windowCopyPixels_, pixels::DibStride(width, 32), width, height,
                                     32};
    pixels::CopyPixels(Image(), x, y, copyWidth, copyHeight, copy, x, y);
  }
  return windowSource_;
}

void OffscreenBitmap::ReleaseWindowSourceDC() const {
  if (windowSource_ == nullptr) return;
  if (windowSourcePrevious_ != nullptr) SelectObject(windowSource_, windowSourcePrevious_);
  DeleteDC(windowSource_);
  windowSource_ = nullptr;
  windowSourcePrevious_ = nullptr;
  if (windowCopy_ != nullptr) DeleteObject(windowCopy_);
  windowCopy_ = nullptr;
  windowCopyPixels_ = nullptr;
}

bool OffscreenBitmap::IsOpaqueAt(int16_t x, int16_t y) {
  if (mask == nullptr) return true;
  if (opaqueRows != nullptr) return Opaque().IsOpaque(x, y);
  MemoryContext probe(mask, kSrcDCIsNil);
  // Outside the mask GetPixel gives CLR_INVALID, which is not white: opaque.
  return GetPixel(probe.dc(), x, y) != 0x00FFFFFF;
}

void OffscreenBitmap::ScrollContents(int16_t dx, int16_t dy) {
  if (dx == 0 && dy == 0) return;
  hostabi::HostRect d = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  hostabi::HostRect s = d;
  if (dx < 0) {
    d.right = static_cast<int16_t>(d.right + dx);
    s.left = static_cast<int16_t>(s.left - dx);
  } else {
    d.left = static_cast<int16_t>(d.left + dx);
    s.right = static_cast<int16_t>(s.right - dx);
  }
  if (dy < 0) {
    d.bottom = static_cast<int16_t>(d.bottom + dy);
    s.top = static_cast<int16_t>(s.top - dy);
  } else {
    d.top = static_cast<int16_t>(d.top + dy);
    s.bottom = static_cast<int16_t>(s.bottom - dy);
  }
  const int32_t moveWidth = d.right - d.left, moveHeight = d.bottom - d.top;
  // A move of the whole width or height (or more) leaves nothing to copy; GDI would read a
  // negative size as a copy of the pixels before the corner instead.
  if (dib == nullptr || moveWidth <= 0 || moveHeight <= 0) return;
  Touch();
  if (pixels::MovePixels(Image(), s.left, s.top, moveWidth, moveHeight, d.left, d.top)) return;
  ReleaseWindowSourceDC();
  {
    MemoryContext self(dib, kSrcDCIsNil);
    if (!BitBlt(self.dc(), d.left, d.top, moveWidth, moveHeight, self.dc(), s.left, s.top,
                kSrcCopy)) {
      NoteDrawingFailure();
    }
  }
  if (!GdiFlush()) NoteDrawingFailure();
}

}  // namespace flipbook
