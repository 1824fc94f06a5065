// A device-independent bitmap of a chosen depth, optionally with a one-bit transparency mask
// made from a host picture: the pixel store in which the sprite surface composes its frames.
#pragma once

#include <cstdint>

#include "malloc_allocated.h"
#include "offscreen_image.h"
#include "pixel_engine.h"
#include "win32_api.h"

namespace flipbook {

class DrawingDevice;

class OffscreenBitmap : public OffscreenImage, public MallocAllocated {
 public:
  ~OffscreenBitmap() override;
  OffscreenBitmap(const OffscreenBitmap&) = delete;
  OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

  void RenderTile(HostFunction eventFunction, REALobject control, int32_t column, int32_t row,
                  int16_t x, int16_t y) override;
  void ScrollContents(int16_t dx, int16_t dy) override;
  bool IsOpaqueAt(int16_t x, int16_t y) override;

  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;      // as asked for; 8, 16, 24 and 32 give pixels
  HBITMAP dib = nullptr;  // null when it could not be made
  bool hasMask = false;
  HBITMAP mask = nullptr;  // 1 where the picture was white (transparent), else 0

  // The dib's memory, on which the layer does its own pixel work: null with the dib.
  uint8_t* pixels = nullptr;
  int32_t stride = 0;
  // The mask's opaque pixels as packed rows, found once when the mask is made; null without a
  // mask, or when there was no memory for them (the mask is then asked through GDI).
  uint32_t* opaqueRows = nullptr;

  pixels::PixelImage Image() const { return {pixels, stride, width, height, depth}; }
  pixels::OpaqueRows Opaque() const {
    return {opaqueRows, pixels::WordsPerOpaqueRow(width), width, height};
  }

  // The DC a copy of (x, y, copyWidth, copyHeight) to a window reads from, made for the first such
  // copy and kept for the next ones; null (with "srcDC is nil" written) when none can be made. A
  // 24-bit bitmap is read through a 32-bit copy of itself, brought up to date over the area
  // here, so that GDI's copy into the window moves the window's own format: the same pixels,
  // without a conversion per copy.
  HDC WindowSourceDC(int32_t x, int32_t y, int32_t copyWidth, int32_t copyHeight) const;
  // Lets go of that DC before GDI selects the dib elsewhere: a bitmap goes into one DC at a time.
  void ReleaseWindowSourceDC() const;

 private:
  friend class DrawingDevice;
  // From a host picture, rendered at `depth`; with the mask, white becomes transparent.
  OffscreenBitmap(REALobject picture, int16_t pictureDepth, bool withMask);
  // Blank (black); depths above 24 become 24.
  OffscreenBitmap(int16_t blankWidth, int16_t blankHeight, int16_t blankDepth);

  mutable HDC windowSource_ = nullptr;
  mutable HGDIOBJ windowSourcePrevious_ = nullptr;
  mutable HBITMAP windowCopy_ = nullptr;  // the 32-bit copy, or null
  mutable uint8_t* windowCopyPixels_ = nullptr;
};

}  // namespace flipbook
