// Small GDI helpers for the tests: DIB sections with the colour tables the plug-ins use, memory
// DCs that put their selection back, and raw pixel access through the section's own memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "win32_api.h"

namespace gdi_test {

// Entry i < 216 of the 6 x 6 x 6 cube, black above.
inline RGBQUAD CubeEntry(int i) {
  if (i >= 216) return {0, 0, 0, 0};
  return {static_cast<BYTE>(51 * (i % 6)), static_cast<BYTE>(51 * ((i / 6) % 6)),
          static_cast<BYTE>(51 * (i / 36)), 0};
}

struct Dib {
  HBITMAP bitmap = nullptr;
  unsigned char* bits = nullptr;
  int width = 0, height = 0, bitsPerPixel = 0, stride = 0;
  bool bottomUp = false;

  Dib() = default;
  // A top-down DIB section (bottom-up when `bottomUp`). Colour tables: the cube at 8 bits, a grey
  // ramp of i * 0x11 at 4 bits, black and white at 1 bit, unless `table` is given.
  Dib(int w, int h, int bpp, bool upward = false, const std::vector<RGBQUAD>& table = {})
      : width(w), height(h), bitsPerPixel(bpp), bottomUp(upward) {
    std::vector<unsigned char> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = upward ? h : -h;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bpp);
    auto* colours = reinterpret_cast<RGBQUAD*>(block.data() + sizeof(BITMAPINFOHEADER));
    if (!table.empty()) {
      std::memcpy(colours, table.data(), table.size() * sizeof(RGBQUAD));
    } else if (bpp == 8) {
      for (int i = 0; i < 256; ++i) colours[i] = CubeEntry(i);
    } else if (bpp == 4) {
      for (int i = 0; i < 16; ++i) {
        const auto g = static_cast<BYTE>(0x11 * i);
        colours[i] = {g, g, g, 0};
      }
    } else if (bpp == 1) {
      colours[1] = {255, 255, 255, 0};
    }
    void* pixels = nullptr;
    bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bits = static_cast<unsigned char*>(pixels);
    stride = ((w * bpp + 31) / 32) * 4;
  }
  ~Dib() {
    if (bitmap) DeleteObject(bitmap);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  // GDI may batch drawing: what it drew is in the section's memory after GdiFlush.
  unsigned char* row(int y) const {
    GdiFlush();
    return bits + stride * (bottomUp ? height - 1 - y : y);
  }
  uint32_t raw(int x, int y) const {
    const unsigned char* p = row(y);
    switch (bitsPerPixel) {
      case 1:
        return (p[x / 8] >> (7 - x % 8)) & 1;
      case 4:
        return (p[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
      case 8:
        return p[x];
      case 16:
        return p[2 * x] | (p[2 * x + 1] << 8);
      case 24:
        return p[3 * x] | (p[3 * x + 1] << 8) | (p[3 * x + 2] << 16);
      default: {
        uint32_t v;
        std::memcpy(&v, p + 4 * x, 4);
        return v;
      }
    }
  }
  void setRaw(int x, int y, uint32_t v) const {
    unsigned char* p = row(y);
    switch (bitsPerPixel) {
      case 8:
        p[x] = static_cast<unsigned char>(v);
        break;
      case 16:
        p[2 * x] = static_cast<unsigned char>(v);
        p[2 * x + 1] = static_cast<unsigned char>(v >> 8);
        break;
      case 24:
        p[3 * x] = static_cast<unsigned char>(v);
        p[3 * x + 1] = static_cast<unsigned char>(v >> 8);
        p[3 * x + 2] = static_cast<unsigned char>(v >> 16);
        break;
      case 32:
        std::memcpy(p + 4 * x, &v, 4);
        break;
      default:
        break;
    }
  }
};

// A memory DC with a bitmap selected; the previous selection goes back before the DC goes.
class MemoryDC {
 public:
  explicit MemoryDC(HBITMAP bitmap = nullptr) : dc_(CreateCompatibleDC(nullptr)) {
    if (bitmap) previous_ = SelectObject(dc_, bitmap);
  }
  ~MemoryDC() {
    if (previous_) SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const { return dc_; }
  bool selected() const { return previous_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

inline COLORREF ColorRefOf(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
inline uint32_t RgbOf(COLORREF c) {
  if (c == CLR_INVALID) return c;
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The colour GetPixel reads at (x, y) of a bitmap, as 0xRRGGBB (CLR_INVALID outside).
inline uint32_t PixelOf(HBITMAP bitmap, int x, int y) {
  MemoryDC dc(bitmap);
  return RgbOf(GetPixel(dc.get(), x, y));
}

}  // namespace gdi_test
