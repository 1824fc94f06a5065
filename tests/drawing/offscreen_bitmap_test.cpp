// Off-screen bitmaps: construction from pictures with and without the white-keyed mask, blank
// bitmaps, the pixel test and the scroll, read back pixel by pixel.
#include "drawing_probe.h"

namespace {

using drawing::Probe;

constexpr uint32_t kWhite = 0xFFFFFF;

// A 6 x 4 picture: white in a few places, colours elsewhere. Among them colours whose cube
// index has bits that 0xD7 (white's index) lacks, which a plain mask at 8 bits would change.
uint32_t Sample(int x, int y) {
  static const uint32_t colours[] = {0x3399FF, 0xFFCC66, 0x666666, 0x9933CC, 0xFF0000, 0x000000};
  if ((x + y) % 3 == 0) return kWhite;
  return colours[(x + 2 * y) % 6];
}

TEST(OffscreenBitmap, WhiteBecomesTransparentWithAMask) {
  for (int depth : {8, 16, 24, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    Probe probe;
    {
      hostsim::ObjectRef picture = probe.picture(6, 4, 32, Sample);
      const int32_t masked = probe.pictureBitmap(picture, depth, true);
      const int32_t plain = probe.pictureBitmap(picture, depth, false);
      ASSERT_NE(masked, 0);
      EXPECT_EQ(probe.field(masked, probe::kWidth), 6);
      EXPECT_EQ(probe.field(masked, probe::kHeight), 4);
      EXPECT_EQ(probe.field(masked, probe::kDepth), depth);
      EXPECT_EQ(probe.field(masked, probe::kHasMask), 1);
      EXPECT_EQ(probe.field(plain, probe::kHasMask), 0);
      EXPECT_EQ(probe.field(plain, probe::kHasMaskBitmap), 0);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
          SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
          const bool white = Sample(x, y) == kWhite;
          // Without a mask the picture is kept as the depth stores it, white included.
          const int32_t rendered = probe.pixel(plain, x, y);
          if (white) {
            EXPECT_EQ(rendered, static_cast<int32_t>(kWhite));
          }
          EXPECT_TRUE(probe.opaqueAt(plain, x, y));
          // With one, white is 1 in the mask and black in the bitmap; every other pixel keeps
          // exactly the colour it has without a mask.
          EXPECT_EQ(probe.maskPixel(masked, x, y), white ? static_cast<int32_t>(kWhite) : 0);
          EXPECT_EQ(probe.pixel(masked, x, y), white ? 0 : rendered);
          EXPECT_EQ(probe.opaqueAt(masked, x, y), !white);
        }
      // Outside the bitmap every point is opaque.
      for (auto [x, y] : {std::pair{-1, 0}, {6, 0}, {0, -1}, {0, 4}, {-100, -100}})
        EXPECT_TRUE(probe.opaqueAt(masked, x, y)) << x << "," << y;
      probe.destroy(masked);
      probe.destroy(plain);
    }
    probe.expectClean();
  }
}

// Measured on Win32: at 8 bits (250,250,250) is stored as white's index and (230,230,230) as
// another; at 16 bits (248,248,248) truncates to white and (247,247,247) does not.
TEST(OffscreenBitmap, NearWhiteIsTransparentWhereTheDepthRoundsItToWhite) {
  struct Case {
    int depth;
    uint32_t colour;
    bool transparent;
  } cases[] = {{8, 0xFAFAFA, true},   {8, 0xF7F7F7, true},  {8, 0xE6E6E6, false},
               {16, 0xF8F8F8, true},  {16, 0xFEFEFE, true}, {16, 0xF7F7F7, false},
               {24, 0xFEFEFE, false}, {32, 0xFFFFFE, false}};
  Probe probe;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " colour " << std::hex << c.colour);
    hostsim::ObjectRef picture =
        probe.picture(2, 1, 32, [&](int x, int) { return x == 0 ? c.colour : 0x3399FF; });
    const int32_t b = probe.pictureBitmap(picture, c.depth, true);
    EXPECT_EQ(probe.opaqueAt(b, 0, 0), !c.transparent);
    EXPECT_TRUE(probe.opaqueAt(b, 1, 0));
    if (c.transparent) {
      EXPECT_EQ(probe.pixel(b, 0, 0), 0);
    }
    probe.destroy(b);
  }
  probe.expectClean();
}

TEST(OffscreenBitmap, BlankBitmaps) {
  struct Case {
    int asked, depth;
    bool pixels;
  } cases[] = {{32, 24, true},  {24, 24, true},  {16, 16, true}, {8, 8, true},
               {100, 24, true}, {12, 12, false}, {0, 0, false},  {-8, -8, false}};
  Probe probe;
  {
    // A 24-bit source for checking what each depth stores.
    hostsim::ObjectRef picture =
        probe.picture(2, 1, 24, [](int x, int) { return x == 0 ? 0x6496C8u : 0xFFFFFFu; });
    const int32_t colours = probe.pictureBitmap(picture, 24, false);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "asked " << c.asked);
      const int32_t b = probe.blank(3, 2, c.asked);
      ASSERT_NE(b, 0);
      EXPECT_EQ(probe.field(b, probe::kDepth), c.depth);
      EXPECT_EQ(probe.field(b, probe::kHasMask), 0);
      EXPECT_EQ(probe.field(b, probe::kHasDib), c.pixels ? 1 : 0);
      if (c.pixels) {
        for (int32_t p : probe.pixels(b)) EXPECT_EQ(p, 0);  // starts black
        probe.drawBitmap(colours, 0, 0, 2, 1, b, 0, 0);
        // 8 bits hold the 6 x 6 x 6 cube: (100,150,200) is stored as (102,153,204).
        const int32_t want = c.depth == 8 ? 0x6699CC : c.depth == 16 ? 0x6394CE : 0x6496C8;
        EXPECT_EQ(probe.pixel(b, 0, 0), want);
        EXPECT_EQ(probe.pixel(b, 1, 0), 0xFFFFFF);
      }
      probe.destroy(b);
    }
    probe.destroy(colours);
  }
  probe.expectClean();
}

// A bitmap without pixels takes part in copies as no pixels at all: nothing is read from it and
// nothing is written into it, whatever the operation.
TEST(OffscreenBitmap, CopiesFromOrIntoABitmapWithoutPixelsDoNothing) {
  Probe probe;
  {
    hostsim::ObjectRef picture =
        probe.picture(4, 4, 24, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0x102030u; });
    const int32_t good = probe.pictureBitmap(picture, 24, true);
    const std::vector<int32_t> before = probe.pixels(good);
    for (int depth : {0, 12}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth);
      const int32_t none = probe.blank(4, 4, depth);
      ASSERT_EQ(probe.field(none, probe::kHasDib), 0);
      probe.drawBitmap(none, 0, 0, 4, 4, good, 0, 0);
      probe.drawBitmap(good, 0, 0, 4, 4, none, 0, 0);
      probe.drawTiled(none, 0, 0, 4, 4, good, 0, 0);
      probe.drawTiled(good, 1, 1, 4, 4, none, 0, 0);
      probe.scroll(none, 1, 1);
      EXPECT_TRUE(probe.opaqueAt(none, 0, 0));
      EXPECT_EQ(probe.pixels(good), before);
      probe.destroy(none);
    }
    probe.destroy(good);
  }
  probe.expectClean();
}

TEST(OffscreenBitmap, ScrollContents) {
  struct Case {
    int dx, dy;
  } cases[] = {{0, 0},   {64, 0},   {-64, 0}, {0, 3}, {0, -3},  {5, 2},   {-7, -1},
               {256, 0}, {-256, 0}, {300, 0}, {0, 8}, {0, -20}, {-300, 9}};
  for (int depth : {8, 24}) {
    Probe probe;
    {
      // Column and row coded, in colours that every depth keeps apart.
      hostsim::ObjectRef picture = probe.picture(256, 8, 24, [](int x, int y) {
        return (static_cast<uint32_t>(x) << 16) | static_cast<uint32_t>(y * 51) |
               ((x & 7) << 8) * 36;
      });
      const int32_t original = probe.pictureBitmap(picture, depth, false);
      const std::vector<int32_t> start = probe.pixels(original);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << depth << " by " << c.dx << "," << c.dy);
        const int32_t b = probe.pictureBitmap(picture, depth, false);
        probe.scroll(b, c.dx, c.dy);
        const std::vector<int32_t> after = probe.pixels(b);
        int wrong = 0;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 256; ++x) {
            // Moved where the source lies inside; the uncovered strip keeps its old pixels.
            const int sx = x - c.dx, sy = y - c.dy;
            const bool moved = sx >= 0 && sx < 256 && sy >= 0 && sy < 8;
            wrong += after[y * 256 + x] != (moved ? start[sy * 256 + sx] : start[y * 256 + x]);
          }
        EXPECT_EQ(wrong, 0);
        probe.destroy(b);
      }
      probe.destroy(original);
    }
    probe.expectClean();
  }
}

TEST(OffscreenBitmap, SizesNoBitmapCanHave) {
  struct Case {
    int width, height, depth;
  } cases[] = {{32767, 32767, 32}, {-5, 10, 24}, {10, -5, 24}, {0, 0, 8}, {-32768, 1, 16}};
  Probe probe;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth);
    const int32_t b = probe.blank(c.width, c.height, c.depth);
    ASSERT_NE(b, 0);
    EXPECT_EQ(probe.field(b, probe::kHasDib), 0);
    EXPECT_TRUE(probe.opaqueAt(b, 0, 0));
    probe.scroll(b, 3, 3);
    probe.destroy(b);
  }
  // A nil picture gives a bitmap of no size.
  const int32_t none = probe.host().callGlobal<int32_t>("ProbeNewPictureBitmap", nullptr, 24, true);
  EXPECT_EQ(probe.field(none, probe::kWidth), 0);
  EXPECT_EQ(probe.field(none, probe::kHasDib), 0);
  probe.destroy(none);
  probe.expectClean();
}

// Without "lockPictureDescription" the picture's size is unknown: the bitmap has none.
TEST(OffscreenBitmap, WithoutThePictureDescriptionTheBitmapHasNoSize) {
  hostsim::Settings settings;
  settings.withheld = {"lockPictureDescription", "unlockPictureDescription"};
  Probe probe(settings);
  {
    hostsim::ObjectRef picture = probe.picture(4, 4, 32, Sample);
    const int32_t b = probe.pictureBitmap(picture, 24, true);
    EXPECT_EQ(probe.field(b, probe::kWidth), 0);
    EXPECT_EQ(probe.field(b, probe::kHeight), 0);
    EXPECT_EQ(probe.field(b, probe::kHasDib), 0);
    EXPECT_TRUE(probe.opaqueAt(b, 0, 0));
    probe.destroy(b);
  }
  probe.expectClean();
}

}  // namespace
