// A device-independent bitmap of a chosen depth, optionally with a one-bit transparency mask
// made from a host picture: the pixel store in which the sprite surface composes its frames.
#pragma once

#include <cstdint>
#include <cstdlib>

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
  // After GDI wrote into (x, y, w, h) of a 32-bit bitmap: its unused bytes there back to 0.
  void ClearUnusedBytes(int32_t x, int32_t y, int32_t w, int32_t h);

  int32_t width = 0;
  int32_t height = 0;
  // As asked for; 8, 16, 24 and 32 give pixels. At 32 bits the unused byte of every pixel is 0
  // (after GDI writes into one, it is set so again), as it is in the 24-bit pixels of a blank
  // bitmap asked for 32 bits converted to the window's: a frame composed in 32 bits reaches the
  // window with the same bytes.
  int32_t depth = 0;
  HBITMAP dib = nullptr;  // null when it could not be made
  bool hasMask = false;
  HBITMAP mask = nullptr;  // 1 where the picture was white (transparent), else 0

  // The dib's memory, on which the layer does its own pixel work: null with the dib.
  uint8_t* pixels = nullptr;
  int32_t stride = 0;
  // The mask's opaque pixels as packed rows, found once when the mask is made; null without a
  // mask, or when there was no memory for them (the mask is then asked through GDI).
  uint32_t* opaqueRows = nullptr;

  // Whether its masked copies may go under the sprites above them in a frame composed from the
  // top down (see pixels::ComposesFromTop); found once with the opaque rows.
  bool composesFromTop = false;

  pixels::PixelImage Image() const { return {pixels, stride, width, height, depth}; }
  // The pixels as a copy into `destinationDepth` reads them: for a 32-bit bitmap copied into 24
  // bits, its pixels in 24 bits, converted on first use (the same bytes the copy would convert
  // every time); else, or without memory for that, Image().
  pixels::PixelImage ImageFor(int32_t destinationDepth) const;
  // Lets go of what ImageFor converted, before the pixels change.
  void DropConversions() {
    if (pixels24_ == nullptr) return;  // the common case: no call into the runtime
    std::free(pixels24_);
    pixels24_ = nullptr;
  }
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

  // For a frame composed from its top layer down, which of its pixels the copies so far took:
  // made on first use and all clear between frames; no words when there is no memory for them.
  pixels::CoverRows Cover();
  // Rows y ... y + rows - 1 may hold covered pixels.
  void NoteCovered(int32_t y, int32_t rows);
  // Clears what NoteCovered noted.
  void ClearCover();

 private:
  friend class DrawingDevice;
  // From a host picture, rendered at `depth`; with the mask, white becomes transparent.
  OffscreenBitmap(REALobject picture, int16_t pictureDepth, bool withMask);
  // Blank (black); depths above 24 become 24 unless `keepDepth`.
  OffscreenBitmap(int16_t blankWidth, int16_t blankHeight, int16_t blankDepth,
                  bool keepDepth = false);

  mutable HDC windowSource_ = nullptr;
  mutable HGDIOBJ windowSourcePrevious_ = nullptr;
  mutable HBITMAP windowCopy_ = nullptr;  // the 32-bit copy, or null
  mutable uint8_t* windowCopyPixels_ = nullptr;
  uint32_t* cover_ = nullptr;
  mutable uint8_t* pixels24_ = nullptr;         // ImageFor's 24-bit copy
  int32_t coveredTop_ = 0, coveredBottom_ = 0;  // rows, bottom exclusive
};

}  // namespace flipbook
