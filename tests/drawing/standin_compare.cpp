// Compares two builds of the stand-in's GDI call by call: both get the same random bitmaps (every
// format, both row orders, random colour tables, pixels random or in runs of zero and one bytes),
// the same random copies (any raster operation without a pattern, clipped, negative sizes, within
// one bitmap, random DC colours among them palette indices, rows of cells into a DC that stands
// for a window) and the same SetPixel/GetPixel calls, and after each call the results and every
// bitmap's bytes must agree. For changes to the copy loops, which must not change a pixel:
//
//   standin_compare OLD.so NEW.so [FIRST_SEED [SEEDS]]
//
// Built natively beside the tests; not run by ctest, since it needs a second build to compare.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "standin_library.h"
#include "win32_standin.h"

namespace {

struct Gdi {
  decltype(&CreateDIBSection) createDib;
  decltype(&CreateBitmap) createBitmap;
  decltype(&CreateCompatibleDC) createDc;
  decltype(&SelectObject) select;
  decltype(&BitBlt) bitBlt;
  decltype(&DeleteDC) deleteDc;
  decltype(&DeleteObject) deleteObject;
  decltype(&SetBkColor) setBk;
  decltype(&SetTextColor) setText;
  decltype(&GetObjectA) getObject;
  decltype(&GetPixel) getPixel;
  decltype(&SetPixel) setPixel;
  bool (*setWatched)(HDC, bool);
};

using standin_tools::Find;

Gdi Load(const char* path) {
  void* library = standin_tools::OpenStandin(path);
  Gdi g;
  Find(library, "CreateDIBSection", &g.createDib);
  Find(library, "CreateBitmap", &g.createBitmap);
  Find(library, "CreateCompatibleDC", &g.createDc);
  Find(library, "SelectObject", &g.select);
  Find(library, "BitBlt", &g.bitBlt);
  Find(library, "DeleteDC", &g.deleteDc);
  Find(library, "DeleteObject", &g.deleteObject);
  Find(library, "SetBkColor", &g.setBk);
  Find(library, "SetTextColor", &g.setText);
  Find(library, "GetObjectA", &g.getObject);
  Find(library, "GetPixel", &g.getPixel);
  Find(library, "SetPixel", &g.setPixel);
  Find(library, "_ZN7standin16SetBitBltWatchedEP5HDC__b", &g.setWatched);  // SetBitBltWatched
  return g;
}

struct Side {
  Gdi gdi;
  std::vector<HBITMAP> bitmaps;
  std::vector<HDC> dcs;  // one per bitmap, holding it
};

struct Shape {
  int width, height, bits;
  bool dib, bottomUp, bitfields565;
  int paletteSize;
  RGBQUAD palette[256];
};

// The 16 raster operations without a pattern that use the source or not, and one with a pattern
// (refused).
const DWORD kRops[] = {0x00CC0020, 0x00330008, 0x008800C6, 0x00EE0086, 0x00660046, 0x00440328,
                       0x00BB0226, 0x001100A6, 0x00000042, 0x00FF0062, 0x00550009, 0x00AA0029,
                       0x00990066, 0x00220326, 0x00DD0228, 0x00770044, 0x00F00021};

// A random bitmap; with `bits` above 0, one of that depth at least 32 pixels wide, as sprites,
// their masks and the frame they are drawn into are.
Shape RandomShape(std::mt19937& r, int bits = 0) {
  Shape s = {};
  s.width = bits ? 32 + static_cast<int>(r() % 59) : 1 + static_cast<int>(r() % 90);
  s.height = 1 + static_cast<int>(r() % 40);
  const int kind = bits ? (bits == 1    ? 7 * static_cast<int>(r() % 2)
                           : bits == 24 ? 5
                                        : 6)
                        : static_cast<int>(r() % 9);
  const int depths[] = {1, 4, 8, 8, 16, 24, 32, 1, 32};
  s.bits = depths[kind];
  s.dib = kind < 7;
  s.bottomUp = s.dib && r() % 3 == 0;
  s.bitfields565 = s.bits == 16 && r() % 3 == 0;
  if (s.dib && s.bits <= 8) {
    s.paletteSize = 1 << s.bits;
    const bool cube = s.bits == 8 && kind == 3;
    for (int i = 0; i < s.paletteSize; ++i) {
      if (cube)
        s.palette[i] = i < 216 ? RGBQUAD{static_cast<BYTE>(51 * (i % 6)),
                                         static_cast<BYTE>(51 * ((i / 6) % 6)),
                                         static_cast<BYTE>(51 * (i / 36)), 0}
                               : RGBQUAD{0, 0, 0, 0};
      else
        s.palette[i] = {static_cast<BYTE>(r()), static_cast<BYTE>(r()), static_cast<BYTE>(r()), 0};
    }
  }
  return s;
}

HBITMAP Make(const Gdi& g, const Shape& s, const std::vector<uint8_t>& bytes) {
  if (!s.dib) return g.createBitmap(s.width, s.height, 1, static_cast<UINT>(s.bits), bytes.data());
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = s.width;
  info.header.biHeight = s.bottomUp ? s.height : -s.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(s.bits);
  info.header.biCompression = s.bitfields565 ? BI_BITFIELDS : BI_RGB;
  if (s.bitfields565) {
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.colours, masks, sizeof masks);
  } else {
    std::memcpy(info.colours, s.palette, sizeof(RGBQUAD) * static_cast<size_t>(s.paletteSize));
  }
  void* pixels = nullptr;
  HBITMAP b = g.createDib(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels,
                          nullptr, 0);
  if (b && pixels) {
    BITMAP bm = {};
    g.getObject(b, sizeof bm, &bm);
    std::memcpy(pixels, bytes.data(),
                std::min(bytes.size(), static_cast<size_t>(bm.bmWidthBytes) * s.height));
  }
  return b;
}

// What a bitmap holds: its bytes for a DIB, every pixel's colour for a device-dependent one.
std::vector<uint8_t> Contents(const Gdi& g, HBITMAP b, HDC dc) {
  BITMAP bm = {};
  g.getObject(b, sizeof bm, &bm);
  if (bm.bmBits != nullptr) {
    const auto* p = static_cast<const uint8_t*>(bm.bmBits);
    return {p, p + static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight};
  }
  std::vector<uint8_t> out;
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) {
      const COLORREF c = g.getPixel(dc, x, y);
      out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                             static_cast<uint8_t>(c >> 16)});
    }
  return out;
}

COLORREF RandomColour(std::mt19937& r) {
  switch (r() % 4) {
    case 0:
      // A palette index, some past the table; the first and last entries, which masks use, often.
      return 0x10FF0000u | (r() % 3 == 0 ? (r() % 2 ? 255 : 0) : r() % 300);
    case 1:
      return r() % 2 ? 0x00FFFFFF : 0;
    default:
      return r() & 0x00FFFFFF;
  }
}

// Random bytes, or for one bitmap in two runs of all-zero and all-one bytes with a random byte
// here and there: masks and sprites are mostly such runs, and copies take shortcuts over them.
void FillPixels(std::mt19937& r, std::vector<uint8_t>* bytes) {
  if (r() % 2 == 0) {
    for (auto& byte : *bytes) byte = static_cast<uint8_t>(r());
    return;
  }
  for (size_t i = 0; i < bytes->size();) {
    const size_t run = std::min<size_t>(1 + r() % 24, bytes->size() - i);
    const uint32_t kind = r() % 8;
    for (size_t k = 0; k < run; ++k, ++i)
      (*bytes)[i] = kind == 0 ? static_cast<uint8_t>(r()) : kind % 2 ? 0xFF : 0x00;
  }
}

// How many calls of each kind both builds were given, for the summary.
struct Counts {
  long copies = 0, maskedDraws = 0, cellRows = 0, setPixels = 0;
};

int RunSeed(Side& a, Side& b, unsigned seed, Counts* counts) {
  std::mt19937 r(seed);
  // In every other seed a mask, a 24-bit frame and a 32-bit sprite besides, between which a
  // third of the copies go: the pairs with rows of their own for whole blocks of pixels.
  const int count = 2 + static_cast<int>(r() % 6);
  const bool sprites = r() % 2 == 0;
  const int spriteDepths[] = {1, 24, 32};
  std::vector<int> depths;
  for (int i = 0; i < count + (sprites ? 3 : 0); ++i) {
    const Shape s = RandomShape(r, i < count ? 0 : spriteDepths[i - count]);
    depths.push_back(s.bits);
    std::vector<uint8_t> bytes(static_cast<size_t>(s.width * 4 + 4) * s.height);
    FillPixels(r, &bytes);
    for (Side* side : {&a, &b}) {
      HBITMAP bitmap = Make(side->gdi, s, bytes);
      HDC dc = side->gdi.createDc(nullptr);
      side->gdi.select(dc, bitmap);
      side->bitmaps.push_back(bitmap);
      side->dcs.push_back(dc);
    }
  }
  // Bitmap 0 stands for a window: copies into it may wait for the next cell of a row.
  for (Side* side : {&a, &b}) side->gdi.setWatched(side->dcs[0], true);
  std::vector<std::pair<size_t, size_t>> blockPairs;
  for (size_t i = 0; i < depths.size(); ++i)
    for (size_t j = 0; j < depths.size(); ++j)
      if ((depths[i] == 1 && depths[j] >= 24) || (depths[i] >= 24 && depths[j] >= 24))
        blockPairs.emplace_back(i, j);
  int failures = 0;
  for (int op = 0; op < 60 && failures == 0; ++op) {
    size_t from = r() % a.dcs.size(), to = r() % a.dcs.size();
    const bool blocks = !blockPairs.empty() && r() % 3 == 0;
    if (blocks) std::tie(from, to) = blockPairs[r() % blockPairs.size()];
    // Those copies mostly near the left edges and wide, so that rows of 32 pixels and more
    // remain after clipping, from every bit of a mask's byte.
    const int reach = blocks && r() % 4 != 0 ? 20 : 110;
    const int x = static_cast<int>(r() % reach) - 10, y = static_cast<int>(r() % 50) - 5;
    const int sx = static_cast<int>(r() % reach) - 10, sy = static_cast<int>(r() % 50) - 5;
    int w = static_cast<int>(r() % 100), h = static_cast<int>(r() % 45);
    if (reach < 110) w = 32 + static_cast<int>(r() % 68);
    if (r() % 10 == 0) w = -w;
    if (r() % 10 == 0) h = -h;
    const DWORD rop = kRops[r() % std::size(kRops)];
    COLORREF colours[4] = {RandomColour(r), RandomColour(r), RandomColour(r), RandomColour(r)};
    // A mask's copies use the default colours: 0 black, 1 white.
    if (blocks && r() % 2 == 0) {
      colours[0] = 0x00FFFFFF;
      colours[1] = 0;
    }
    const bool setPixel = r() % 8 == 0;
    // Now and then a sprite's masked draw: the mask's SRCAND into the frame and the colours'
    // SRCPAINT over it, which may be carried out together, with no look at the frame between;
    // the colours mostly over the same area, now and then beside it.
    const bool masked = sprites && !setPixel && r() % 3 == 0;
    const size_t mask = static_cast<size_t>(count), frame = mask + 1, sprite = mask + 2;
    const int paintDx = r() % 5 == 0 ? static_cast<int>(r() % 3) - 1 : 0;
    const int paintSx = r() % 2 ? sx : static_cast<int>(r() % reach) - 10;
    if (masked) {
      to = frame;
      from = mask;
    }
    // Now and then a row of cells copied into the window one after the other, as a frame's
    // changed cells go, now and then with a gap or a cell from another row of the source.
    const bool cells = !setPixel && !masked && r() % 6 == 0;
    const int cellCount = 2 + static_cast<int>(r() % 4), cellWidth = 1 + static_cast<int>(r() % 24);
    const int gapAt = r() % 3 == 0 ? static_cast<int>(r() % cellCount) : -1;
    const int gap = static_cast<int>(r() % 3), rowShift = r() % 2 ? 1 : 0;
    if (cells) {
      to = 0;
      if (from == 0) from = 1;
    }
    ++(setPixel ? counts->setPixels
       : masked ? counts->maskedDraws
       : cells  ? counts->cellRows
                : counts->copies);
    std::string what;
    COLORREF results[2] = {};
    int index = 0;
    for (Side* side : {&a, &b}) {
      const Gdi& g = side->gdi;
      g.setBk(side->dcs[to], colours[0]);
      g.setText(side->dcs[to], colours[1]);
      g.setBk(side->dcs[from], colours[2]);
      g.setText(side->dcs[from], colours[3]);
      if (setPixel) {
        results[index++] = g.setPixel(side->dcs[to], x, y, colours[0]);
      } else if (masked) {
        const BOOL first = g.bitBlt(side->dcs[frame], x, y, w, h, side->dcs[mask], sx, sy, SRCAND);
        const BOOL second = g.bitBlt(side->dcs[frame], x + paintDx, y, w, h, side->dcs[sprite],
                                     paintSx, sy, SRCPAINT);
        results[index++] = static_cast<COLORREF>(first * 2 + second);
      } else if (cells) {
        COLORREF all = 0;
        for (int c = 0, cx = 0; c < cellCount; ++c, cx += cellWidth) {
          if (c == gapAt) cx += gap;
          const int cy = c == gapAt ? sy + rowShift : sy;
          all = all << 1 | static_cast<COLORREF>(g.bitBlt(side->dcs[to], x + cx, y, cellWidth, h,
                                                          side->dcs[from], sx + cx, cy, SRCCOPY));
        }
        results[index++] = all;
      } else {
        results[index++] = static_cast<COLORREF>(
            g.bitBlt(side->dcs[to], x, y, w, h, side->dcs[from], sx, sy, rop));
      }
    }
    char line[200];
    if (masked)
      std::snprintf(line, sizeof line,
                    "seed %u op %d: masked draw at (%d, %d) size %d x %d, mask from (%d, %d), "
                    "colours at x %+d from (%d, %d)",
                    seed, op, x, y, w, h, sx, sy, paintDx, paintSx, sy);
    else if (cells)
      std::snprintf(line, sizeof line,
                    "seed %u op %d: %d cells of %d x %d %zu -> 0 at (%d, %d) from (%d, %d), "
                    "cell %d moved by %d and %d rows",
                    seed, op, cellCount, cellWidth, h, from, x, y, sx, sy, gapAt, gap, rowShift);
    else
      std::snprintf(line, sizeof line,
                    "seed %u op %d: %s %zu -> %zu at (%d, %d) size %d x %d from (%d, %d) rop %08lx",
                    seed, op, setPixel ? "SetPixel" : "BitBlt", from, to, x, y, w, h, sx, sy,
                    static_cast<unsigned long>(rop));
    if (results[0] != results[1]) {
      std::printf("%s: results %08lx and %08lx\n", line, static_cast<unsigned long>(results[0]),
                  static_cast<unsigned long>(results[1]));
      ++failures;
    }
    for (size_t k = 0; k < a.dcs.size(); ++k) {
      if (Contents(a.gdi, a.bitmaps[k], a.dcs[k]) != Contents(b.gdi, b.bitmaps[k], b.dcs[k])) {
        std::printf("%s: bitmap %zu differs\n", line, k);
        ++failures;
      }
      const int px = static_cast<int>(r() % 100) - 5, py = static_cast<int>(r() % 45) - 2;
      if (a.gdi.getPixel(a.dcs[k], px, py) != b.gdi.getPixel(b.dcs[k], px, py)) {
        std::printf("%s: GetPixel of bitmap %zu at (%d, %d) differs\n", line, k, px, py);
        ++failures;
      }
    }
  }
  for (Side* side : {&a, &b}) {
    for (HDC dc : side->dcs) side->gdi.deleteDc(dc);
    for (HBITMAP bitmap : side->bitmaps) side->gdi.deleteObject(bitmap);
    side->dcs.clear();
    side->bitmaps.clear();
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [FIRST_SEED [SEEDS]]\n", argv[0]);
    return 2;
  }
  Side a{Load(argv[1]), {}, {}}, b{Load(argv[2]), {}, {}};
  if (a.gdi.bitBlt == b.gdi.bitBlt) {
    std::fprintf(stderr, "both paths load the same library: copy one elsewhere first\n");
    return 2;
  }
  const unsigned first = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
  const unsigned seeds = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 200;
  int failed = 0;
  Counts counts;
  for (unsigned seed = first; seed < first + seeds; ++seed)
    failed += RunSeed(a, b, seed, &counts) ? 1 : 0;
  std::printf(
      "%u passed, %d failed (%ld copies, %ld masked draws, %ld rows of cells, %ld SetPixel "
      "calls)\n",
      seeds - failed, failed, counts.copies, counts.maskedDraws, counts.cellRows, counts.setPixels);
  return failed == 0 ? 0 : 1;
}
