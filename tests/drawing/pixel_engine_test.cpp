// The drawing layer's own pixel copies against BitBlt on the same DIB sections: every copy the
// layer makes, over random sizes, offsets, clipping, overlap and contents (the unused bits of 16
// and 32-bit pixels and the black indices above the cube's 216 included). Natively BitBlt is the
// stand-in's; on the win32 build it is the system's.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gdi_support.h"
#include "pixel_engine.h"
#include "pixel_rows.h"

namespace {

using flipbook::pixels::OpaqueRows;
using flipbook::pixels::PixelImage;
using gdi_test::Dib;
using gdi_test::MemoryDC;

constexpr COLORREF DibIndex(int index) {
  return 0x10FF0000u | static_cast<WORD>(index);
}

PixelImage ImageOf(const Dib& dib) {
  return {dib.bits, dib.stride, dib.width, dib.height, dib.bitsPerPixel};
}

void FillRandom(const Dib& dib, std::mt19937& random) {
  GdiFlush();
  for (int i = 0; i < dib.stride * dib.height; ++i) dib.bits[i] = static_cast<uint8_t>(random());
}

void CopyContents(const Dib& from, const Dib& to) {
  GdiFlush();
  std::memcpy(to.bits, from.bits, static_cast<size_t>(from.stride) * from.height);
}

// The first byte where two images of one size differ, as a message; empty when they agree.
std::string FirstDifference(const Dib& expected, const Dib& actual) {
  GdiFlush();
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.stride; ++x) {
      const int i = y * expected.stride + x;
      if (expected.bits[i] != actual.bits[i]) {
        return testing::PrintToString(expected.bitsPerPixel) + " bits: byte " + std::to_string(x) +
               " of row " + std::to_string(y) + ": BitBlt " + std::to_string(expected.bits[i]) +
               ", engine " + std::to_string(actual.bits[i]);
      }
    }
  }
  return {};
}

// A copy's rectangle: mostly inside both images, sometimes across or past their edges, now and
// then with a negative size.
struct Copy {
  int srcX, srcY, width, height, destX, destY;
};
Copy RandomCopy(std::mt19937& random, int sw, int sh, int dw, int dh) {
  auto within = [&random](int size) {
    return static_cast<int>(random() % static_cast<unsigned>(size + 24)) - 12;
  };
  Copy c = {within(sw), within(sh), within(sw), within(sh), within(dw), within(dh)};
  if (random() % 8 != 0) {
    c.width = c.width < 0 ? -c.width : c.width;
    c.height = c.height < 0 ? -c.height : c.height;
  }
  return c;
}

int RandomSize(std::mt19937& random, int most) {
  return 1 + static_cast<int>(random() % static_cast<unsigned>(most));
}

struct FormatPair {
  int from, to;
};
constexpr FormatPair kCopyPairs[] = {{8, 8}, {16, 16}, {24, 24}, {32, 32}, {24, 32}, {32, 24}};

TEST(PixelEngine, CopyGivesBitBltsBytes) {
  std::mt19937 random(1);
  for (const FormatPair& pair : kCopyPairs) {
    for (int round = 0; round < 120; ++round) {
      const int sw = RandomSize(random, 70), sh = RandomSize(random, 40);
      const int dw = RandomSize(random, 70), dh = RandomSize(random, 40);
      Dib source(sw, sh, pair.from), byGdi(dw, dh, pair.to), byEngine(dw, dh, pair.to);
      FillRandom(source, random);
      FillRandom(byGdi, random);
      CopyContents(byGdi, byEngine);
      const Copy c = RandomCopy(random, sw, sh, dw, dh);
      SCOPED_TRACE(testing::Message()
                   << pair.from << " -> " << pair.to << " bits, source " << sw << " x " << sh
                   << " (" << c.srcX << ", " << c.srcY << ") " << c.width << " x " << c.height
                   << " to " << dw << " x " << dh << " (" << c.destX << ", " << c.destY << ")");
      {
        MemoryDC from(source.bitmap), to(byGdi.bitmap);
        BitBlt(to.get(), c.destX, c.destY, c.width, c.height, from.get(), c.srcX, c.srcY, SRCCOPY);
      }
      ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(source), c.srcX, c.srcY, c.width, c.height,
                                               ImageOf(byEngine), c.destX, c.destY));
      ASSERT_EQ(FirstDifference(byGdi, byEngine), "");
    }
  }
}

// A copy that starts and ends far outside both images takes what lies within them, as the copy
// of only that part does: offsets about as far as 32 bits hold, on either side of the distance
// past which the clip is reckoned in 64 bits on a 32-bit processor, and sizes of either sign; a
// copy whose source lies as far past the source image takes nothing.
TEST(PixelEngine, CopiesFromFarOutsideTakeWhatLiesWithin) {
  std::mt19937 random(11);
  constexpr int kFar[] = {(1 << 27) + 5, (1 << 28) - 3, (1 << 28) + 3, (1 << 30) + 1000,
                          INT32_MAX - 100};
  for (const int away : kFar) {
    Dib source(40, 30, 32), wanted(50, 20, 32), got(50, 20, 32);
    FillRandom(source, random);
    FillRandom(wanted, random);
    CopyContents(wanted, got);
    // Source columns 0 ... 29 to 7 ... 36, rows 0 ... 9 to 3 ... 12.
    ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(source), 0, 0, 30, 10, ImageOf(wanted), 7, 3));
    SCOPED_TRACE(testing::Message() << "offset " << away);
    // The same columns and rows as reached from `away` pixels before them, and from their far end
    // back (a negative size covers the pixels that end at the corner given).
    ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(source), -away, -away, away + 30, away + 10,
                                             ImageOf(got), 7 - away, 3 - away));
    ASSERT_EQ(FirstDifference(wanted, got), "");
    FillRandom(got, random);
    CopyContents(got, wanted);
    ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(source), 0, 0, 30, 10, ImageOf(wanted), 7, 3));
    ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(source), 29, 9, -(away + 30), -(away + 10),
                                             ImageOf(got), 36, 12));
    ASSERT_EQ(FirstDifference(wanted, got), "");
    // The source's pixels from `away` on (none) to the destination from 7 - away on: nothing.
    ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(source), away, away, away, away, ImageOf(got),
                                             7 - away, 3 - away));
    ASSERT_EQ(FirstDifference(wanted, got), "");
  }
}

// A mask as GDI holds it (a 1-bit bitmap, 1 where transparent) and as the engine does.
struct Mask {
  HBITMAP bitmap;
  std::vector<uint32_t> opaque;
  OpaqueRows rows;
};
Mask RandomMask(std::mt19937& random, int width, int height) {
  Mask m{CreateBitmap(width, height, 1, 1, nullptr), {}, {}};
  const int perRow = flipbook::pixels::WordsPerOpaqueRow(width);
  m.opaque.assign(static_cast<size_t>(perRow) * height, 0);
  // Runs of either kind, as pictures have them, and single pixels between.
  const unsigned density = random() % 5;
  MemoryDC dc(m.bitmap);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool opaque = density == 0 ? true : density == 1 ? false : random() % density != 0;
      if (opaque) m.opaque[y * perRow + x / 32] |= 1u << (x % 32);
      SetPixel(dc.get(), x, y, opaque ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }
  }
  m.rows = {m.opaque.data(), perRow, width, height};
  return m;
}

constexpr FormatPair kMaskedPairs[] = {{8, 8}, {16, 16}, {24, 24}, {32, 32}, {32, 24}, {24, 32}};

TEST(PixelEngine, MaskedCopyGivesTheBytesOfTheMasksSrcAndThenTheSourcesSrcPaint) {
  std::mt19937 random(2);
  for (const FormatPair& pair : kMaskedPairs) {
    for (int round = 0; round < 80; ++round) {
      const int sw = RandomSize(random, 100), sh = RandomSize(random, 24);
      const int dw = RandomSize(random, 100), dh = RandomSize(random, 24);
      Dib source(sw, sh, pair.from), byGdi(dw, dh, pair.to), byEngine(dw, dh, pair.to);
      Mask mask = RandomMask(random, sw, sh);
      FillRandom(source, random);
      FillRandom(byGdi, random);
      CopyContents(byGdi, byEngine);
      const Copy c = RandomCopy(random, sw, sh, dw, dh);
      SCOPED_TRACE(testing::Message()
                   << pair.from << " -> " << pair.to << " bits, source " << sw << " x " << sh
                   << " (" << c.srcX << ", " << c.srcY << ") " << c.width << " x " << c.height
                   << " to " << dw << " x " << dh << " (" << c.destX << ", " << c.destY << ")");
      {
        MemoryDC from(source.bitmap), masks(mask.bitmap), to(byGdi.bitmap);
        // The DC colours the drawing layer sets at 8 bits, so that white is all ones.
        if (pair.to == 8) {
          SetTextColor(to.get(), DibIndex(0));
          SetBkColor(to.get(), DibIndex(255));
        }
        BitBlt(to.get(), c.destX, c.destY, c.width, c.height, masks.get(), c.srcX, c.srcY, SRCAND);
        BitBlt(to.get(), c.destX, c.destY, c.width, c.height, from.get(), c.srcX, c.srcY, SRCPAINT);
      }
      DeleteObject(mask.bitmap);
      ASSERT_TRUE(flipbook::pixels::MaskedCopyPixels(ImageOf(source), mask.rows, c.srcX, c.srcY,
                                                     c.width, c.height, ImageOf(byEngine), c.destX,
                                                     c.destY));
      ASSERT_EQ(FirstDifference(byGdi, byEngine), "");
    }
  }
}

// A source that composes from the top: random colours where the mask is opaque, without the
// bits the format's white lacks, and 0 where it is transparent.
void FillAsAPicture(const Dib& dib, const OpaqueRows& opaque, std::mt19937& random) {
  FillRandom(dib, random);
  const int bytes = dib.bitsPerPixel / 8;
  for (int y = 0; y < dib.height; ++y) {
    for (int x = 0; x < dib.width; ++x) {
      uint8_t* p = dib.bits + y * dib.stride + x * bytes;
      if (!opaque.IsOpaque(x, y)) {
        std::memset(p, 0, bytes);
      } else if (bytes == 2) {
        p[1] &= 0x7F;
      } else if (bytes == 4) {
        p[3] = 0;
      }
    }
  }
}

// A masked layer's source, as a picture gives one (FillAsAPicture), with its mask: a third of them
// a step of 32 pixels wide, as the rows of one step go their own way.
void RandomLayerSource(std::mt19937& random, int bits, std::unique_ptr<Dib>* source, Mask* mask) {
  const int sw = random() % 3 == 0 ? 32 : RandomSize(random, 70);
  const int sh = RandomSize(random, 30);
  *source = std::make_unique<Dib>(sw, sh, bits);
  *mask = RandomMask(random, sw, sh);
  DeleteObject(mask->bitmap);
  FillAsAPicture(**source, mask->rows, random);
}

// The opaque pixels alone of a source that composes from the top, into a destination without
// unused bytes set (as every 32-bit bitmap of the drawing layer is): the bytes of the mask's SRCAND
// and the source's SRCPAINT, over random sizes, masks and clipping.
TEST(PixelEngine, OpaquePixelsOfASourceFromTheTopGiveTheMaskedCopysBytes) {
  std::mt19937 random(9);
  for (int round = 0; round < 300; ++round) {
    std::unique_ptr<Dib> source;
    Mask mask;
    RandomLayerSource(random, 32, &source, &mask);
    const int dw = RandomSize(random, 100), dh = RandomSize(random, 40);
    Dib byGdi(dw, dh, 32), byEngine(dw, dh, 32);
    FillAsAPicture(byGdi, {}, random);
    CopyContents(byGdi, byEngine);
    const Copy c = RandomCopy(random, source->width, source->height, dw, dh);
    SCOPED_TRACE(testing::Message()
                 << "source " << source->width << " x " << source->height << " (" << c.srcX << ", "
                 << c.srcY << ") " << c.width << " x " << c.height << " to " << dw << " x " << dh
                 << " (" << c.destX << ", " << c.destY << ")");
    // The mask again as GDI's 1-bit bitmap, from the same bits.
    HBITMAP bits = CreateBitmap(source->width, source->height, 1, 1, nullptr);
    {
      MemoryDC from(source->bitmap), masks(bits), to(byGdi.bitmap);
      for (int y = 0; y < source->height; ++y) {
        for (int x = 0; x < source->width; ++x)
          SetPixel(masks.get(), x, y, mask.rows.IsOpaque(x, y) ? RGB(0, 0, 0) : RGB(255, 255, 255));
      }
      BitBlt(to.get(), c.destX, c.destY, c.width, c.height, masks.get(), c.srcX, c.srcY, SRCAND);
      BitBlt(to.get(), c.destX, c.destY, c.width, c.height, from.get(), c.srcX, c.srcY, SRCPAINT);
    }
    DeleteObject(bits);
    ASSERT_TRUE(flipbook::pixels::CopyOpaquePixels(ImageOf(*source), mask.rows, c.srcX, c.srcY,
                                                   c.width, c.height, ImageOf(byEngine), c.destX,
                                                   c.destY));
    ASSERT_EQ(FirstDifference(byGdi, byEngine), "");
  }
}

// Two frames alike, one for copies in order and one for the same copies made from the top, and a
// background to restore in them: random bytes, the background without the bits white lacks.
struct ComposedFrames {
  ComposedFrames(int width, int height, int bits, std::mt19937& random)
      : inOrder(width, height, bits),
        underEach(width, height, bits),
        background(width, height, bits) {
    FillRandom(inOrder, random);
    CopyContents(inOrder, underEach);
    FillRandom(background, random);
    if (bits == 16 || bits == 32) FillAsAPicture(background, {}, random);
  }
  Dib inOrder, underEach, background;
};

// A clear cover for an image of w x h, laid out column by column as a frame's is, or row by row.
flipbook::pixels::CoverRows MakeCover(int w, int h, bool byColumns, std::vector<uint32_t>* words) {
  words->assign(static_cast<size_t>(byColumns ? flipbook::pixels::ColumnCoverWords(w, h)
                                              : flipbook::pixels::CoverWords(w, h)),
                0);
  if (byColumns) return {words->data(), 1, h};
  return {words->data(), flipbook::pixels::WordsPerOpaqueRow(w)};
}

// A frame's copies made from the top down, under one another, against the same copies made in
// order by the engine's plain copies (which the tests above hold to BitBlt's bytes): layers of
// random sizes, places and masks, overlapping one another and the frame's edges. Copies without
// a mask (the background restored) come anywhere in the order where the format's white has every
// bit or the background has no bit it lacks (at 32 bits), and not at all at 16 bits, as the
// engine asks.
TEST(PixelEngine, CopiesUnderOneAnotherGiveTheBytesOfTheCopiesInOrder) {
  std::mt19937 random(6);
  for (const FormatPair& pair :
       {FormatPair{8, 8}, FormatPair{16, 16}, FormatPair{32, 24}, FormatPair{32, 32}}) {
    ASSERT_TRUE(flipbook::pixels::CopiesUnder(pair.from, pair.to));
    for (int round = 0; round < 60; ++round) {
      const int dw = RandomSize(random, 120), dh = RandomSize(random, 40);
      ComposedFrames frames(dw, dh, pair.to, random);
      Dib &inOrder = frames.inOrder, &underEach = frames.underEach, &background = frames.background;
      struct Layer {
        std::unique_ptr<Dib> source;
        Mask mask;
        bool masked;
        Copy at;
      };
      std::vector<Layer> layers(1 + random() % 12);
      for (Layer& l : layers) {
        l.masked = pair.to == 16 || random() % 4 != 0;
        if (!l.masked) {
          const Copy c = RandomCopy(random, dw, dh, dw, dh);
          l.at = {c.destX, c.destY, c.width, c.height, c.destX, c.destY};  // in place
          continue;
        }
        RandomLayerSource(random, pair.from, &l.source, &l.mask);
        ASSERT_TRUE(flipbook::pixels::ComposesFromTop(ImageOf(*l.source), l.mask.rows));
        l.at = RandomCopy(random, l.source->width, l.source->height, dw, dh);
      }
      for (const Layer& l : layers) {
        const Copy& c = l.at;
        if (l.masked) {
          ASSERT_TRUE(flipbook::pixels::MaskedCopyPixels(ImageOf(*l.source), l.mask.rows, c.srcX,
                                                         c.srcY, c.width, c.height,
                                                         ImageOf(inOrder), c.destX, c.destY));
        } else {
          ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(background), c.srcX, c.srcY, c.width,
                                                   c.height, ImageOf(inOrder), c.destX, c.destY));
        }
      }
      // The cover laid out row by row, or column by column as a frame's is.
      std::vector<uint32_t> cover;
      const flipbook::pixels::CoverRows rows = MakeCover(dw, dh, round % 2 == 0, &cover);
      const int bytes = pair.to / 8;
      for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
        const Copy& c = l->at;
        GdiFlush();
        const std::vector<uint8_t> before(underEach.bits, underEach.bits + underEach.stride * dh);
        flipbook::pixels::ChangedArea changed;
        ASSERT_TRUE(flipbook::pixels::CopyUnder(
            l->masked ? ImageOf(*l->source) : ImageOf(background),
            l->masked ? &l->mask.rows : nullptr, c.srcX, c.srcY, c.width, c.height,
            ImageOf(underEach), c.destX, c.destY, rows, &changed));
        // What a copy says it changed holds every byte it changed.
        for (int y = 0; y < dh; ++y) {
          for (int x = 0; x < dw * bytes; ++x) {
            const int i = y * underEach.stride + x;
            const bool inside = !changed.Empty() && y >= changed.top && y < changed.bottom &&
                                x / bytes >= changed.left && x / bytes < changed.right;
            if (!inside) {
              ASSERT_EQ(before[i], underEach.bits[i]) << "pixel " << x / bytes << ", " << y;
            }
          }
        }
      }
      SCOPED_TRACE(testing::Message() << pair.from << " -> " << pair.to << " bits, frame " << dw
                                      << " x " << dh << ", " << layers.size() << " layers");
      ASSERT_EQ(FirstDifference(inOrder, underEach), "");
    }
  }
}

// Mostly the whole source somewhere over the frame, as a sprite is drawn; now and then any copy.
Copy Placed(std::mt19937& random, int sw, int sh, int dw, int dh) {
  if (random() % 4 == 0) return RandomCopy(random, sw, sh, dw, dh);
  return {0,
          0,
          sw,
          sh,
          static_cast<int>(random() % static_cast<unsigned>(dw + sw)) - sw,
          static_cast<int>(random() % static_cast<unsigned>(dh + sh)) - sh};
}

// Frame after frame of the same layers, some moved and some left out each time, composed from
// the top with the record of what each copy left, against the same copies in order: a copy made
// again where it was, over what only copies under the layers wrote since, reads only what it
// may change, and gives the same bytes; the record of a layer left out forgets what the frame's
// copies took.
TEST(PixelEngine, CopiesMadeAgainOverWhatTheyLeftGiveTheBytesOfTheCopiesInOrder) {
  std::mt19937 random(8);
  for (const FormatPair& pair : {FormatPair{8, 8}, FormatPair{16, 16}, FormatPair{24, 24},
                                 FormatPair{32, 24}, FormatPair{32, 32}}) {
    for (int round = 0; round < 40; ++round) {
      const int dw = 40 + RandomSize(random, 120), dh = RandomSize(random, 40);
      ComposedFrames frames(dw, dh, pair.to, random);
      Dib &inOrder = frames.inOrder, &underEach = frames.underEach, &background = frames.background;
      struct Layer {
        std::unique_ptr<Dib> source;
        Mask mask;
        Copy at, atWhenMade;
        std::vector<uint32_t> words;
        flipbook::pixels::ShownRows shown;
        int madeIn = -1;  // the frame whose record it holds
      };
      std::vector<Layer> layers(1 + random() % 12);
      for (Layer& l : layers) {
        RandomLayerSource(random, pair.from, &l.source, &l.mask);
        const int sw = l.source->width, sh = l.source->height;
        l.at = Placed(random, sw, sh, dw, dh);
        l.words.assign(static_cast<size_t>(flipbook::pixels::WordsPerRecord(sw)) * sh, 0);
        l.shown.words = l.words.data();
        l.shown.capacity = static_cast<int32_t>(l.words.size());
      }
      // The cover laid out row by row, or column by column as a frame's is.
      std::vector<uint32_t> cover;
      const flipbook::pixels::CoverRows rows = MakeCover(dw, dh, round % 2 == 0, &cover);
      for (int frame = 0; frame < 6; ++frame) {
        // Each frame: some layers move, some are not drawn, and backgrounds are restored under
        // some (not at 16 bits, where the engine asks them first).
        std::vector<bool> drawn(layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
          Layer& l = layers[i];
          if (frame > 0 && random() % 3 == 0) {
            l.at = Placed(random, l.source->width, l.source->height, dw, dh);
          }
          drawn[i] = random() % 5 != 0;
        }
        std::vector<Copy> erased;
        if (pair.to != 16) {
          for (int e = static_cast<int>(random() % 3); e > 0; --e) {
            const Copy c = RandomCopy(random, dw, dh, dw, dh);
            erased.push_back({c.destX, c.destY, c.width, c.height, c.destX, c.destY});
          }
        }
        for (const Copy& c : erased) {
          ASSERT_TRUE(flipbook::pixels::CopyPixels(ImageOf(background), c.srcX, c.srcY, c.width,
                                                   c.height, ImageOf(inOrder), c.destX, c.destY));
        }
        for (size_t i = 0; i < layers.size(); ++i) {
          const Copy& c = layers[i].at;
          if (!drawn[i]) continue;
          ASSERT_TRUE(flipbook::pixels::MaskedCopyPixels(
              ImageOf(*layers[i].source), layers[i].mask.rows, c.srcX, c.srcY, c.width, c.height,
              ImageOf(inOrder), c.destX, c.destY));
        }
        int known = 0;
        for (size_t i = layers.size(); i-- > 0;) {
          Layer& l = layers[i];
          if (!drawn[i]) continue;
          const Copy& c = l.at;
          const Copy& was = l.atWhenMade;
          l.shown.known = l.madeIn == frame - 1 && c.srcX == was.srcX && c.srcY == was.srcY &&
                          c.width == was.width && c.height == was.height && c.destX == was.destX &&
                          c.destY == was.destY;
          known += l.shown.known;
          flipbook::pixels::ChangedArea changed;
          ASSERT_TRUE(flipbook::pixels::CopyUnder(ImageOf(*l.source), &l.mask.rows, c.srcX, c.srcY,
                                                  c.width, c.height, ImageOf(underEach), c.destX,
                                                  c.destY, rows, &changed, &l.shown));
          l.madeIn = l.shown.known ? frame : -1;
          l.atWhenMade = c;
        }
        for (const Copy& c : erased) {
          flipbook::pixels::ChangedArea changed;
          ASSERT_TRUE(flipbook::pixels::CopyUnder(ImageOf(background), nullptr, c.srcX, c.srcY,
                                                  c.width, c.height, ImageOf(underEach), c.destX,
                                                  c.destY, rows, &changed));
        }
        // A record of a layer left out this frame still holds where this frame took nothing.
        for (size_t i = 0; i < layers.size(); ++i) {
          Layer& l = layers[i];
          if (drawn[i] || l.madeIn != frame - 1) continue;
          flipbook::pixels::ForgetCovered(rows, l.shown);
          l.madeIn = frame;
        }
        std::fill(cover.begin(), cover.end(), 0u);
        SCOPED_TRACE(testing::Message()
                     << pair.from << " -> " << pair.to << " bits, frame " << dw << " x " << dh
                     << ", " << layers.size() << " layers, frame " << frame << ", " << known
                     << " made again over what they left");
        ASSERT_EQ(FirstDifference(inOrder, underEach), "");
      }
    }
  }
}

// A source with a transparent pixel that is not 0, or with a bit its format's white lacks, does
// not compose from the top.
TEST(PixelEngine, OnlySourcesBlackWhereTransparentComposeFromTheTop) {
  std::mt19937 random(7);
  for (int bits : {8, 16, 24, 32}) {
    Dib source(5, 3, bits);
    Mask mask = RandomMask(random, 5, 3);
    DeleteObject(mask.bitmap);
    mask.opaque[0] &= ~1u;  // pixel (0, 0) transparent
    mask.opaque[1] |= 2u;   // pixel (1, 1) opaque
    FillAsAPicture(source, mask.rows, random);
    EXPECT_TRUE(flipbook::pixels::ComposesFromTop(ImageOf(source), mask.rows)) << bits;
    source.bits[0] = 1;
    EXPECT_FALSE(flipbook::pixels::ComposesFromTop(ImageOf(source), mask.rows)) << bits;
    source.bits[0] = 0;
    uint8_t* opaquePixel = source.bits + source.stride + bits / 8;
    if (bits == 16) opaquePixel[1] |= 0x80;
    if (bits == 32) opaquePixel[3] = 1;
    EXPECT_EQ(flipbook::pixels::ComposesFromTop(ImageOf(source), mask.rows),
              bits == 8 || bits == 24)
        << bits;
  }
}

TEST(PixelEngine, MoveWithinAnImageGivesBitBltsBytes) {
  std::mt19937 random(3);
  for (int bits : {8, 16, 24, 32}) {
    for (int round = 0; round < 100; ++round) {
      const int w = RandomSize(random, 90), h = RandomSize(random, 50);
      Dib byGdi(w, h, bits), byEngine(w, h, bits);
      FillRandom(byGdi, random);
      CopyContents(byGdi, byEngine);
      // Moves of a few pixels either way, as scrolls make, and anywhere.
      Copy c = RandomCopy(random, w, h, w, h);
      if (round % 2 == 0) {
        c.destX = c.srcX + static_cast<int>(random() % 9) - 4;
        c.destY = c.srcY + static_cast<int>(random() % 9) - 4;
      }
      SCOPED_TRACE(testing::Message() << bits << " bits, " << w << " x " << h << ", (" << c.srcX
                                      << ", " << c.srcY << ") " << c.width << " x " << c.height
                                      << " to (" << c.destX << ", " << c.destY << ")");
      {
        MemoryDC self(byGdi.bitmap);
        BitBlt(self.get(), c.destX, c.destY, c.width, c.height, self.get(), c.srcX, c.srcY,
               SRCCOPY);
      }
      ASSERT_TRUE(flipbook::pixels::MovePixels(ImageOf(byEngine), c.srcX, c.srcY, c.width, c.height,
                                               c.destX, c.destY));
      ASSERT_EQ(FirstDifference(byGdi, byEngine), "");
    }
  }
}

// The opaque pixels the engine finds are where GDI's colour-to-mono copy against a fresh DC's
// white background gives 0: exact white in the stored value, unused bits included.
TEST(PixelEngine, OpaquePixelsAreWhereGdisMaskIsBlack) {
  std::mt19937 random(4);
  const uint32_t nearWhite[] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFE, 0xFEFFFF, 0xF8F8F8,
                                0xFAFAFA, 0xF7F7F7, 0x000000, 0x123456};
  for (int bits : {8, 16, 24, 32}) {
    for (int round = 0; round < 12; ++round) {
      const int w = RandomSize(random, 80), h = RandomSize(random, 12);
      Dib image(w, h, bits);
      {
        MemoryDC dc(image.bitmap);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            SetPixel(dc.get(), x, y, gdi_test::ColorRefOf(nearWhite[random() % 9]));
      }
      // Raw values that SetPixel cannot make: white with unused bits set, and the black indices.
      for (int k = 0; k < 6; ++k) {
        const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
        const uint32_t raw[] = {0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
        const uint32_t other[] = {0xD8, 0x7FFF, 0xFFFFFF, 0x80FFFFFF};
        image.setRaw(x, y, k % 2 ? raw[bits / 8 - 1] : other[bits / 8 - 1]);
      }
      HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
      {
        MemoryDC from(image.bitmap), to(mask);
        BitBlt(to.get(), 0, 0, w, h, from.get(), 0, 0, SRCCOPY);
      }
      std::vector<uint32_t> words(static_cast<size_t>(flipbook::pixels::WordsPerOpaqueRow(w)) * h,
                                  0xA5A5A5A5u);
      ASSERT_TRUE(flipbook::pixels::FindOpaquePixels(ImageOf(image), words.data()));
      const OpaqueRows rows = {words.data(), flipbook::pixels::WordsPerOpaqueRow(w), w, h};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(rows.IsOpaque(x, y), gdi_test::PixelOf(mask, x, y) == 0)
              << bits << " bits at (" << x << ", " << y << "), raw " << std::hex << image.raw(x, y);
      // No bit past the width is set, so that packed rows can be ANDed whole.
      for (int y = 0; y < h && w % 32 != 0; ++y)
        EXPECT_EQ(words[(y + 1) * rows.wordsPerRow - 1] >> (w % 32), 0u) << "row " << y;
      DeleteObject(mask);
    }
  }
}

TEST(PixelEngine, FormatsItDoesNotCoverAreLeftToGdi) {
  Dib four(8, 8, 4), eight(8, 8, 8), sixteen(8, 8, 16), twentyFour(8, 8, 24);
  std::vector<uint32_t> words(8, ~0u);
  const OpaqueRows rows = {words.data(), 1, 8, 8};
  EXPECT_FALSE(flipbook::pixels::CopyPixels(ImageOf(eight), 0, 0, 8, 8, ImageOf(sixteen), 0, 0));
  EXPECT_FALSE(flipbook::pixels::CopyPixels(ImageOf(four), 0, 0, 8, 8, ImageOf(four), 0, 0));
  EXPECT_FALSE(flipbook::pixels::MaskedCopyPixels(ImageOf(sixteen), rows, 0, 0, 8, 8,
                                                  ImageOf(twentyFour), 0, 0));
  EXPECT_FALSE(flipbook::pixels::MaskedCopyPixels(ImageOf(twentyFour), rows, 0, 0, 8, 8,
                                                  ImageOf(twentyFour), 0, 0))
      << "one image through its own mask";
  EXPECT_FALSE(flipbook::pixels::CopyOpaquePixels(ImageOf(twentyFour), rows, 0, 0, 8, 8,
                                                  ImageOf(twentyFour), 0, 0))
      << "the opaque pixels alone: 32 bits only";
  EXPECT_FALSE(flipbook::pixels::MovePixels(ImageOf(four), 0, 0, 4, 4, 1, 1));
  EXPECT_FALSE(flipbook::pixels::FindOpaquePixels(ImageOf(four), words.data()));
}

// The wide row forms, where the processor has them, against the plain ones: every operation,
// every bit offset of the mask, lengths across whole and partial blocks.
void ExpectRowsEqualThePlainOnes(const flipbook::pixels::RowOperations* wide) {
  const flipbook::pixels::RowOperations& plain = flipbook::pixels::PortableRows();
  struct Masked {
    const char* name;
    flipbook::pixels::MaskedRow plain, wide;
    int fromBytes, toBytes;
  } masked[] = {
      {"8", plain.masked8, wide->masked8, 1, 1},
      {"16", plain.masked16, wide->masked16, 2, 2},
      {"24", plain.masked24, wide->masked24, 3, 3},
      {"32", plain.masked32, wide->masked32, 4, 4},
      {"32 -> 24", plain.masked32To24, wide->masked32To24, 4, 3},
      {"24 -> 32", plain.masked24To32, wide->masked24To32, 3, 4},
      {"32, opaque pixels alone", plain.opaque32, wide->opaque32, 4, 4},
  };
  std::mt19937 random(5);
  constexpr int kMost = 200;
  std::vector<uint8_t> source(4 * kMost + 64), before(4 * kMost + 64), a, b;
  std::vector<uint32_t> opaque(kMost / 32 + 4);
  for (const Masked& m : masked) {
    for (int n = 0; n <= kMost; n += 1 + n / 16) {
      for (int firstBit = 0; firstBit < 64; ++firstBit) {
        for (auto& v : source) v = static_cast<uint8_t>(random());
        for (auto& v : before) v = static_cast<uint8_t>(random());
        const unsigned kind = random() % 4;
        for (auto& w : opaque)
          w = kind == 0 ? ~0u : kind == 1 ? 0u : static_cast<uint32_t>(random());
        a = before;
        b = before;
        m.plain(source.data(), 0, opaque.data(), 0, firstBit, a.data(), 0, n, 1);
        m.wide(source.data(), 0, opaque.data(), 0, firstBit, b.data(), 0, n, 1);
        ASSERT_EQ(a, b) << m.name << ", " << n << " pixels from bit " << firstBit;
      }
    }
  }
  struct Under {
    const char* name;
    flipbook::pixels::UnderRow plain, wide;
    int fromBytes, toBytes;
  } unders[] = {
      {"8", plain.under8, wide->under8, 1, 1},
      {"16", plain.under16, wide->under16, 2, 2},
      {"24", plain.under24, wide->under24, 3, 3},
      {"32 -> 24", plain.under32To24, wide->under32To24, 4, 3},
      {"32", plain.under32, wide->under32, 4, 4},
  };
  std::vector<uint32_t> coverBefore(kMost / 32 + 4), coverA, coverB;
  std::vector<uint32_t> shownBefore(kMost / 32 + 1), shownA, shownB;
  for (const Under& u : unders) {
    for (int n = 0; n <= kMost; n += 1 + n / 16) {
      for (int firstBit = 0; firstBit < 64; firstBit += 1 + random() % 3) {
        const int coverBit = static_cast<int>(random() % 64);
        for (auto& v : source) v = static_cast<uint8_t>(random());
        for (auto& v : before) v = static_cast<uint8_t>(random());
        const unsigned kind = random() % 5;
        for (auto& w : opaque)
          w = kind == 0 ? ~0u : kind == 1 ? 0u : static_cast<uint32_t>(random());
        const unsigned covered = random() % 4;
        for (auto& w : coverBefore)
          w = covered == 0 ? 0u : covered == 1 ? ~0u : static_cast<uint32_t>(random());
        const uint32_t* o = kind == 4 ? nullptr : opaque.data();
        a = before;
        b = before;
        coverA = coverBefore;
        coverB = coverBefore;
        // Without a record of what the copy left, with one not known, and with one that is.
        const unsigned record = random() % 3;
        for (auto& w : shownBefore) w = static_cast<uint32_t>(random());
        shownA = shownBefore;
        shownB = shownBefore;
        flipbook::pixels::ChangedArea changedA, changedB;
        u.plain(source.data(), 0, o, 0, firstBit, coverA.data(), 0, 1, coverBit, a.data(), 0, n, 1,
                &changedA, record == 0 ? nullptr : shownA.data(), record == 2);
        u.wide(source.data(), 0, o, 0, firstBit, coverB.data(), 0, 1, coverBit, b.data(), 0, n, 1,
               &changedB, record == 0 ? nullptr : shownB.data(), record == 2);
        ASSERT_EQ(shownA, shownB) << "under " << u.name << ", " << n << " pixels, record "
                                  << record;
        ASSERT_EQ(changedA.left, changedB.left) << "under " << u.name << ", " << n << " pixels";
        ASSERT_EQ(changedA.right, changedB.right) << "under " << u.name << ", " << n << " pixels";
        ASSERT_EQ(a, b) << "under " << u.name << ", " << n << " pixels from bit " << firstBit
                        << ", cover from bit " << coverBit << (o ? "" : ", no mask");
        ASSERT_EQ(coverA, coverB) << "under " << u.name << ", " << n << " pixels";
      }
    }
  }
  // Copies of many rows, over covers laid out row by row and column by column, as a frame's is:
  // mostly rows of one step (a sprite 32 pixels wide), whose rows the wide forms may reckon
  // together, of up to 70 rows (past a register's 16 and a pass's 32), with mask rows of one
  // word or more.
  for (const Under& u : unders) {
    for (int round = 0; round < 600; ++round) {
      const int n = random() % 3 != 0 ? 32 : 1 + static_cast<int>(random() % 100);
      const int rows = 1 + static_cast<int>(random() % 70);
      const int firstBit = random() % 2 == 0 ? 0 : static_cast<int>(random() % 64);
      const int coverBit = static_cast<int>(random() % 96);
      const bool byColumns = random() % 4 != 0;
      const int columns = (coverBit + n + 31) / 32 + 1;  // and a word of room
      const int coverStride = byColumns ? 1 : columns;
      const int columnStride = byColumns ? rows + static_cast<int>(random() % 3) : 1;
      const int opaqueStride =
          flipbook::pixels::WordsPerOpaqueRow(firstBit + n) + static_cast<int>(random() % 2);
      const int sourceStride = u.fromBytes * (n + static_cast<int>(random() % 8));
      const int destinationStride = u.toBytes * (n + static_cast<int>(random() % 8));
      std::vector<uint8_t> from(static_cast<size_t>(sourceStride) * rows);
      std::vector<uint8_t> to(static_cast<size_t>(destinationStride) * rows);
      std::vector<uint32_t> mask(static_cast<size_t>(opaqueStride) * rows + 1);
      std::vector<uint32_t> cover(static_cast<size_t>(columns) * (byColumns ? columnStride : rows));
      std::vector<uint32_t> shown(static_cast<size_t>(flipbook::pixels::WordsPerRecord(n)) * rows);
      for (auto& v : from) v = static_cast<uint8_t>(random());
      for (auto& v : to) v = static_cast<uint8_t>(random());
      const unsigned kind = random() % 5, covered = random() % 4;
      for (auto& w : mask) w = kind == 0 ? ~0u : kind == 1 ? 0u : static_cast<uint32_t>(random());
      for (auto& w : cover)
        w = covered == 0 ? 0u : covered == 1 ? ~0u : static_cast<uint32_t>(random());
      for (auto& w : shown) w = random() % 2 ? ~0u : static_cast<uint32_t>(random());
      const uint32_t* o = kind == 4 ? nullptr : mask.data();
      const unsigned record = random() % 3;
      std::vector<uint8_t> toA = to, toB = to;
      coverA = cover;
      coverB = cover;
      shownA = shown;
      shownB = shown;
      flipbook::pixels::ChangedArea changedA, changedB;
      u.plain(from.data(), sourceStride, o, opaqueStride, firstBit, coverA.data(), coverStride,
              columnStride, coverBit, toA.data(), destinationStride, n, rows, &changedA,
              record == 0 ? nullptr : shownA.data(), record == 2);
      u.wide(from.data(), sourceStride, o, opaqueStride, firstBit, coverB.data(), coverStride,
             columnStride, coverBit, toB.data(), destinationStride, n, rows, &changedB,
             record == 0 ? nullptr : shownB.data(), record == 2);
      SCOPED_TRACE(testing::Message()
                   << "under " << u.name << ", " << n << " pixels, " << rows
                   << " rows, mask from bit " << firstBit << (o ? "" : " (none)")
                   << ", cover from bit " << coverBit << (byColumns ? " by columns" : " by rows")
                   << ", record " << record);
      ASSERT_EQ(toA, toB);
      ASSERT_EQ(coverA, coverB);
      ASSERT_EQ(shownA, shownB);
      ASSERT_EQ(changedA.Empty(), changedB.Empty());
      if (!changedA.Empty()) {
        ASSERT_EQ(std::tie(changedA.left, changedA.top, changedA.right, changedA.bottom),
                  std::tie(changedB.left, changedB.top, changedB.right, changedB.bottom));
      }
      // The copies the engine sends straight to the column walk, through the form's table.
      const bool oneColumn = std::string(u.name) == "32" && n == 32 && byColumns &&
                             (o == nullptr || (opaqueStride == 1 && firstBit == 0));
      if (!oneColumn || wide->under32Column[record] == nullptr) continue;
      std::vector<uint8_t> toC = to;
      std::vector<uint32_t> coverC = cover, shownC = shown;
      flipbook::pixels::ChangedArea changedC;
      wide->under32Column[record](from.data(), sourceStride, o,
                                  coverC.data() + std::ptrdiff_t{columnStride} * (coverBit / 32),
                                  columnStride, coverBit % 32, toC.data(), destinationStride, rows,
                                  &changedC, record == 0 ? nullptr : shownC.data());
      ASSERT_EQ(toA, toC) << "straight to the column walk";
      ASSERT_EQ(coverA, coverC) << "straight to the column walk";
      ASSERT_EQ(shownA, shownC) << "straight to the column walk";
      ASSERT_EQ(changedA.Empty(), changedC.Empty()) << "straight to the column walk";
      if (!changedA.Empty()) {
        ASSERT_EQ(std::tie(changedA.left, changedA.top, changedA.right, changedA.bottom),
                  std::tie(changedC.left, changedC.top, changedC.right, changedC.bottom));
      }
    }
  }
  // Records of one word a row forgetting what a column cover took: every shift, parts of a
  // word, up to 70 rows.
  for (int round = 0; round < 400; ++round) {
    const int rows = 1 + static_cast<int>(random() % 70);
    const int shift = round % 32;
    const int columnStride = rows + static_cast<int>(random() % 3);
    const int width = 1 + static_cast<int>(random() % 32);
    const uint32_t within = width == 32 ? ~0u : (1u << width) - 1;
    std::vector<uint32_t> cover(2 * static_cast<size_t>(columnStride));
    std::vector<uint32_t> record(static_cast<size_t>(rows));
    for (auto& w : cover) w = random() % 4 == 0 ? 0u : static_cast<uint32_t>(random());
    for (auto& w : record) w = random() % 4 == 0 ? ~0u : static_cast<uint32_t>(random());
    std::vector<uint32_t> recordA = record, recordB = record;
    plain.forgetColumn(recordA.data(), cover.data(), columnStride, shift, within, rows);
    wide->forgetColumn(recordB.data(), cover.data(), columnStride, shift, within, rows);
    ASSERT_EQ(recordA, recordB) << rows << " rows, shift " << shift << ", within " << within;
  }
  // Copies between two images: every row length up to a few steps, short rows included, rows
  // apart by more than they hold.
  for (size_t bytes = 0; bytes <= 200; ++bytes) {
    const int rows = 1 + static_cast<int>(random() % 5);
    const int sourceStride = static_cast<int>(bytes + random() % 40);
    const int destinationStride = static_cast<int>(bytes + random() % 40);
    std::vector<uint8_t> from(static_cast<size_t>(sourceStride) * rows + bytes);
    std::vector<uint8_t> to(static_cast<size_t>(destinationStride) * rows + bytes);
    for (auto& v : from) v = static_cast<uint8_t>(random());
    for (auto& v : to) v = static_cast<uint8_t>(random());
    std::vector<uint8_t> toA = to, toB = to;
    plain.copyRows(from.data(), sourceStride, toA.data(), destinationStride, bytes, rows);
    wide->copyRows(from.data(), sourceStride, toB.data(), destinationStride, bytes, rows);
    ASSERT_EQ(toA, toB) << rows << " rows of " << bytes << " bytes";
  }
  // Moves within one buffer, as a scroll's rows: either way, by a few bytes or far, from every
  // alignment, around the sizes where the wide form starts.
  std::vector<uint8_t> room(4800);
  for (int round = 0; round < 3000; ++round) {
    const size_t n = round % 3 == 0 ? 100 + random() % 100 : random() % 3000;
    const int distance =
        static_cast<int>(random() % 2 ? random() % 9 : random() % 600) * (random() % 2 ? 1 : -1);
    const size_t from = 600 + random() % 64, to = from + distance;
    for (auto& v : room) v = static_cast<uint8_t>(random());
    std::vector<uint8_t> roomA = room, roomB = room;
    plain.moveRow(roomA.data() + to, roomA.data() + from, n);
    wide->moveRow(roomB.data() + to, roomB.data() + from, n);
    ASSERT_EQ(roomA, roomB) << n << " bytes from " << from << " to " << to;
  }
  struct Convert {
    const char* name;
    flipbook::pixels::ConvertRow plain, wide;
  } converts[] = {{"24 -> 32", plain.rgb24To32, wide->rgb24To32},
                  {"32 -> 24", plain.rgb32To24, wide->rgb32To24}};
  for (const Convert& c : converts) {
    for (int n = 0; n <= kMost; ++n) {
      for (auto& v : source) v = static_cast<uint8_t>(random());
      for (auto& v : before) v = static_cast<uint8_t>(random());
      a = before;
      b = before;
      c.plain(source.data(), 0, a.data(), 0, n, 1);
      c.wide(source.data(), 0, b.data(), 0, n, 1);
      ASSERT_EQ(a, b) << c.name << ", " << n << " pixels";
    }
  }
}

TEST(PixelEngine, WideRowsEqualThePlainOnes) {
  if (flipbook::pixels::WideRows() == nullptr)
    GTEST_SKIP() << "no AVX2 row forms on this processor or build";
  ExpectRowsEqualThePlainOnes(flipbook::pixels::WideRows());
}

TEST(PixelEngine, WidestRowsEqualThePlainOnes) {
  if (flipbook::pixels::WidestRows() == nullptr)
    GTEST_SKIP() << "no AVX-512 row forms on this processor or build";
  ExpectRowsEqualThePlainOnes(flipbook::pixels::WidestRows());
}

}  // namespace
