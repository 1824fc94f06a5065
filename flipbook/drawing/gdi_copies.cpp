#include "gdi_copies.h"

#include <cstring>

#include "diagnostics.h"
#include "drawing_failures.h"

namespace flipbook {
namespace {

uint32_t gDrawingFailures = 0;

// Win32's DIBINDEX(n): the colour that is entry n of the DIB section's own colour table.
constexpr COLORREF DibIndex(int n) {
  return 0x10FF0000u | static_cast<WORD>(n);
}

int BitsPerPixelOf(HBITMAP bitmap) {
  BITMAP info = {};
  return GetObjectA(bitmap, sizeof info, &info) == static_cast<int>(sizeof info) ? info.bmBitsPixel
                                                                                 : 0;
}

}  // namespace

uint32_t DrawingFailures() {
  return gDrawingFailures;
}

void NoteDrawingFailure() {
  ++gDrawingFailures;
}

DrawingFailuresApart::DrawingFailuresApart() : before_(gDrawingFailures) {}

DrawingFailuresApart::~DrawingFailuresApart() {
  gDrawingFailures = before_;
}

HBITMAP CreateDib(int32_t width, int32_t height, int32_t depth, uint8_t** pixels) {
  *pixels = nullptr;
  // A negative height would turn the header's -height into a bottom-up bitmap.
  if (width <= 0 || height <= 0) return nullptr;
  // The header, followed at 8 bits by the colour table.
  struct Block {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  };
  Block zeroed = {};
  Block* const block = &zeroed;
  block->header.biSize = sizeof(BITMAPINFOHEADER);
  block->header.biWidth = width;
  block->header.biHeight = -height;  // top-down: row 0 is the top row
  block->header.biPlanes = 1;
  block->header.biBitCount = static_cast<WORD>(depth);
  block->header.biCompression = BI_RGB;
  if (depth == 8) {
    // 6 x 6 x 6 cube: 0 is black, 215 white; 216 to 255 stay black.
    for (int i = 0; i < 216; ++i)
      block->colours[i] = {static_cast<BYTE>(51 * (i % 6)), static_cast<BYTE>(51 * ((i / 6) % 6)),
                           static_cast<BYTE>(51 * (i / 36)), 0};
  }
  void* memory = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(block), DIB_RGB_COLORS,
                                 &memory, nullptr, 0);
  if (dib != nullptr) {
    *pixels = static_cast<uint8_t*>(memory);
  } else if (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32) {
    // A depth GDI never takes (a surface's Depth 0) gives no bitmap every time: no failure.
    NoteDrawingFailure();
  }
  return dib;
}

void BlitBitmaps(HBITMAP source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                 HBITMAP destination, int32_t destX, int32_t destY, DWORD rop) {
  if (source == nullptr || destination == nullptr) return;
  const int sourceBits = BitsPerPixelOf(source);
  // The destination's depth matters only under a 1-bit source.
  const int destinationBits = sourceBits == 1 ? BitsPerPixelOf(destination) : 0;
  BlitBitmapsOfDepth(source, sourceBits, srcX, srcY, width, height, destination, destinationBits,
                     destX, destY, rop);
}

void BlitBitmapsOfDepth(HBITMAP source, int32_t sourceBits, int32_t srcX, int32_t srcY,
                        int32_t width, int32_t height, HBITMAP destination, int32_t destinationBits,
                        int32_t destX, int32_t destY, DWORD rop) {
  // A bitmap that could not be made stands for no pixels at all; a DC without it would copy
  // from or into its 1 x 1 default bitmap instead.
  if (source == nullptr || destination == nullptr) return;
  HDC from = CreateCompatibleDC(nullptr);
  if (from == nullptr) OutputDebugStringA(kSrcDCIsNil);
  HGDIOBJ previous = from != nullptr ? SelectObject(from, source) : nullptr;
  HDC to = CreateCompatibleDC(nullptr);
  if (to == nullptr) OutputDebugStringA(kDestDCIsNil);
  // A DC that kept its default bitmap would copy the wrong pixels: the copy is skipped.
  const bool selected = previous != nullptr && to != nullptr && SelectObject(to, destination);
  // At 8 bits a raster operation works on colour-table indices, and a 1-bit source gives the
  // destination DC's text colour for 0 and its background colour for 1. White is index 215 of
  // the cube, not all ones, so masking with it would change every colour it should keep: 0 and 1
  // are made indices 0 and 255 instead, which SRCAND and SRCPAINT leave exact.
  if (sourceBits == 1 && destinationBits == 8) {
    SetTextColor(to, DibIndex(0));
    SetBkColor(to, DibIndex(255));
  }
  if (!selected || !BitBlt(to, destX, destY, width, height, from, srcX, srcY, rop))
    NoteDrawingFailure();
  // The source's selection goes back; deleting the destination's DC lets go of its bitmap.
  if (previous != nullptr) SelectObject(from, previous);
  if (to != nullptr) DeleteDC(to);
  if (from != nullptr) DeleteDC(from);
}

MemoryContext::MemoryContext(HBITMAP bitmap, const char* missing)
    : dc_(CreateCompatibleDC(nullptr)) {
  if (dc_ == nullptr) {
    OutputDebugStringA(missing);
    NoteDrawingFailure();
    return;
  }
  previous_ = SelectObject(dc_, bitmap);
  // A bitmap that was never made stands for no pixels; its failure was noted when it was not.
  if (previous_ == nullptr && bitmap != nullptr) NoteDrawingFailure();
}

MemoryContext::~MemoryContext() {
  if (dc_ == nullptr) return;
  if (previous_ != nullptr) SelectObject(dc_, previous_);
  DeleteDC(dc_);
}

}  // namespace flipbook
