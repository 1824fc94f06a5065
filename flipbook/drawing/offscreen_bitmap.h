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
  pixels::PixelImage ImageFor(int32_t destinationDepth) const {
    if (destinationDepth != 24 || depth != 32 || pixels == nullptr) return Image();
    return ConvertedImage();
  }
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

  // Changes whenever the pixels may have changed, except through the copies under the layers of
  // a composition from the top (and changes once as each composition ends). Unique among all the
  // bitmaps the library makes: an equal stamp means the same pixels of the same bitmap.
  uint64_t stamp = NewStamp();
  void Touch() { stamp = NewStamp(); }

  // For a frame composed from its top layer down, which of its pixels the copies so far took:
  // made on first use and all clear between frames; no words when there is no memory for them.
  pixels::CoverRows Cover() {
    if (cover_ != nullptr) return {cover_, 1, height};
    return MakeCover();
  }
  // (x, y, w, h) may hold covered pixels.
  void NoteCovered(int32_t x, int32_t y, int32_t w, int32_t h);
  // Clears what NoteCovered noted.
  void ClearCover();

  // Compositions from the top, for the record of what each of their copies left showing.
  void BeginComposition();
  void EndComposition();
  // The record of the copy that the caller numbers `slot` (0 and up) in its compositions, for a
  // copy of (srcX, srcY, copyWidth, copyHeight) of `source` to (destX, destY): `known` when it
  // holds what the same copy left in the last composition and nothing else was written since;
  // null for a slot below 0, or without memory for the record. Afterwards the record is kept for
  // the next composition when the copy's `known` comes back true.
  pixels::ShownRows* ShownFor(int32_t slot, const OffscreenBitmap* source, int32_t srcX,
                              int32_t srcY, int32_t copyWidth, int32_t copyHeight, int32_t destX,
                              int32_t destY);
  void KeepShown(int32_t slot);

 private:
  friend class DrawingDevice;
  // From a host picture, rendered at `depth`; with the mask, white becomes transparent.
  OffscreenBitmap(REALobject picture, int16_t pictureDepth, bool withMask);
  // Blank (black); depths above 24 become 24 unless `keepDepth`.
  OffscreenBitmap(int16_t blankWidth, int16_t blankHeight, int16_t blankDepth,
                  bool keepDepth = false);

  pixels::PixelImage ConvertedImage() const;
  pixels::CoverRows MakeCover();
  mutable HDC windowSource_ = nullptr;
  mutable HGDIOBJ windowSourcePrevious_ = nullptr;
  mutable HBITMAP windowCopy_ = nullptr;  // the 32-bit copy, or null
  mutable uint8_t* windowCopyPixels_ = nullptr;
  static uint64_t NewStamp() {
    static_assert(sizeof(uint64_t) == 8);
    return ++stamps_;
  }
  // The library's frames are made on the host's one thread.
  static inline uint64_t stamps_ = 0;
  struct ShownSlot {
    pixels::ShownRows rows;
    uint64_t sourceStamp;
    int32_t srcX, srcY, width, height, destX, destY;
    uint32_t composition;  // the one it was made in; 0 for none
  };
  ShownSlot* shownSlots_ = nullptr;
  int32_t shownSlotCount_ = 0;
  uint32_t composition_ = 0;   // compositions begun
  uint64_t stampAtBegin_ = 0;  // as the composition under way began
  uint64_t stampAtEnd_ = 0;    // as the last one ended with its records whole; 0: none
  // Which blocks of kBlock x kBlock pixels NoteCovered noted, a bit each, blockWords_ words to
  // a row of blocks; null without memory for them (every block then counts as noted).
  static constexpr int32_t kBlock = 32;
  uint32_t* coveredBlocks_ = nullptr;
  int32_t blockColumns_ = 0, blockRows_ = 0, blockWords_ = 0;
  bool AnyBlockNoted(int32_t x, int32_t y, int32_t w, int32_t h) const;
  uint32_t* cover_ = nullptr;
  mutable uint8_t* pixels24_ = nullptr;         // ImageFor's 24-bit copy
  int32_t coveredTop_ = 0, coveredBottom_ = 0;  // rows, bottom exclusive
};

}  // namespace flipbook
