// What the sprite surface asks of the drawing layer: bitmaps, the window target, and three kinds
// of copy. The device keeps no state; its operations use only their arguments.
#pragma once

#include <cstdint>

#include "draw_target.h"
#include "offscreen_bitmap.h"

namespace flipbook {

class DrawingDevice {
 public:
  // New objects that the caller owns and deletes; null when memory is short.
  OffscreenBitmap* NewPictureBitmap(REALobject picture, int16_t depth, bool withMask);
  OffscreenBitmap* NewBlankBitmap(int16_t width, int16_t height, int16_t depth);
  // A blank bitmap for a frame or its background, composed in `depth` as asked: 32 bits stay 32,
  // in the window's format, which shows the same pixels as 24 would.
  OffscreenBitmap* NewFrameBitmap(int16_t width, int16_t height, int16_t depth);
  WindowTarget* NewWindowTarget(REALobject control);

  // Bitmap to bitmap, through the source's mask when it has one: the destination shows through
  // wherever the source's picture was white.
  void DrawBitmap(const OffscreenBitmap* source, int32_t srcX, int32_t srcY, int32_t width,
                  int32_t height, OffscreenBitmap* destination, int32_t destX, int32_t destY);
  // Fills (destX, destY, width, height) with the source repeated, so that each pixel shows the
  // source pixel at ((srcX + its offset) mod source width, (srcY + its offset) mod height).
  void DrawTiled(const OffscreenBitmap* source, int16_t srcX, int16_t srcY, int16_t width,
                 int16_t height, OffscreenBitmap* destination, int16_t destX, int16_t destY);
  // A frame composed from its top layer down, in the reverse order of the DrawBitmap calls it
  // stands for: each DrawBitmapUnder takes only the pixels of `frame` that no copy since the
  // last EndUnder took, and gives the bytes those DrawBitmap calls would. DrawsUnder says whether
  // a copy can go so (the layer's own pixel work covers it; a masked source composes from the top;
  // a source without mask only into a format whose white has every bit); BeginUnder whether the
  // frame can be composed so at all.
  bool BeginUnder(OffscreenBitmap* frame);
  bool DrawsUnder(const OffscreenBitmap* source, const OffscreenBitmap* frame) const;
  // Answers where a byte of the frame changed (see pixels::CopyUnder). A copy the caller
  // numbers `slot` (0 and up, one number to each copy of a composition) is read only where it
  // may change something: the frame keeps what it left for the copy of that number in the next
  // composition, and where the same copy is made again over pixels that only copies under the
  // layers wrote since, what it left there is still in place.
  pixels::ChangedArea DrawBitmapUnder(const OffscreenBitmap* source, int32_t srcX, int32_t srcY,
                                      int32_t width, int32_t height, OffscreenBitmap* frame,
                                      int32_t destX, int32_t destY, int32_t slot = -1);
  void EndUnder(OffscreenBitmap* frame);

  // Bitmap to the window, at (destX, destY) of the target's control; no mask is used.
  void DrawToWindow(const OffscreenBitmap* source, int32_t srcX, int32_t srcY, int32_t width,
                    int32_t height, const WindowTarget* target, int32_t destX, int32_t destY);
};

}  // namespace flipbook
