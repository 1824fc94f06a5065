#include "drawing_device.h"

#include <algorithm>
#include <new>

#include "diagnostics.h"
#include "drawing_failures.h"
#include "gdi_copies.h"
#include "host_services.h"

namespace flipbook {
namespace {

// v mod n taken into 0 ... n - 1, in 16-bit arithmetic.
int16_t Wrap(int16_t v, int16_t n) {
  auto r = static_cast<int16_t>(v % n);
  return r < 0 ? static_cast<int16_t>(r + n) : r;
}

}  // namespace

namespace {

template <class T>
T* Noted(T* made) {
  if (made == nullptr) NoteDrawingFailure();
  return made;
}

}  // namespace

OffscreenBitmap* DrawingDevice::NewPictureBitmap(REALobject picture, int16_t depth, bool withMask) {
  return Noted(new (std::nothrow) OffscreenBitmap(picture, depth, withMask));
}

OffscreenBitmap* DrawingDevice::NewBlankBitmap(int16_t width, int16_t height, int16_t depth) {
  return Noted(new (std::nothrow) OffscreenBitmap(width, height, depth));
}

OffscreenBitmap* DrawingDevice::NewFrameBitmap(int16_t width, int16_t height, int16_t depth) {
  return Noted(new (std::nothrow) OffscreenBitmap(width, height, depth, true));
}

WindowTarget* DrawingDevice::NewWindowTarget(REALobject control) {
  return Noted(new (std::nothrow) WindowTarget(control));
}

void DrawingDevice::DrawBitmap(const OffscreenBitmap* source, int32_t srcX, int32_t srcY,
                               int32_t width, int32_t height, OffscreenBitmap* destination,
                               int32_t destX, int32_t destY) {
  if (source == nullptr || destination == nullptr) return;
  destination->DropConversions();
  destination->Touch();
  // The layer's own copies where they cover the formats, GDI's otherwise: the same bytes.
  if (source->hasMask) {
    if (source->opaqueRows != nullptr) {
      // A source that composes from the top is 0 where it is transparent, and no 32-bit bitmap
      // of the layer has an unused byte set (see OffscreenBitmap::depth): there the masked copy
      // leaves the destination as it is, and only the opaque pixels need writing.
      const bool opaqueAlone =
          source->composesFromTop && source->depth == 32 && destination->depth == 32;
      if (opaqueAlone &&
          pixels::CopyOpaquePixels(source->Image(), source->Opaque(), srcX, srcY, width, height,
                                   destination->Image(), destX, destY)) {
        return;
      }
      if (pixels::MaskedCopyPixels(source->ImageFor(destination->depth), source->Opaque(), srcX,
                                   srcY, width, height, destination->Image(), destX, destY)) {
        return;
      }
    }
  } else if (pixels::CopyPixels(source->ImageFor(destination->depth), srcX, srcY, width, height,
                                destination->Image(), destX, destY)) {
    return;
  }
  source->ReleaseWindowSourceDC();
  destination->ReleaseWindowSourceDC();
  if (source->hasMask) {
    // Black where the source is opaque, untouched where it is transparent; then the source's
    // colours over it (its transparent pixels are black and change nothing).
    // A mask is a 1-bit bitmap, and a dib that exists has the depth it was made with.
    BlitBitmapsOfDepth(source->mask, 1, srcX, srcY, width, height, destination->dib,
                       destination->depth, destX, destY, kSrcAnd);
    BlitBitmapsOfDepth(source->dib, source->depth, srcX, srcY, width, height, destination->dib,
                       destination->depth, destX, destY, kSrcPaint);
  } else {
    BlitBitmapsOfDepth(source->dib, source->depth, srcX, srcY, width, height, destination->dib,
                       destination->depth, destX, destY, kSrcCopy);
  }
  if (!GdiFlush()) NoteDrawingFailure();
  destination->ClearUnusedBytes(destX, destY, width, height);
}

bool DrawingDevice::BeginUnder(OffscreenBitmap* frame) {
  if (frame == nullptr || frame->pixels == nullptr || frame->Cover().words == nullptr) return false;
  frame->BeginComposition();
  return true;
}

bool DrawingDevice::DrawsUnder(const OffscreenBitmap* source, const OffscreenBitmap* frame) const {
  if (source == nullptr || frame == nullptr || source->pixels == nullptr ||
      frame->pixels == nullptr || !pixels::CopiesUnder(source->depth, frame->depth)) {
    return false;
  }
  // Without a mask a copy takes every pixel: after it, a transparent pixel above would leave
  // what the format's white lacks cleared, which a copy made first cannot know of.
  // At 32 bits (from 32 bits) no pixel has the unused byte: see OffscreenBitmap::depth.
  if (!source->hasMask) return frame->depth == 8 || frame->depth == 24 || frame->depth == 32;
  return source->composesFromTop;
}

pixels::ChangedArea DrawingDevice::DrawBitmapUnder(const OffscreenBitmap* source, int32_t srcX,
                                                   int32_t srcY, int32_t width, int32_t height,
                                                   OffscreenBitmap* frame, int32_t destX,
                                                   int32_t destY, int32_t slot) {
  pixels::ChangedArea changed;
  if (source == nullptr || frame == nullptr) return changed;
  const pixels::OpaqueRows opaque = source->Opaque();
  pixels::ShownRows* shown = frame->ShownFor(slot, source, srcX, srcY, width, height, destX, destY);
  pixels::CopyUnder(source->ImageFor(frame->depth), source->hasMask ? &opaque : nullptr, srcX, srcY,
                    width, height, frame->Image(), destX, destY, frame->Cover(), &changed, shown);
  // Only a record this copy made is kept: one of an earlier copy of the number stays as it was.
  if (shown != nullptr) frame->KeepShown(slot);
  frame->NoteCovered(width < 0 ? destX + width + 1 : destX, height < 0 ? destY + height + 1 : destY,
                     width < 0 ? -width : width, height < 0 ? -height : height);
  return changed;
}

void DrawingDevice::EndUnder(OffscreenBitmap* frame) {
  if (frame == nullptr) return;
  frame->EndComposition();  // reads the cover
  frame->ClearCover();
}

void DrawingDevice::DrawTiled(const OffscreenBitmap* source, int16_t srcX, int16_t srcY,
                              int16_t width, int16_t height, OffscreenBitmap* destination,
                              int16_t destX, int16_t destY) {
  if (source == nullptr || destination == nullptr) return;
  const auto sourceWidth = static_cast<int16_t>(source->width);
  const auto sourceHeight = static_cast<int16_t>(source->height);
  // The wrap-around needs a source of some size; there is nothing to repeat otherwise.
  if (sourceWidth <= 0 || sourceHeight <= 0) return;
  int16_t sy0 = Wrap(srcY, sourceHeight);
  const auto yEnd = static_cast<int16_t>(destY + height);
  for (int16_t y = destY; y < yEnd;) {
    const auto rowHeight =
        std::min<int16_t>(static_cast<int16_t>(sourceHeight - sy0), static_cast<int16_t>(yEnd - y));
    int16_t sx0 = Wrap(srcX, sourceWidth);
    const auto xEnd = static_cast<int16_t>(destX + width);
    for (int16_t x = destX; x < xEnd;) {
      const auto columnWidth = std::min<int16_t>(static_cast<int16_t>(sourceWidth - sx0),
                                                 static_cast<int16_t>(xEnd - x));
      DrawBitmap(source, sx0, sy0, columnWidth, rowHeight, destination, x, y);
      x = static_cast<int16_t>(x + columnWidth);
      sx0 = 0;
    }
    y = static_cast<int16_t>(y + rowHeight);
    sy0 = 0;
  }
}

void DrawingDevice::DrawToWindow(const OffscreenBitmap* source, int32_t srcX, int32_t srcY,
                                 int32_t width, int32_t height, const WindowTarget* target,
                                 int32_t destX, int32_t destY) {
  if (source == nullptr || target == nullptr || source->dib == nullptr) return;
  // The host gave the target no graphics: there is no window to copy to this time.
  if (target->graphics == nullptr) {
    NoteDrawingFailure();
    return;
  }
  // The frame's DC is made once and kept with it; the window's is asked anew for every copy and
  // never released: the host owns it.
  HDC from = source->WindowSourceDC(srcX, srcY, width, height);
  auto window = static_cast<HDC>(host::REALGraphicsDC(target->graphics));
  if (!BitBlt(window, target->left + destX, target->top + destY, width, height, from, srcX, srcY,
              kSrcCopy)) {
    NoteDrawingFailure();
  }
  // The copy has read the frame's memory before the layer writes the next frame into it: GDI may
  // hold a copy back and make it later, with what the memory holds then.
  if (!GdiFlush()) NoteDrawingFailure();
}

}  // namespace flipbook
