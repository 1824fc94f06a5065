// GDI as the drawing layer uses it, checked against results measured on Win32. The same source
// runs against the stand-in natively and against Wine's GDI on the win32 build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi32_measured.h"
#include "gdi_support.h"

namespace {

using gdi_test::Dib;
using gdi_test::MemoryDC;
using gdi_test::PixelOf;

// Runs small GDI copies and pixel writes and compares what the bitmaps then hold with expected
// values, many from the tables in `measured`, the rest written out in the tests. A typical test
// makes its bitmaps, selects them into memory DCs, sets the DC colours, copies, and reads back
// twice: raw() for the stored value and GetPixel for the colour it stands for. Colours must be set
// before the copy that uses them: a copy into 1 bit looks at the source DC's background, a copy
// out of 1 bit at the destination DC's text and background. The tests share no bitmaps or DCs, so
// they can run in any order.
DWORD RopNamed(const std::string& name) {
  if (name == "SRCAND") return SRCAND;
  if (name == "SRCPAINT") return SRCPAINT;
  // Any other name also ends here, so a new operation in the table needs a line of its own above.
  return SRCCOPY;
}

TEST(Gdi32, ColourToMonoComparesTheStoredValueWithTheBackground) {
  for (const auto& c : measured::kColourToMono) {
    SCOPED_TRACE(testing::Message() << c.sourceBits << " bits, colour " << std::hex << c.setColour);
    Dib source(1, 1, c.sourceBits);
    ASSERT_NE(source.bitmap, nullptr);
    MemoryDC sourceDc(source.bitmap);
    SetPixel(sourceDc.get(), 0, 0, gdi_test::ColorRefOf(c.setColour));
    // Both views are checked before any copy: the stored value is what the mask comparison works
    // on, and GetPixel shows the colour it reads back as.
    EXPECT_EQ(source.raw(0, 0), c.storedRaw);
    EXPECT_EQ(gdi_test::RgbOf(GetPixel(sourceDc.get(), 0, 0)), c.getPixel);
    for (size_t b = 0; b < std::size(measured::kMonoBackgrounds); ++b) {
      HBITMAP mask = CreateBitmap(1, 1, 1, 1, nullptr);
      // The background belongs to the source DC, because that is the one GDI compares with when it
      // reduces colours to 1 bit: a match gives 1 (white), anything else 0 (black).
      SetBkColor(sourceDc.get(), gdi_test::ColorRefOf(measured::kMonoBackgrounds[b]));
      {
        MemoryDC maskDc(mask);
        BitBlt(maskDc.get(), 0, 0, 1, 1, sourceDc.get(), 0, 0, SRCCOPY);
        EXPECT_EQ(GetPixel(maskDc.get(), 0, 0), c.maskIfBackground[b] ? 0xFFFFFFu : 0u)
            << "background " << std::hex << measured::kMonoBackgrounds[b];
        // NOTSRCCOPY inverts the bit after the comparison, so a matching pixel now gives black.
        // The second copy overwrites the first, and no fresh mask is needed.
        BitBlt(maskDc.get(), 0, 0, 1, 1, sourceDc.get(), 0, 0, NOTSRCCOPY);
        EXPECT_EQ(GetPixel(maskDc.get(), 0, 0), c.maskIfBackground[b] ? 0u : 0xFFFFFFu);
      }
      DeleteObject(mask);
    }
  }
}

TEST(Gdi32, MonoToColourTakesTheDestinationColours) {
  for (const auto& c : measured::kMonoToColour) {
    SCOPED_TRACE(testing::Message() << c.destinationBits << " bits " << c.rop << " bit "
                                    << c.sourceBit << " before " << std::hex << c.before);
    HBITMAP mono = CreateBitmap(1, 1, 1, 1, nullptr);
    MemoryDC monoDc(mono);
    // White sets the mono bit and black clears it, which gives the copy below a source bit of
    // known value.
    SetPixel(monoDc.get(), 0, 0, c.sourceBit ? RGB(255, 255, 255) : RGB(0, 0, 0));
    {
      Dib destination(1, 1, c.destinationBits);
      destination.setRaw(0, 0, c.before);
      MemoryDC dc(destination.bitmap);
      // A 0 bit takes the text colour and a 1 bit the background colour, both from the DC drawn
      // into; the operation then combines that colour with `before`.
      SetTextColor(dc.get(), gdi_test::ColorRefOf(c.text));
      SetBkColor(dc.get(), gdi_test::ColorRefOf(c.background));
      // The source DC's own colours play no part.
      SetTextColor(monoDc.get(), RGB(1, 2, 3));
      SetBkColor(monoDc.get(), RGB(4, 5, 6));
      EXPECT_TRUE(BitBlt(dc.get(), 0, 0, 1, 1, monoDc.get(), 0, 0, RopNamed(c.rop)));
      EXPECT_EQ(destination.raw(0, 0), c.after);
      EXPECT_EQ(gdi_test::RgbOf(GetPixel(dc.get(), 0, 0)), c.getPixel);
    }
    DeleteObject(mono);
  }
}

constexpr COLORREF DibIndex(int index) {
  // The high word marks the value as an index into the colour table instead of an RGB colour, and
  // the low word carries the index: DibIndex(255) is 0x10FF00FF. The cast keeps the index from
  // spilling into the mark.
  return 0x10FF0000u | static_cast<WORD>(index);
}

// What the drawing layer relies on at 8 bits: with DibIndex(0) and DibIndex(255) as text and
// background, a 1-bit source gives index 0 and index 255, so SRCAND keeps what a 1 covers.
TEST(Gdi32, DibIndexColoursAtEightBits) {
  // With 0x00 and 0xff as the two source values the results follow from the bits: 0xce & 0x00 is
  // 0x00, 0xce & 0xff stays 0xce, 0xce | 0x00 stays 0xce and 0x3b | 0xff is 0xff.
  struct Case {
    DWORD rop;
    int bit;
    uint32_t before, after;
  } cases[] = {
      {SRCCOPY, 0, 0x3b, 0x00},  {SRCCOPY, 1, 0x3b, 0xff},  {SRCAND, 0, 0xce, 0x00},
      {SRCAND, 1, 0xce, 0xce},   {SRCAND, 1, 0xd7, 0xd7},   {SRCAND, 1, 0xff, 0xff},
      {SRCPAINT, 0, 0xce, 0xce}, {SRCPAINT, 1, 0x3b, 0xff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.rop << " bit " << c.bit << " before " << c.before);
    HBITMAP mono = CreateBitmap(1, 1, 1, 1, nullptr);
    {
      MemoryDC monoDc(mono);
      SetPixel(monoDc.get(), 0, 0, c.bit ? RGB(255, 255, 255) : RGB(0, 0, 0));
      Dib destination(1, 1, 8);
      destination.setRaw(0, 0, c.before);
      MemoryDC dc(destination.bitmap);
      // Each setter returns the colour it replaces, here the defaults of a new DC: black text on a
      // white background. Plain white would not do for the background, since index 255 is black in
      // these 8-bit bitmaps.
      EXPECT_EQ(SetTextColor(dc.get(), DibIndex(0)), RGB(0, 0, 0));
      EXPECT_EQ(SetBkColor(dc.get(), DibIndex(255)), RGB(255, 255, 255));
      // The DC hands the index form back as it was given; it is not turned into an RGB colour.
      EXPECT_EQ(GetBkColor(dc.get()), DibIndex(255));
      BitBlt(dc.get(), 0, 0, 1, 1, monoDc.get(), 0, 0, c.rop);
      EXPECT_EQ(destination.raw(0, 0), c.after);
    }
    DeleteObject(mono);
  }
  // Above 8 bits an index is black.
  for (int bits : {16, 24, 32}) {
    Dib destination(1, 1, bits);
    // A non-zero start value, so that the 0 read back below must have been written by SetPixel.
    destination.setRaw(0, 0, 0x1234);
    MemoryDC dc(destination.bitmap);
    EXPECT_EQ(gdi_test::RgbOf(SetPixel(dc.get(), 0, 0, DibIndex(200))), 0u) << bits;
    EXPECT_EQ(destination.raw(0, 0), 0u) << bits;
  }
}

TEST(Gdi32, MaskedCopyPerDepth) {
  for (const auto& c : measured::kMaskedCopy) {
    SCOPED_TRACE(testing::Message()
                 << c.bits << " bits, " << (c.byDSna ? "DSna" : "zeroed") << ", background "
                 << std::hex << c.background << ", sprite " << c.sprite);
    // The classic masked draw on one pixel, checked after each step: make a mask from the key
    // colour, clear the sprite where the mask is 1, AND the mask into the background, OR the
    // sprite on top. Where the mask is 1 the background should stay, where it is 0 the sprite
    // should show.
    Dib sprite(1, 1, c.bits), background(1, 1, c.bits);
    HBITMAP mask = CreateBitmap(1, 1, 1, 1, nullptr);
    {
      MemoryDC spriteDc(sprite.bitmap), backgroundDc(background.bitmap), maskDc(mask);
      SetPixel(spriteDc.get(), 0, 0, gdi_test::ColorRefOf(c.sprite));
      SetPixel(backgroundDc.get(), 0, 0, gdi_test::ColorRefOf(c.background));
      // Magenta is the key colour: only a sprite pixel whose stored value matches it gets mask bit
      // 1.
      SetBkColor(spriteDc.get(), RGB(255, 0, 255));
      BitBlt(maskDc.get(), 0, 0, 1, 1, spriteDc.get(), 0, 0, SRCCOPY);
      // The background must be white again before the mask is copied back into the sprite, because
      // this DC is then the destination and its background colour stands for the 1 bits.
      SetBkColor(spriteDc.get(), RGB(255, 255, 255));
      EXPECT_EQ(GetPixel(maskDc.get(), 0, 0), c.maskBit ? 0xFFFFFFu : 0u);
      if (c.byDSna)
        BitBlt(spriteDc.get(), 0, 0, 1, 1, maskDc.get(), 0, 0, 0x00220326);
      else if (c.maskBit)
        sprite.setRaw(0, 0, 0);
      EXPECT_EQ(sprite.raw(0, 0), c.preparedRaw);
      // A 0 bit arrives as black and clears the place the sprite goes to, so that the SRCPAINT
      // after it adds the sprite's bits to nothing.
      BitBlt(backgroundDc.get(), 0, 0, 1, 1, maskDc.get(), 0, 0, SRCAND);
      EXPECT_EQ(background.raw(0, 0), c.afterAndRaw);
      BitBlt(backgroundDc.get(), 0, 0, 1, 1, spriteDc.get(), 0, 0, SRCPAINT);
      EXPECT_EQ(background.raw(0, 0), c.finalRaw);
      EXPECT_EQ(gdi_test::RgbOf(GetPixel(backgroundDc.get(), 0, 0)), c.finalColour);
    }
    DeleteObject(mask);
  }
}

// A masked draw is two copies into one area: the mask's SRCAND, then the colours' SRCPAINT. GDI
// may carry such copies out later or together; what the destination ends with must not depend on
// whether anything looked at it between the two, nor on what else came between them.
enum class Between {
  kNothing,
  kReadDestination,
  kSetPixel,
  kOtherCopy,
  kOtherMask,
  kMaskGone,
  kColours
};

// Both copies share size, top edge and source row 0; only their x positions can differ. With x 4
// and paintDx 1 the mask goes to column 4 and the colours to column 5.
struct MaskedDraw {
  const char* name;
  int width, height;
  int x, y;            // where the mask goes
  int maskX, spriteX;  // where both copies read from
  int paintDx;         // the colours' copy that far right of the mask's
  int spriteBits;
  bool plainColours;  // the destination DC's own black text and white background
  Between between;
};

// The destination's bytes after the draw; with `settle`, GdiFlush and a read of the destination
// come between the two copies as well. Every copy has DCs of its own, as the plug-ins make them.
std::vector<uint8_t> DrawMasked(const MaskedDraw& c, bool settle) {
  // The sources are large enough for each case: at most 103 columns and 36 rows are read, as with
  // 100 wide from column 3. What is cut off in the two clipped cases is therefore cut by the
  // destination's edges.
  constexpr int kWidth = 120, kHeight = 40, kSourceWidth = 104, kSourceHeight = 36;
  // The fixed seed gives both runs of a case the same pixels and mask, as long as the order of the
  // next() calls stays the same. The arithmetic wraps at 32 bits, and the shift drops the low
  // bits, which repeat soonest, leaving values of at most 24 bits.
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245 + 12345, state >> 8; };
  Dib destination(kWidth, kHeight, 24), other(kWidth, kHeight, 24),
      sprite(kSourceWidth, kSourceHeight, c.spriteBits);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) destination.setRaw(x, y, next() & 0xFFFFFF);
  for (int y = 0; y < kSourceHeight; ++y)
    for (int x = 0; x < kSourceWidth; ++x) sprite.setRaw(x, y, next());
  // Mask rows in runs, as pictures' masks are, with single pixels here and there.
  // Rows of a device-dependent bitmap are padded to a WORD.
  std::vector<uint8_t> maskBits(static_cast<size_t>(kSourceWidth + 15) / 16 * 2 * kSourceHeight);
  for (auto& byte : maskBits) {
    // A quarter of the bytes are mixed, a quarter all ones and half all zeros. Whole bytes of one
    // value make the runs, the mixed ones the single pixels.
    const uint32_t kind = next() % 4;
    byte = static_cast<uint8_t>(kind == 0 ? next() : kind == 1 ? 0xFF : 0x00);
  }
  HBITMAP mask = CreateBitmap(kSourceWidth, kSourceHeight, 1, 1, maskBits.data());
  {
    MemoryDC from(mask), to(destination.bitmap);
    // With these colours the AND no longer simply keeps or clears: a 0 bit ANDs with (10, 20, 30)
    // and a 1 bit with (200, 100, 50), so both must be carried along if the copy is done later.
    if (!c.plainColours) {
      SetTextColor(to.get(), RGB(10, 20, 30));
      SetBkColor(to.get(), RGB(200, 100, 50));
    }
    BitBlt(to.get(), c.x, c.y, c.width, c.height, from.get(), c.maskX, 0, SRCAND);
  }
  // GdiFlush carries out batched drawing, and the pixel read needs the finished bitmap. This run
  // is the reference for the other one.
  if (settle) {
    GdiFlush();
    EXPECT_NE(PixelOf(destination.bitmap, 0, 0), CLR_INVALID);
  }
  switch (c.between) {
    case Between::kNothing:
      break;
    case Between::kReadDestination:
      // The value is of no interest; the read itself must not change the outcome.
      PixelOf(destination.bitmap, c.x + 1, c.y + 1);
      break;
    case Between::kSetPixel: {
      MemoryDC to(destination.bitmap);
      // The pixel lies inside the masked area, so order shows: it must replace what the mask left
      // there and then be ORed with the sprite. A mask applied late would AND it as well.
      SetPixel(to.get(), c.x + 2, c.y + 1, RGB(1, 2, 3));
      break;
    }
    case Between::kOtherCopy: {
      MemoryDC from(sprite.bitmap), to(destination.bitmap);
      BitBlt(to.get(), c.x + 3, c.y + 2, 5, 4, from.get(), 0, 0, SRCCOPY);
      break;
    }
    case Between::kOtherMask: {
      MemoryDC from(mask), to(other.bitmap);
      // Asks for 120 x 40 from a 104 x 36 mask, so the source's edges clip it. `other` is not part
      // of the result; the case only uses the same mask for a second target before the colours
      // arrive.
      BitBlt(to.get(), 0, 0, kWidth, kHeight, from.get(), 0, 0, SRCAND);
      break;
    }
    case Between::kMaskGone:
      DeleteObject(mask);
      // Cleared so that the delete at the end is not done twice. The first copy must count even
      // though its source is gone before the second one.
      mask = nullptr;
      break;
    case Between::kColours: {
      MemoryDC to(destination.bitmap);
      // These colours belong to a DC that ends with this case and draws nothing, so neither copy
      // may pick them up.
      SetTextColor(to.get(), RGB(255, 255, 255));
      SetBkColor(to.get(), RGB(0, 0, 0));
      break;
    }
  }
  {
    MemoryDC from(sprite.bitmap), to(destination.bitmap);
    BitBlt(to.get(), c.x + c.paintDx, c.y, c.width, c.height, from.get(), c.spriteX, 0, SRCPAINT);
  }
  if (mask != nullptr) DeleteObject(mask);
  std::vector<uint8_t> bytes;
  for (int y = 0; y < kHeight; ++y)
    bytes.insert(bytes.end(), destination.row(y), destination.row(y) + 3 * kWidth);
  return bytes;
}

TEST(Gdi32, MaskedDrawEndsTheSameWhateverComesBetweenItsCopies) {
  // The widths sit on and around 32 pixels, and the mask offsets start copies inside a byte or on
  // a later one: maskX 13 is bit 5 of byte 1.
  const MaskedDraw cases[] = {
      {"one pixel", 1, 1, 5, 3, 0, 0, 0, 32, true, Between::kNothing},
      {"31 wide", 31, 20, 5, 3, 0, 0, 0, 32, true, Between::kNothing},
      {"32 wide", 32, 32, 5, 3, 0, 0, 0, 32, true, Between::kNothing},
      {"33 wide from bit 3", 33, 32, 5, 3, 3, 1, 0, 32, true, Between::kNothing},
      {"64 wide from byte 1", 64, 30, 9, 2, 8, 0, 0, 32, true, Between::kNothing},
      {"100 wide from bit 1", 100, 36, 7, 1, 1, 3, 0, 32, true, Between::kNothing},
      {"70 wide from bit 5, mask and colours apart", 70, 33, 20, 4, 13, 30, 0, 32, true,
       Between::kNothing},
      {"clipped on the left and top", 60, 36, -9, -7, 2, 2, 0, 32, true, Between::kNothing},
      {"clipped on the right and bottom", 80, 36, 70, 20, 0, 0, 0, 32, true, Between::kNothing},
      {"the destination's own colours", 96, 30, 4, 3, 3, 0, 0, 32, false, Between::kNothing},
      {"colours over another area", 64, 30, 4, 3, 0, 0, 1, 32, true, Between::kNothing},
      {"24-bit colours", 64, 30, 4, 3, 0, 0, 0, 24, true, Between::kNothing},
      {"destination read between", 64, 30, 4, 3, 0, 0, 0, 32, true, Between::kReadDestination},
      {"SetPixel between", 64, 30, 4, 3, 0, 0, 0, 32, true, Between::kSetPixel},
      {"another copy over the area between", 64, 30, 4, 3, 0, 0, 0, 32, true, Between::kOtherCopy},
      {"the mask into another bitmap between", 64, 30, 4, 3, 0, 0, 0, 32, true,
       Between::kOtherMask},
      {"the mask deleted between", 64, 30, 4, 3, 5, 0, 0, 32, true, Between::kMaskGone},
      {"the DC's colours changed between", 64, 30, 4, 3, 0, 0, 0, 32, false, Between::kColours},
  };
  for (const MaskedDraw& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call draws from scratch on its own bitmaps. The two results are compared with each
    // other, not with measured values, so this shows independence from timing only.
    EXPECT_EQ(DrawMasked(c, false), DrawMasked(c, true));
  }
}

TEST(Gdi32, ColourConversionsBetweenDepths) {
  for (const auto& c : measured::kConversions) {
    SCOPED_TRACE(testing::Message() << "colour " << std::hex << c.colour);
    Dib from32(1, 1, 32), from24(1, 1, 24), to8(1, 1, 8), to16(1, 1, 16), to24(1, 1, 24),
        to32(1, 1, 32), set8(1, 1, 8), set16(1, 1, 16);
    MemoryDC dc32(from32.bitmap), dc24(from24.bitmap), dc8(to8.bitmap), dc16(to16.bitmap),
        dcTo24(to24.bitmap), dcTo32(to32.bitmap), dcSet8(set8.bitmap), dcSet16(set16.bitmap);
    const COLORREF colour = gdi_test::ColorRefOf(c.colour);
    // The same colour goes into a 32-bit and a 24-bit source because the table holds a separate
    // 8-bit index for each.
    SetPixel(dc32.get(), 0, 0, colour);
    SetPixel(dc24.get(), 0, 0, colour);
    BitBlt(dc8.get(), 0, 0, 1, 1, dc32.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(to8.raw(0, 0), static_cast<uint32_t>(c.index8From32));
    // Overwrites the index from the 32-bit source. The copy from 8 to 32 bits at the end therefore
    // starts from the index that the 24-bit source gave.
    BitBlt(dc8.get(), 0, 0, 1, 1, dc24.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(to8.raw(0, 0), static_cast<uint32_t>(c.index8From24));
    // SetPixel returns the colour really set, which at 8 bits is an entry of the colour table and
    // may differ from the one asked for.
    EXPECT_EQ(gdi_test::RgbOf(SetPixel(dcSet8.get(), 0, 0, colour)), c.setPixel8Returns);
    EXPECT_EQ(set8.raw(0, 0), static_cast<uint32_t>(c.index8BySetPixel));
    EXPECT_EQ(gdi_test::RgbOf(GetPixel(dcSet8.get(), 0, 0)), c.getPixel8);
    BitBlt(dc16.get(), 0, 0, 1, 1, dc32.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(to16.raw(0, 0), c.raw16From32);
    SetPixel(dcSet16.get(), 0, 0, colour);
    EXPECT_EQ(set16.raw(0, 0), c.raw16BySetPixel);
    EXPECT_EQ(gdi_test::RgbOf(GetPixel(dcSet16.get(), 0, 0)), c.getPixel16);
    BitBlt(dcTo24.get(), 0, 0, 1, 1, dc16.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(to24.raw(0, 0), c.rgb24From16);
    // The top byte starts as 0xFF so that the comparison below also shows what the copy does with
    // the unused byte.
    to32.setRaw(0, 0, 0xFF000000);
    BitBlt(dcTo32.get(), 0, 0, 1, 1, dc8.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(to32.raw(0, 0), c.raw32From8);
  }
}

TEST(Gdi32, PaletteSourcesTakeThePlainNearestEntry) {
  // A 1-bit DIB into 8 bits: (25,25,25) and (230,230,230) become 0 and 215, where colours from
  // a 32-bit source would become 43 and 172.
  Dib source(2, 1, 1, false, {{25, 25, 25, 0}, {230, 230, 230, 0}});
  // The leftmost pixel is the highest bit: 0x40 is 01000000, so pixel 0 has index 0 (25, 25, 25)
  // and pixel 1 has index 1 (230, 230, 230).
  source.row(0)[0] = 0x40;
  Dib destination(2, 1, 8);
  MemoryDC s(source.bitmap), d(destination.bitmap);
  BitBlt(d.get(), 0, 0, 2, 1, s.get(), 0, 0, SRCCOPY);
  EXPECT_EQ(destination.raw(0, 0), 0u);
  EXPECT_EQ(destination.raw(1, 0), 215u);
  // And colours into a 1-bit DIB: plain nearest, ties to index 0.
  Dib wide(8, 1, 32), narrow(8, 1, 1, false, {{0, 0, 0, 0}, {10, 10, 10, 0}});
  // Between 0 and 10 the middle is 5: 7, 6, 8, 10 and 9 go to index 1, 0 and 4 to index 0, and the
  // tie 5 to index 0 as well. In order that is 11100110, or 0xE6.
  const uint32_t greys[] = {7, 6, 8, 5, 0, 10, 9, 4};
  for (int x = 0; x < 8; ++x) wide.setRaw(x, 0, greys[x] * 0x010101);
  MemoryDC w(wide.bitmap), n(narrow.bitmap);
  BitBlt(n.get(), 0, 0, 8, 1, w.get(), 0, 0, SRCCOPY);
  EXPECT_EQ(narrow.row(0)[0], 0xE6);
}

TEST(Gdi32, RasterOperationsWorkOnStoredValues) {
  Dib source(2, 1, 24), eight(2, 1, 8);
  source.setRaw(0, 0, 0xFF0000);  // index 0xb4 at 8 bits
  source.setRaw(1, 0, 0xFFCC66);  // index 0xce
  eight.setRaw(0, 0, 0xCE);
  eight.setRaw(1, 0, 0x3B);
  MemoryDC s(source.bitmap), d(eight.bitmap);
  // The source colours are first turned into 8-bit indices and only then combined: 0xB4 & 0xCE is
  // 0x84 and 0xCE & 0x3B is 0x0A.
  BitBlt(d.get(), 0, 0, 2, 1, s.get(), 0, 0, SRCAND);
  EXPECT_EQ(eight.raw(0, 0), 0xB4u & 0xCE);
  EXPECT_EQ(eight.raw(1, 0), 0xCEu & 0x3B);
  BitBlt(d.get(), 0, 0, 2, 1, s.get(), 0, 0, NOTSRCCOPY);
  EXPECT_EQ(eight.raw(0, 0), 0x4Bu);
  // Every bit of the stored value is inverted, the unused ones too.
  Dib sixteen(1, 1, 16), other16(1, 1, 16), wide(1, 1, 32);
  sixteen.setRaw(0, 0, 0x1234);
  MemoryDC s16(sixteen.bitmap), d16(other16.bitmap), d32(wide.bitmap);
  BitBlt(d16.get(), 0, 0, 1, 1, s16.get(), 0, 0, NOTSRCCOPY);
  EXPECT_EQ(other16.raw(0, 0), 0xEDCBu);
  // Conversion comes before inversion. 0x1234 holds 5-bit red 4, green 17 and blue 20, which widen
  // to 0x21, 0x8C and 0xA5; inverting 0x00218CA5 gives 0xFFDE735A, top byte included.
  BitBlt(d32.get(), 0, 0, 1, 1, s16.get(), 0, 0, NOTSRCCOPY);
  EXPECT_EQ(wide.raw(0, 0), 0xFFDE735Au);
}

TEST(Gdi32, ClippingIsTheIntersectionOfBothBitmapsAndTheRectangle) {
  for (const auto& c : measured::kClipping) {
    SCOPED_TRACE(c.name);
    Dib source(16, 16, 32), destination(16, 16, 32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Each source pixel names its own position: (3, 2) holds 0x030004. The largest value is
        // 0x100010, so none can be mistaken for the destination's fill 0xABABABAB.
        source.setRaw(x, y, 0x010000u * (y + 1) + (x + 1));
        destination.setRaw(x, y, 0xABABABAB);
      }
    MemoryDC s(source.bitmap), d(destination.bitmap);
    EXPECT_TRUE(
        BitBlt(d.get(), c.x, c.y, c.width, c.height, s.get(), c.sourceX, c.sourceY, SRCCOPY));
    // The bounds start outside the 16 x 16 bitmap, so the first changed pixel replaces them all.
    // When nothing changes they mean nothing, and are not compared below.
    int changed = 0, x0 = 99, y0 = 99, x1 = -1, y1 = -1;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t v = destination.raw(x, y);
        if (v == 0xABABABAB) continue;
        ++changed;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        // Always the plain translation by the difference of the two corners.
        const int sx = x - c.x + c.sourceX, sy = y - c.y + c.sourceY;
        EXPECT_EQ(v, 0x010000u * (sy + 1) + (sx + 1)) << x << "," << y;
      }
    EXPECT_EQ(changed, c.changed);
    if (c.changed > 0) {
      EXPECT_EQ(x0, c.x0);
      EXPECT_EQ(y0, c.y0);
      EXPECT_EQ(x1, c.x1);
      EXPECT_EQ(y1, c.y1);
    }
  }
}

TEST(Gdi32, OverlappingCopiesWithinOneBitmap) {
  struct Case {
    int dx, dy;
  } cases[] = {{64, 0}, {-64, 0}, {0, 64}, {0, -64}, {1, 0}, {-1, 0}, {3, 5}, {-3, -5}, {5, -3}};
  for (int bits : {8, 16, 24, 32, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << bits << " bits by " << c.dx << "," << c.dy);
      Dib image(256, 80, bits), original(256, 80, bits);
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < image.stride; ++x)
          original.row(y)[x] = image.row(y)[x] = static_cast<unsigned char>(x * 7 + y * 13);
      MemoryDC dc(image.bitmap);
      // Source and destination are the same DC, so the copy must act as if it had read the whole
      // source before writing; a plain loop in the wrong direction would read pixels it had
      // already moved.
      BitBlt(dc.get(), c.dx, c.dy, 256, 80, dc.get(), 0, 0, SRCCOPY);
      int wrong = 0;
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 256; ++x) {
          const int sx = x - c.dx, sy = y - c.dy;
          // A pixel whose source lies outside the bitmap keeps its old value. Moved by (3, 5),
          // pixel (3, 5) takes (0, 0) while (2, 5) stays as it was.
          const bool moved = sx >= 0 && sx < 256 && sy >= 0 && sy < 80;
          const uint32_t want = moved ? original.raw(sx, sy) : original.raw(x, y);
          // Counted and checked once, so a broken copy gives one failure per case and not up to
          // 20480.
          wrong += image.raw(x, y) != want;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(Gdi32, DibSectionsAcceptedAndRefused) {
  // Refused are bit depths other than 1, 4, 8, 16, 24 and 32, zero sizes, negative widths, and a
  // bitmap of 40,000,000,000 bytes. A negative height is accepted and means that rows run from the
  // top down.
  struct Case {
    int width, height, bits;
    bool made;
  } cases[] = {{10, -3, 1, true},    {10, -3, 4, true},   {10, 3, 8, true},
               {10, -3, 16, true},   {10, -3, 24, true},  {10, -3, 32, true},
               {10, -3, 0, false},   {10, -3, 2, false},  {10, -3, 12, false},
               {10, -3, 64, false},  {0, -3, 32, false},  {10, 0, 32, false},
               {-10, -3, 32, false}, {-10, 3, 32, false}, {100000, -100000, 32, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bits);
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[256];
    } info = {};  // a colour table as long as any depth reads: black, then white
    // Entry 0 stays black from the zero initialisation. White is thus found only at a non-zero
    // index, which the check of the first byte at the end relies on.
    for (int i = 1; i < 256; ++i) info.colours[i] = {255, 255, 255, 0};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = c.width;
    info.header.biHeight = c.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(c.bits);
    // Starts as something other than null, so that the null check after a refusal proves that the
    // call cleared it.
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP made = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
    EXPECT_EQ(made != nullptr, c.made);
    if (!made) {
      EXPECT_EQ(bits, nullptr);
      continue;
    }
    BITMAP bm = {};
    EXPECT_EQ(GetObjectA(made, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, c.bits);
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which take 8 units of 32
    // bits, or 32 bytes.
    EXPECT_EQ(bm.bmWidthBytes, ((c.width * c.bits + 31) / 32) * 4);
    EXPECT_EQ(bm.bmHeight, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(bm.bmBits, bits);
    // Every byte starts at zero; row 0 is at the start of the memory only when top-down.
    const auto* bytes = static_cast<const unsigned char*>(bits);
    int nonZero = 0;
    for (int i = 0; i < bm.bmWidthBytes * bm.bmHeight; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0);
    {
      MemoryDC dc(made);
      SetPixel(dc.get(), 0, 0, RGB(255, 255, 255));
    }
    // Bottom-up memory holds the top row last: 10 x 3 at 8 bits has 12-byte rows, so the pixel at
    // (0, 0) is at byte 24.
    const int firstRow = c.height < 0 ? 0 : bm.bmWidthBytes * (bm.bmHeight - 1);
    EXPECT_NE(bytes[firstRow], 0);
    DeleteObject(made);
  }
}

TEST(Gdi32, MemoryContextsAndSelection) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  // The stock 1 x 1 monochrome bitmap, the same in every DC.
  HGDIOBJ stock = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAP bm = {};
  ASSERT_EQ(GetObjectA(stock, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetCurrentObject(other, OBJ_BITMAP), stock);

  Dib a(4, 4, 32), b(4, 4, 32);
  EXPECT_EQ(SelectObject(dc, a.bitmap), stock);
  // SelectObject returns what was selected before, so selecting the same bitmap again returns that
  // bitmap and is no error.
  EXPECT_EQ(SelectObject(dc, a.bitmap), static_cast<HGDIOBJ>(a.bitmap));
  // The last error is cleared before each call that is checked for it, so that an older value
  // cannot pass for the result.
  SetLastError(0);
  EXPECT_EQ(SelectObject(other, a.bitmap), nullptr);  // selected elsewhere
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  // A null object is refused without setting an error, and the current selection stays, as the
  // GetCurrentObject check shows.
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), static_cast<HGDIOBJ>(a.bitmap));

  // GetPixel outside the bitmap, and of a monochrome bitmap.
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 4, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 0, 4), CLR_INVALID);
  // Unlike GetPixel, SetPixel outside the 4 x 4 bitmap returns the colour it was given and not
  // CLR_INVALID.
  EXPECT_EQ(SetPixel(dc, 9, 9, RGB(1, 2, 3)), RGB(1, 2, 3));
  HBITMAP mono = CreateBitmap(16, 2, 1, 1, nullptr);
  SelectObject(other, mono);
  EXPECT_EQ(GetPixel(other, 3, 1), 0u);
  // A grey goes to the nearer of black and white: 128 is 127 away from white and 128 from black,
  // so it sets the bit; 127 is the other way round.
  SetPixel(other, 3, 1, RGB(128, 128, 128));
  EXPECT_EQ(GetPixel(other, 3, 1), 0xFFFFFFu);
  SetPixel(other, 3, 1, RGB(127, 127, 127));
  EXPECT_EQ(GetPixel(other, 3, 1), 0u);
  EXPECT_EQ(GetPixel(other, 16, 0), CLR_INVALID);

  // Deleting a selected bitmap succeeds; it stays drawable until it is deselected.
  HBITMAP doomed = CreateBitmap(2, 2, 1, 32, nullptr);
  HDC third = CreateCompatibleDC(nullptr);
  SelectObject(third, doomed);
  EXPECT_TRUE(DeleteObject(doomed));
  EXPECT_EQ(GetObjectType(doomed), static_cast<DWORD>(OBJ_BITMAP));
  SetPixel(third, 1, 1, RGB(9, 8, 7));
  EXPECT_EQ(GetPixel(third, 1, 1), RGB(9, 8, 7));
  // Selecting another bitmap lets go of `doomed`, which completes the pending delete: its handle
  // no longer has a type.
  SelectObject(third, b.bitmap);
  EXPECT_EQ(GetObjectType(doomed), 0u);
  // DeleteDC leaves the selected bitmap alive.
  EXPECT_TRUE(DeleteDC(third));
  EXPECT_EQ(GetObjectType(b.bitmap), static_cast<DWORD>(OBJ_BITMAP));
  SetLastError(0);
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DeleteObject(nullptr));

  // Monochrome DDBs: zero size gives the stock bitmap, rows are WORD-aligned, bits start at 0.
  EXPECT_EQ(static_cast<HGDIOBJ>(CreateBitmap(0, 0, 1, 1, nullptr)), stock);
  HBITMAP negative = CreateBitmap(-4, 4, 1, 1, nullptr);
  EXPECT_NE(negative, nullptr);
  HBITMAP seventeen = CreateBitmap(17, 1, 1, 1, nullptr);
  // 17 pixels need two 16-bit words, so 4 bytes a row. A device-dependent bitmap gives no pointer
  // to its bits.
  GetObjectA(seventeen, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidthBytes, 4);
  EXPECT_EQ(bm.bmBits, nullptr);
  HBITMAP eight = CreateBitmap(4, 4, 1, 8, nullptr);
  EXPECT_NE(eight, nullptr);
  // An 8-bit bitmap can be created but not selected into this DC, whereas the 1-bit and 32-bit
  // ones above could.
  EXPECT_EQ(SelectObject(third = CreateCompatibleDC(nullptr), eight), nullptr);
  DeleteDC(third);

  // Null and stale DCs.
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  // BLACKNESS takes nothing from a source, so a null source DC is accepted here although SRCCOPY
  // fails with one.
  EXPECT_TRUE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
  HDC gone = CreateCompatibleDC(nullptr);
  DeleteDC(gone);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, gone, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(gone, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);

  // Putting the stock bitmap back frees `mono` from its DC, so the delete below takes effect at
  // once.
  SelectObject(dc, stock);
  SelectObject(other, stock);
  DeleteObject(mono);
  DeleteObject(negative);
  DeleteObject(seventeen);
  DeleteObject(eight);
  DeleteDC(other);
  DeleteDC(dc);
}

TEST(Gdi32, WholeValueOperationsAndUnusedBits) {
  Dib wide(2, 1, 32), narrow(2, 1, 16), eight(2, 1, 8);
  MemoryDC w(wide.bitmap), n(narrow.bitmap), e(eight.bitmap);
  // WHITENESS sets every stored bit, whatever colour that gives: the unused top byte of a 32-bit
  // pixel becomes 0xFF, and an 8-bit pixel gets index 255.
  BitBlt(w.get(), 0, 0, 2, 1, nullptr, 0, 0, WHITENESS);
  BitBlt(n.get(), 0, 0, 2, 1, nullptr, 0, 0, WHITENESS);
  BitBlt(e.get(), 0, 0, 2, 1, nullptr, 0, 0, WHITENESS);
  EXPECT_EQ(wide.raw(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(narrow.raw(0, 0), 0xFFFFu);
  EXPECT_EQ(eight.raw(0, 0), 255u);
  EXPECT_EQ(gdi_test::RgbOf(GetPixel(e.get(), 0, 0)), 0u);  // index 255 is black
  EXPECT_EQ(gdi_test::RgbOf(GetPixel(w.get(), 0, 0)), 0xFFFFFFu);
  wide.setRaw(1, 0, 0x00102030);
  // All 32 bits are inverted, so 0x00102030 becomes 0xFFEFDFCF with the unused byte included.
  BitBlt(w.get(), 1, 0, 1, 1, nullptr, 0, 0, DSTINVERT);
  EXPECT_EQ(wide.raw(1, 0), 0xFFEFDFCFu);
  // A white pixel with its unused byte set does not match a white background.
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
  // Pixel 0 still holds 0xFFFFFFFF from WHITENESS. Both pixels read as white, but only this one
  // equals the background's stored value 0x00FFFFFF, so the mask gets 0 and then 1.
  wide.setRaw(1, 0, 0x00FFFFFF);
  {
    MemoryDC m(mask);
    BitBlt(m.get(), 0, 0, 2, 1, w.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(m.get(), 0, 0), 0u);
    EXPECT_EQ(GetPixel(m.get(), 1, 0), 0xFFFFFFu);
  }
  DeleteObject(mask);
  // SetPixel writes 0 into the unused byte and leaves its neighbours alone.
  wide.setRaw(0, 0, 0xFF000000);
  SetPixel(w.get(), 0, 0, RGB(1, 2, 3));
  // Red is in the higher byte of the stored value and blue in the lowest, so RGB(1, 2, 3) is
  // stored as 0x00010203.
  EXPECT_EQ(wide.raw(0, 0), 0x00010203u);
  EXPECT_EQ(wide.raw(1, 0), 0x00FFFFFFu);
}

}  // namespace
