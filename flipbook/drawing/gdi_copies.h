// The GDI primitives of the layer: DIB sections in the layer's pixel layout, the one copy
// between two bitmaps, and memory DCs that live for one operation.
#pragma once

#include <cstdint>

#include "win32_api.h"

namespace flipbook {

// The raster operations the layer uses.
inline constexpr DWORD kSrcCopy = 0x00CC0020;
inline constexpr DWORD kNotSrcCopy = 0x00330008;
inline constexpr DWORD kSrcAnd = 0x008800C6;
inline constexpr DWORD kSrcPaint = 0x00EE0086;

// A top-down DIB section of `depth` bits (the 6 x 6 x 6 colour cube at 8 bits), all black; null
// when GDI refuses it (depths other than 1, 4, 8, 16, 24 and 32 among them). `*pixels` is set to
// its memory (null with it).
HBITMAP CreateDib(int32_t width, int32_t height, int32_t depth, uint8_t** pixels);

// Copies width x height pixels from (srcX, srcY) of `source` to (destX, destY) of `destination`
// with `rop`. Nothing happens when either bitmap is null.
void BlitBitmaps(HBITMAP source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                 HBITMAP destination, int32_t destX, int32_t destY, DWORD rop);

// BlitBitmaps for bitmaps whose bits per pixel the caller knows (an OffscreenBitmap's depth for
// its dib, 1 for a mask), so that the copy need not ask GDI for them.
void BlitBitmapsOfDepth(HBITMAP source, int32_t sourceBits, int32_t srcX, int32_t srcY,
                        int32_t width, int32_t height, HBITMAP destination, int32_t destinationBits,
                        int32_t destX, int32_t destY, DWORD rop);

// A memory DC compatible with the screen with one bitmap selected, for the length of one
// operation. When no DC can be made, `missing` is written and the DC stays null, so that the GDI
// calls on it do nothing.
class MemoryContext {
 public:
  MemoryContext(HBITMAP bitmap, const char* missing);
  ~MemoryContext();
  MemoryContext(const MemoryContext&) = delete;
  MemoryContext& operator=(const MemoryContext&) = delete;
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace flipbook
