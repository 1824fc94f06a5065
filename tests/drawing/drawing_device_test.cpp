// The drawing device: masked copies, tiling, copies to the window, and tile painting through
// the PaintTile event, read back pixel by pixel.
#include <random>
#include <vector>

#include "drawing_probe.h"

namespace {

using drawing::Probe;
using hostsim::ObjectRef;
using hostsim::WindowCopy;

constexpr uint32_t kWhite = 0xFFFFFF;

// Backgrounds from the measured masked copies, among them ones whose cube index has bits that
// white's index 0xD7 lacks (0x3399FF is index 0x13, 0xFFCC66 index 0xCE).
uint32_t Background(int x, int y) {
  static const uint32_t colours[] = {0x3399FF, 0xFFCC66, 0x666666, 0x9933CC, 0x000000, 0x00FF00};
  return colours[(x / 2 + y) % 6];
}

// A sprite that is white (transparent) in a ring and coloured inside.
uint32_t Sprite(int x, int y) {
  const bool edge = x == 0 || y == 0 || x == 7 || y == 5;
  return edge ? kWhite : (x + y) % 2 ? 0xFF0000 : 0x0000FF;
}

TEST(DrawBitmap, AMaskedSpriteLeavesTheBackgroundWhereItWasWhite) {
  for (int depth : {8, 16, 24, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    Probe probe;
    {
      ObjectRef backdrop = probe.picture(16, 12, 32, Background);
      ObjectRef spritePicture = probe.picture(8, 6, 32, Sprite);
      const int32_t background = probe.pictureBitmap(backdrop, depth, false);
      const int32_t plain = probe.pictureBitmap(backdrop, depth, false);
      const int32_t sprite = probe.pictureBitmap(spritePicture, depth, true);
      const int32_t spriteColours = probe.pictureBitmap(spritePicture, depth, false);
      probe.drawBitmap(sprite, 0, 0, 8, 6, background, 5, 3);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
          SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
          const int sx = x - 5, sy = y - 3;
          const bool covered = sx >= 0 && sx < 8 && sy >= 0 && sy < 6;
          const bool shows = covered && Sprite(sx, sy) != kWhite;
          EXPECT_EQ(probe.pixel(background, x, y),
                    shows ? probe.pixel(spriteColours, sx, sy) : probe.pixel(plain, x, y));
        }
      // Without a mask the copy is plain, white included.
      probe.drawBitmap(spriteColours, 0, 0, 8, 6, background, 0, 0);
      EXPECT_EQ(probe.pixel(background, 0, 0), static_cast<int32_t>(kWhite));
      for (int32_t b : {background, plain, sprite, spriteColours}) probe.destroy(b);
    }
    probe.expectClean();
  }
}

// Frames composed from the top, frame after frame, against the same copies made in order: the
// sprites (numbered by slot, as the surface numbers them) stay, move or are left out, the
// background is restored under some places, and between frames the frames are now and then
// written otherwise (a plain copy over part of them, a scroll). What each copy left showing is
// kept from one composition to the next only while nothing else wrote the frame.
TEST(DrawBitmapUnder, FrameAfterFrameGivesThePixelsOfTheCopiesInOrder) {
  for (int depth : {24, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    Probe probe;
    {
      constexpr int kW = 96, kH = 40;
      ObjectRef backdrop = probe.picture(kW, kH, 32, Background);
      // Rings of white around colours, of widths that take one, two and three steps of 32.
      auto ring = [](int w, int h, uint32_t colour) {
        return [w, h, colour](int x, int y) {
          const bool edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2 || (x + y) % 7 == 0;
          return edge ? kWhite : colour + static_cast<uint32_t>(x * 3 + y);
        };
      };
      const int sizes[][2] = {{20, 12}, {40, 16}, {70, 10}, {33, 20}};
      const uint32_t colours[] = {0x204060, 0x604020, 0x206040, 0x402060};
      std::vector<ObjectRef> pictures;
      std::vector<int32_t> sprites;
      for (int k = 0; k < 4; ++k) {
        pictures.push_back(probe.picture(sizes[k][0], sizes[k][1], 32,
                                         ring(sizes[k][0], sizes[k][1], colours[k])));
        sprites.push_back(probe.pictureBitmap(pictures.back(), depth, true));
      }
      const int32_t background = probe.pictureBitmap(backdrop, depth, false);
      const int32_t inOrder = probe.frame(kW, kH, depth), under = probe.frame(kW, kH, depth);
      for (int32_t f : {inOrder, under}) probe.drawBitmap(background, 0, 0, kW, kH, f, 0, 0);
      std::mt19937 random(11);
      struct Place {
        int x, y;
      };
      std::vector<Place> at(sprites.size());
      for (size_t k = 0; k < at.size(); ++k) {
        at[k] = {static_cast<int>(random() % (kW + 20)) - 20,
                 static_cast<int>(random() % (kH + 10)) - 10};
      }
      for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        std::vector<bool> drawn(sprites.size());
        std::vector<Place> erased;
        for (size_t k = 0; k < sprites.size(); ++k) {
          drawn[k] = random() % 4 != 0;
          if (random() % 5 == 0) {
            erased.push_back(at[k]);  // it moves: where it was is restored
            at[k] = {at[k].x + static_cast<int>(random() % 9) - 4,
                     at[k].y + static_cast<int>(random() % 5) - 2};
            drawn[k] = true;
          }
        }
        for (const Place& e : erased) {
          probe.drawBitmap(background, e.x, e.y, 40, 20, inOrder, e.x, e.y);
        }
        for (size_t k = 0; k < sprites.size(); ++k) {
          if (drawn[k])
            probe.drawBitmap(sprites[k], 0, 0, sizes[k][0], sizes[k][1], inOrder, at[k].x, at[k].y);
        }
        ASSERT_TRUE(probe.beginUnder(under));
        for (size_t k = sprites.size(); k-- > 0;) {
          if (drawn[k])
            probe.drawBitmapUnder(sprites[k], 0, 0, sizes[k][0], sizes[k][1], under, at[k].x,
                                  at[k].y, static_cast<int32_t>(k));
        }
        for (const Place& e : erased) {
          probe.drawBitmapUnder(background, e.x, e.y, 40, 20, under, e.x, e.y, -1);
        }
        probe.endUnder(under);
        ASSERT_EQ(probe.pixels(under), probe.pixels(inOrder));
        // Between frames, now and then, the frames are written by other means, and frames come
        // that draw nothing, after such a write or not.
        const unsigned between = random() % 12;
        if (between == 0 || between == 2) {
          const int x = static_cast<int>(random() % kW), y = static_cast<int>(random() % kH);
          for (int32_t f : {inOrder, under}) probe.drawBitmap(background, x, y, 30, 12, f, x, y);
        } else if (between == 1) {
          for (int32_t f : {inOrder, under}) probe.scroll(f, 3, -1);
        }
        if (between == 2 || between == 3) {
          ASSERT_TRUE(probe.beginUnder(under));
          probe.endUnder(under);
        }
      }
      for (int32_t b : sprites) probe.destroy(b);
      for (int32_t b : {background, inOrder, under}) probe.destroy(b);
    }
    probe.expectClean();
  }
}

// A copy of no size under a number whose copy was made before changes nothing, and the record
// of that earlier copy still learns what the frame's other copies took: when the earlier copy is
// made again, it takes back what another sprite drew over it meanwhile.
TEST(DrawBitmapUnder, ACopyOfNoSizeLeavesTheRecordOfItsNumberAsItWas) {
  Probe probe;
  {
    ObjectRef backdrop = probe.picture(64, 32, 32, Background);
    ObjectRef red = probe.picture(32, 16, 32, [](int, int) { return 0xC02020u; });
    ObjectRef green = probe.picture(32, 16, 32, [](int, int) { return 0x20C020u; });
    const int32_t background = probe.pictureBitmap(backdrop, 32, false);
    const int32_t a = probe.pictureBitmap(red, 32, true), b = probe.pictureBitmap(green, 32, true);
    const int32_t frame = probe.frame(64, 32, 32);
    probe.drawBitmap(background, 0, 0, 64, 32, frame, 0, 0);
    auto compose = [&](auto copies) {
      ASSERT_TRUE(probe.beginUnder(frame));
      copies();
      probe.endUnder(frame);
    };
    compose([&] { probe.drawBitmapUnder(a, 0, 0, 32, 16, frame, 8, 8, 0); });
    compose([&] {
      probe.drawBitmapUnder(b, 0, 0, 32, 16, frame, 16, 8, 1);
      probe.drawBitmapUnder(a, 0, 0, 0, 16, frame, 8, 8, 0);
    });
    EXPECT_EQ(probe.pixel(frame, 20, 10), probe.pixel(b, 0, 0));
    compose([&] { probe.drawBitmapUnder(a, 0, 0, 32, 16, frame, 8, 8, 0); });
    EXPECT_EQ(probe.pixel(frame, 20, 10), probe.pixel(a, 0, 0));
    EXPECT_EQ(probe.pixel(frame, 40, 10), probe.pixel(b, 0, 0));
    for (int32_t bitmap : {background, a, b, frame}) probe.destroy(bitmap);
  }
  probe.expectClean();
}

TEST(DrawTiled, RepeatsTheSourceOverTheRectangle) {
  struct Case {
    int srcX, srcY, width, height, destX, destY;
  } cases[] = {
      {-30, 120, 200, 200, 0, 0},  // first piece from (70, 20), 30 x 30; the next from (0, 20)
      {0, 0, 200, 200, 0, 0},     {99, 49, 37, 80, 11, 7}, {-1000, -777, 150, 40, 30, 150},
      {30, 10, 0, 200, 0, 0},     {30, 10, 200, 0, 0, 0},  {5, 5, -20, 40, 100, 100},
      {0, 0, 300, 300, -50, -60},
  };
  Probe probe;
  {
    // Every source pixel distinct, at 24 bits where copies are exact.
    auto colourAt = [](int x, int y) {
      return (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8) | 0x5A;
    };
    ObjectRef picture = probe.picture(100, 50, 24, colourAt);
    const int32_t source = probe.pictureBitmap(picture, 24, false);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "from " << c.srcX << "," << c.srcY << " size " << c.width
                                      << "x" << c.height << " at " << c.destX << "," << c.destY);
      const int32_t dest = probe.blank(200, 200, 24);
      probe.drawTiled(source, c.srcX, c.srcY, c.width, c.height, dest, c.destX, c.destY);
      const std::vector<int32_t> got = probe.pixels(dest);
      int wrong = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
          const int ox = x - c.destX, oy = y - c.destY;
          const bool inside = ox >= 0 && ox < c.width && oy >= 0 && oy < c.height;
          const int sx = ((c.srcX + ox) % 100 + 100) % 100, sy = ((c.srcY + oy) % 50 + 50) % 50;
          wrong += got[y * 200 + x] != (inside ? static_cast<int32_t>(colourAt(sx, sy)) : 0);
        }
      EXPECT_EQ(wrong, 0);
      probe.destroy(dest);
    }
    probe.destroy(source);
  }
  probe.expectClean();
}

// A source of no width or height has nothing to repeat: nothing is drawn (and the tiling
// neither loops for ever nor divides by zero).
TEST(DrawTiled, FromASourceWithoutSizeDrawsNothing) {
  Probe probe;
  {
    ObjectRef picture = probe.picture(4, 4, 24, [](int, int) { return 0x123456u; });
    const int32_t dest = probe.pictureBitmap(picture, 24, false);
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {0, 0}}) {
      const int32_t empty = probe.blank(w, h, 24);
      probe.drawTiled(empty, 3, 3, 4, 4, dest, 0, 0);
      for (int32_t p : probe.pixels(dest)) EXPECT_EQ(p, 0x123456);
      probe.destroy(empty);
    }
    probe.destroy(dest);
  }
  probe.expectClean();
}

class WindowTargets : public testing::Test {
 protected:
  int32_t target(const ObjectRef& control) {
    return probe_.host().callGlobal<int32_t>("ProbeNewWindowTarget", control);
  }
  int32_t targetField(int32_t t, probe::Field f) {
    return probe_.host().callGlobal<int32_t>("ProbeTargetField", t, static_cast<int32_t>(f));
  }
  void toWindow(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                int32_t t, int32_t destX, int32_t destY) {
    probe_.host().callGlobal<void>("ProbeDrawToWindow", source, srcX, srcY, width, height, t, destX,
                                   destY);
  }
  Probe probe_;
};

TEST_F(WindowTargets, CopiesLandAtTheControlsPlaceInItsWindow) {
  hostsim::Host& host = probe_.host();
  {
    ObjectRef control = host.newInstance("ProbeCanvas");
    host.setControlBounds(control.get(), 10, 20, 100, 50);
    const int32_t t = target(control);
    EXPECT_EQ(targetField(t, probe::kLeft), 10);
    EXPECT_EQ(targetField(t, probe::kTop), 20);
    EXPECT_EQ(targetField(t, probe::kWidth), 100);
    EXPECT_EQ(targetField(t, probe::kHeight), 50);
    ObjectRef picture = probe_.picture(100, 50, 24, [](int x, int y) {
      return (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8) | 0x77;
    });
    const int32_t frame = probe_.pictureBitmap(picture, 24, false);
    toWindow(frame, 0, 0, 100, 50, t, 0, 0);
    EXPECT_EQ(host.windowPixel(control.get(), 10, 20), 0x000077u);
    EXPECT_EQ(host.windowPixel(control.get(), 109, 69), 0x633177u);
    EXPECT_EQ(host.windowPixel(control.get(), 9, 20), hostsim::Host::kWindowBackground);
    EXPECT_EQ(host.windowPixel(control.get(), 110, 69), hostsim::Host::kWindowBackground);
    // Each copy asks the host for the window's DC anew, and reaches the window once.
    const int dcAsks = host.serviceCalls("REALGraphicsDC");
    toWindow(frame, 5, 6, 10, 12, t, 30, 40);
    EXPECT_EQ(host.serviceCalls("REALGraphicsDC"), dcAsks + 1);
    EXPECT_EQ(host.windowPixel(control.get(), 40, 60), 0x050677u);
    EXPECT_EQ(host.windowCopies(control.get()),
              (std::vector<WindowCopy>{{10, 20, 100, 50}, {40, 60, 10, 12}}));
    // No pixels, no copy.
    const int32_t none = probe_.blank(10, 10, 0);
    toWindow(none, 0, 0, 10, 10, t, 0, 0);
    EXPECT_EQ(host.windowCopies(control.get()).size(), 2u);
    probe_.destroy(none);
    probe_.destroy(frame);
    host.callGlobal<void>("ProbeDeleteTarget", t);
  }
  probe_.expectClean();
}

TEST_F(WindowTargets, ATargetFollowsTheBoundsAsTheyWereWhenMade) {
  hostsim::Host& host = probe_.host();
  {
    ObjectRef control = host.newInstance("ProbeCanvas");
    const int32_t byDefault = target(control);  // the control's default size at (0, 0)
    EXPECT_EQ(targetField(byDefault, probe::kWidth), 256);
    EXPECT_EQ(targetField(byDefault, probe::kHeight), 192);
    host.setControlBounds(control.get(), -20, 5, 30, 40);
    EXPECT_EQ(targetField(byDefault, probe::kLeft), 0);
    const int32_t moved = target(control);
    EXPECT_EQ(targetField(moved, probe::kLeft), -20);
    EXPECT_EQ(targetField(moved, probe::kTop), 5);
    // What ctlPosSetter changes (0-3: left, top, width, height), GetControlBounds reports.
    auto setPosition = reinterpret_cast<void (*)(REALobject, int32_t, int32_t)>(
        hostsim::Host::Resolve("ctlPosSetter"));
    setPosition(control.get(), 0, 7);
    setPosition(control.get(), 3, 11);
    const hostabi::HostRect b = host.controlBounds(control.get());
    EXPECT_EQ(b.left, 7);
    EXPECT_EQ(b.right, 37);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.bottom, 16);
    host.callGlobal<void>("ProbeDeleteTarget", byDefault);
    host.callGlobal<void>("ProbeDeleteTarget", moved);
  }
  probe_.expectClean();
}

TEST(WindowTarget, WithoutTheControlsBoundsTheTargetHasNoSize) {
  hostsim::Settings settings;
  settings.withheld = {"GetControlBounds"};
  Probe probe(settings);
  {
    ObjectRef control = probe.host().newInstance("ProbeCanvas");
    const int32_t t = probe.host().callGlobal<int32_t>("ProbeNewWindowTarget", control);
    for (probe::Field f : {probe::kLeft, probe::kTop, probe::kWidth, probe::kHeight})
      EXPECT_EQ(probe.host().callGlobal<int32_t>("ProbeTargetField", t, static_cast<int32_t>(f)),
                0);
    probe.host().callGlobal<void>("ProbeDeleteTarget", t);
  }
  probe.expectClean();
}

// --- Tile painting -------------------------------------------------------------------------------

class TilePainting : public testing::Test {
 protected:
  void renderTile(int32_t bitmap, const ObjectRef& control, int32_t column, int32_t row, int32_t x,
                  int32_t y) {
    probe_->host().callGlobal<void>("ProbeRenderTile", bitmap, control, column, row, x, y);
  }
  ObjectRef tilePicture() { return probe_->host().callGlobal<ObjectRef>("ProbeTilePicture"); }
  int newPictures() { return probe_->host().serviceCalls("newPicture"); }

  testenv::Environment environment_;
  std::unique_ptr<Probe> probe_ = std::make_unique<Probe>();
};

TEST_F(TilePainting, WithoutAnImplementationNothingHappens) {
  hostsim::Host& host = probe_->host();
  {
    ObjectRef control = host.newInstance("ProbeCanvas");
    ObjectRef picture = probe_->picture(128, 128, 24, Background);
    const int32_t b = probe_->pictureBitmap(picture, 24, false);
    const std::vector<int32_t> before = probe_->pixels(b);
    renderTile(b, control, 0, 0, 0, 0);
    EXPECT_EQ(probe_->pixels(b), before);
    EXPECT_FALSE(tilePicture());
    EXPECT_EQ(newPictures(), 0);
    probe_->destroy(b);
  }
  probe_->expectClean();
}

TEST_F(TilePainting, WhatTheEventDrawsBecomesTheTile) {
  hostsim::Host& host = probe_->host();
  {
    ObjectRef control = host.newInstance("ProbeCanvas");
    ObjectRef picture = probe_->picture(192, 128, 24, [](int x, int y) {
      return (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8) | 0x33;
    });
    const int32_t b = probe_->pictureBitmap(picture, 24, false);
    const std::vector<int32_t> before = probe_->pixels(b);
    int raised = 0;
    uint32_t cornerSeen = 0;
    host.setEventHandler<REALobject, int32_t, int32_t>(
        control.get(), "PaintTile", [&](REALobject self, REALobject g, int32_t xpos, int32_t ypos) {
          ++raised;
          EXPECT_EQ(self, control.get());
          EXPECT_EQ(xpos, 7);
          EXPECT_EQ(ypos, -2);
          // The tile already shows what the bitmap holds at the tile's place.
          cornerSeen = host.graphicsPixel(g, 0, 0);
          EXPECT_EQ(host.graphicsPixel(g, 63, 63),
                    static_cast<uint32_t>(before[(40 + 63) * 192 + 100 + 63]));
          host.fillGraphics(g, 10, 20, 5, 6, 0xFF0000);
        });
    renderTile(b, control, 7, -2, 100, 40);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(cornerSeen, static_cast<uint32_t>(before[40 * 192 + 100]));
    const std::vector<int32_t> after = probe_->pixels(b);
    int wrong = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 192; ++x) {
        const bool painted = x >= 110 && x < 115 && y >= 60 && y < 66;
        wrong += after[y * 192 + x] != (painted ? 0xFF0000 : before[y * 192 + x]);
      }
    EXPECT_EQ(wrong, 0);
    probe_->destroy(b);
  }
  probe_->expectClean();
}

TEST_F(TilePainting, TheTilePictureIsMadeAgainOnlyForAnotherDepth) {
  hostsim::Host& host = probe_->host();
  {
    ObjectRef control = host.newInstance("ProbeCanvas");
    host.setEventHandler<REALobject, int32_t, int32_t>(
        control.get(), "PaintTile", [](REALobject, REALobject, int32_t, int32_t) {});
    const int32_t eight = probe_->blank(128, 128, 8);
    const int32_t deep = probe_->blank(128, 128, 24);
    const int32_t deeper = probe_->blank(64, 64, 32);  // 32 asked is 24
    // A frame's 32-bit background paints through the picture it had when it was 24 bits.
    const int32_t frame = probe_->frame(64, 64, 32);
    ASSERT_EQ(probe_->field(frame, probe::kDepth), 32);
    struct Step {
      int32_t bitmap;
      int made;
      int depth;
    } steps[] = {{eight, 1, 8},   {deep, 2, 24},  {deep, 2, 24},
                 {deeper, 2, 24}, {frame, 2, 24}, {eight, 3, 8}};
    for (const Step& s : steps) {
      renderTile(s.bitmap, control, 0, 0, 0, 0);
      EXPECT_EQ(newPictures(), s.made);
      EXPECT_EQ(host.callGlobal<int32_t>("ProbeTilePictureDepth"), s.depth);
      ObjectRef tile = tilePicture();
      ASSERT_TRUE(tile);
      // The library keeps exactly its own reference on the one tile picture alive.
      EXPECT_EQ(host.refCount(tile.get()), 2);
    }
    for (int32_t b : {eight, deep, deeper, frame}) probe_->destroy(b);
  }
  probe_->expectClean();
  EXPECT_EQ(environment_.debugOutput(), std::vector<std::string>{});
}

TEST_F(TilePainting, WithoutPixelsNoTileIsPainted) {
  hostsim::Host& host = probe_->host();
  {
    ObjectRef control = host.newInstance("ProbeCanvas");
    int raised = 0;
    host.setEventHandler<REALobject, int32_t, int32_t>(
        control.get(), "PaintTile", [&](REALobject, REALobject, int32_t, int32_t) { ++raised; });
    const int32_t none = probe_->blank(128, 128, 0);
    renderTile(none, control, 0, 0, 0, 0);
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(tilePicture());
    probe_->destroy(none);
  }
  probe_->expectClean();
}

// When the host gives no tile picture or no graphics for it, the diagnostics are written and
// the bitmap keeps what it had: the program is not asked to draw into nothing, and the tile
// picture's stale pixels are not copied back over the tile.
TEST_F(TilePainting, WithoutTheTilePictureOrItsGraphicsTheBitmapKeepsItsPixels) {
  struct Case {
    const char* withheld;
    std::vector<std::string> written;
    bool tileMade;
  } cases[] = {
      {"newPicture", {"new sTilePic is nil\n", "g is nil\n"}, false},
      {"pluginPictureGraphicsGetter", {"g is nil\n"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withheld);
    hostsim::Settings settings;
    settings.withheld = {c.withheld};
    probe_.reset();
    environment_.clearDebugOutput();
    probe_ = std::make_unique<Probe>(settings);
    hostsim::Host& host = probe_->host();
    {
      ObjectRef control = host.newInstance("ProbeCanvas");
      int raised = 0;
      host.setEventHandler<REALobject, int32_t, int32_t>(
          control.get(), "PaintTile", [&](REALobject, REALobject, int32_t, int32_t) { ++raised; });
      ObjectRef picture = probe_->picture(128, 64, 24, Background);
      const int32_t b = probe_->pictureBitmap(picture, 24, false);
      const std::vector<int32_t> before = probe_->pixels(b);
      renderTile(b, control, 1, 0, 64, 0);
      EXPECT_EQ(raised, 0);
      EXPECT_EQ(probe_->pixels(b), before);
      EXPECT_EQ(environment_.debugOutput(), c.written);
      EXPECT_EQ(static_cast<bool>(tilePicture()), c.tileMade);
      probe_->destroy(b);
    }
    probe_->expectClean();
  }
}

// --- Device contexts that cannot be made ---------------------------------------------------------

// Each memory DC the layer cannot get writes the diagnostic of the step that wanted it, once, and
// the operation goes on: the nth CreateCompatibleDC of each operation fails in turn.
TEST(MissingDeviceContexts, EachWritesTheDiagnosticOfItsStep) {
  const std::string src = "srcDC is nil", dest = "destDC is nil", self = "selfDC is nil\n";
  struct Case {
    const char* operation;
    std::vector<std::string> byCall;  // what the nth call's failure writes
  } cases[] = {
      // Rendering the picture, then the three copies that make the mask.
      {"picture bitmap with mask", {dest, src, dest, src, dest, src, dest}},
      {"picture bitmap", {dest}},
      {"tile", {self}},
      {"copy to the window", {src}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    const std::string operation = c.operation;
    // One more run than the table has calls, in which nothing fails.
    for (size_t nth = 1; nth <= c.byCall.size() + 1; ++nth) {
      SCOPED_TRACE(::testing::Message() << "call " << nth);
      testenv::Environment environment;
      Probe probe;
      hostsim::Host& host = probe.host();
      {
        ObjectRef control = host.newInstance("ProbeCanvas");
        host.setEventHandler<REALobject, int32_t, int32_t>(
            control.get(), "PaintTile", [](REALobject, REALobject, int32_t, int32_t) {});
        ObjectRef picture = probe.picture(70, 40, 24, Background);
        const int32_t frame = probe.blank(100, 80, 24);
        const int32_t target = host.callGlobal<int32_t>("ProbeNewWindowTarget", control);
        int32_t made = 0;
        environment.clearDebugOutput();
        const int given = environment.failuresGiven();
        environment.failCalls("CreateCompatibleDC", static_cast<int>(nth));
        if (operation == "picture bitmap with mask" || operation == "picture bitmap") {
          made = probe.pictureBitmap(picture, 24, operation == "picture bitmap with mask");
        } else if (operation == "tile") {
          host.callGlobal<void>("ProbeRenderTile", frame, control, 0, 0, 0, 0);
        } else {
          host.callGlobal<void>("ProbeDrawToWindow", frame, 0, 0, 100, 80, target, 0, 0);
        }
        environment.failCalls("CreateCompatibleDC", 0, 0);
        const bool met = environment.failuresGiven() != given;
        EXPECT_EQ(met, nth <= c.byCall.size());
        EXPECT_EQ(environment.debugOutput(),
                  met ? std::vector<std::string>{c.byCall[nth - 1]} : std::vector<std::string>{});
        if (made != 0) probe.destroy(made);
        host.callGlobal<void>("ProbeDeleteTarget", target);
        probe.destroy(frame);
      }
      probe.expectClean();
    }
  }
}

}  // namespace
