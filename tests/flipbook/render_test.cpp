// Frame rendering, read back from the window surface: the buffers, what a frame copies, which
// sprites are erased and drawn again, and the redraw entry in both modes.
#include <algorithm>
#include <random>

#include "flipbook_fixture.h"
#include "offscreen_bitmap.h"
#include "test_environment.h"

namespace flipbook_test {
namespace {

using hostsim::WindowCopy;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;
constexpr uint32_t kBackdropColour = 0x404040;

class FlipbookRender : public FlipbookTest {
 protected:
  // A 300 x 200 surface at (0, 0), depth 32, with a plain backdrop, its first frame shown.
  ObjectRef Shown(int16_t width = 300, int16_t height = 200) {
    ObjectRef surface = NewSurface();
    host_.setControlBounds(surface.get(), 0, 0, width, height);
    host_.setProperty<int32_t>(surface.get(), "Depth", 32);
    host_.setProperty(surface.get(), "Backdrop", Picture(64, 64, kBackdropColour));
    host_.redrawControl(surface.get());
    return surface;
  }
  void Frame(const ObjectRef& surface) { host_.callMethod<void>(surface.get(), "Update"); }
  std::vector<WindowCopy> FrameCopies(const ObjectRef& surface) {
    host_.clearWindowCopies(surface.get());
    Frame(surface);
    return host_.windowCopies(surface.get());
  }
  uint32_t At(const ObjectRef& surface, int32_t x, int32_t y) {
    return host_.windowPixel(surface.get(), x, y);
  }
};

TEST_F(FlipbookRender, BuffersFollowTheControlsSize) {
  ObjectRef surface = Shown(300, 200);
  const SurfaceRecord* s = Surface(surface);
  ASSERT_NE(s->FrameBuffer, nullptr);
  EXPECT_EQ(s->GridColumns, 3);
  EXPECT_EQ(s->GridRows, 2);
  EXPECT_EQ(s->FrameBuffer->width, 300);
  EXPECT_EQ(s->FrameBuffer->height, 200);
  EXPECT_EQ(s->TileBuffer->width, 448);
  EXPECT_EQ(s->TileBuffer->height, 384);
  EXPECT_NE(s->BackdropImage, nullptr);
  EXPECT_EQ(At(surface, 0, 0), kBackdropColour);
  EXPECT_EQ(At(surface, 299, 199), kBackdropColour);
  EXPECT_EQ(At(surface, 300, 0), hostsim::Host::kWindowBackground);

  // A new size is picked up by the next frame, which then copies everything in one piece.
  host_.setControlBounds(surface.get(), 0, 0, 129, 64);
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{0, 0, 129, 64}}));
  EXPECT_EQ(s->GridColumns, 2);
  EXPECT_EQ(s->GridRows, 1);
  EXPECT_EQ(s->TileBuffer->width, 320);
  EXPECT_EQ(s->TileBuffer->height, 192);
  CloseSurface(surface);
}

TEST_F(FlipbookRender, OnlyWhatChangedReachesTheWindow) {
  ObjectRef surface = Shown();
  // The first frame after the buffers were made copies the whole frame in one piece.
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{0, 0, 300, 200}}));
  // Nothing changed: nothing copied.
  EXPECT_TRUE(FrameCopies(surface).empty());

  ObjectRef picture = Picture(64, 16, kRed);
  ObjectRef a = NewSprite(surface, picture, 64, 140);
  ObjectRef b = NewSprite(surface, Picture(16, 16, kBlue), 270, 10);
  // a's right edge lies on the boundary at 128, so the next column is dirty too, and the two
  // cells of its row go as one copy; b's cell stands alone. Of each run only what changed is
  // copied, its far edges counted as the cells count them.
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{270, 10, 17, 17}, {64, 140, 65, 17}}));
  EXPECT_EQ(At(surface, 64, 140), kRed);
  EXPECT_EQ(At(surface, 127, 155), kRed);
  EXPECT_EQ(At(surface, 128, 140), kBackdropColour);
  EXPECT_TRUE(FrameCopies(surface).empty());
  CloseSurface(surface);
}

// A change across the boundary of two rows of cells goes as one copy when the join adds few
// pixels; changes far apart still go one copy each (above).
TEST_F(FlipbookRender, NearChangesInDifferentRowsOfCellsGoAsOneCopy) {
  ObjectRef surface = Shown();
  FrameCopies(surface);
  ObjectRef a = NewSprite(surface, Picture(16, 16, kRed), 50, 120);
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{50, 120, 17, 17}}));
  // Two sprites in the cells below and to the right of each other's, a few pixels apart.
  ObjectRef b = NewSprite(surface, Picture(16, 16, kBlue), 140, 100);
  ObjectRef c = NewSprite(surface, Picture(16, 16, kGreen), 120, 130);
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{120, 100, 37, 47}}));
  EXPECT_EQ(At(surface, 50, 135), kRed);
  EXPECT_EQ(At(surface, 155, 100), kBlue);
  EXPECT_EQ(At(surface, 120, 145), kGreen);
  CloseSurface(surface);
}

// The frame's pixel work is the plug-in's own: once the buffers and pictures are made, frames
// make no device context or bitmap (a copy between bitmaps through GDI would need DCs of its
// own), while a new picture still does.
// The same world at depths 32, 16 and 8, in colours that every depth holds exactly, must show
// the same pixels frame after frame: sprites of many sizes (widths across and between steps of
// 32 pixels), white holes, equal and distinct priorities, partly out of view, moving and taking
// new pictures. The depths compose their frames each its own way (from 32-bit pictures into 24
// bits, 16 and 8 bits each within their own format), so each checks the others.
TEST_F(FlipbookRender, FramesOfEveryDepthShowTheSameWorldWhereEveryColourIsExact) {
  constexpr uint32_t kExact[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  std::mt19937 random(11);
  auto pick = [&random](int n) {
    return static_cast<int32_t>(random() % static_cast<unsigned>(n));
  };
  std::vector<ObjectRef> pictures;
  for (int i = 0; i < 6; ++i) {
    const int32_t w = 5 + pick(60), h = 5 + pick(40);
    ObjectRef p = Picture(w, h, kExact[i]);
    host_.fillPicture(p.get(), w / 3, 0, 1 + pick(w / 2), h, kWhite);  // a white hole
    host_.fillPicture(p.get(), 0, h / 2, w, 1 + pick(3), kExact[(i + 1) % 6]);
    pictures.push_back(p);
  }
  ObjectRef backdrop = Picture(64, 64, 0x000000);
  host_.fillPicture(backdrop.get(), 0, 0, 32, 32, 0x0000FF);
  struct World {
    ObjectRef surface;
    std::vector<ObjectRef> sprites;
  };
  std::vector<World> worlds;
  for (int32_t depth : {32, 16, 8}) {
    World w{NewSurface(), {}};
    host_.setControlBounds(w.surface.get(), 0, 0, 300, 200);
    host_.setProperty<int32_t>(w.surface.get(), "Depth", depth);
    host_.setProperty(w.surface.get(), "Backdrop", backdrop);
    host_.redrawControl(w.surface.get());
    worlds.push_back(std::move(w));
  }
  struct Step {
    int sprite, picture, priority;
    int32_t x, y;
  };
  std::vector<Step> placed;
  for (int i = 0; i < 40; ++i)
    placed.push_back({i, pick(6), pick(3), pick(340) - 30, pick(240) - 30});
  for (World& w : worlds) {
    for (const Step& p : placed) {
      w.sprites.push_back(NewSprite(w.surface, pictures[p.picture], p.x, p.y));
      host_.setProperty<int32_t>(w.sprites.back().get(), "Priority", p.priority);
    }
  }
  for (int frame = 0; frame < 30; ++frame) {
    std::vector<Step> moves;
    for (int k = 0; k < 6; ++k) {
      moves.push_back({pick(40), pick(10) < 2 ? pick(6) : -1, 0, pick(9) - 4, pick(9) - 4});
    }
    for (World& w : worlds) {
      for (const Step& m : moves) {
        const ObjectRef& sprite = w.sprites[m.sprite];
        host_.setProperty<int32_t>(sprite.get(), "X", Sprite(sprite)->X + m.x);
        host_.setProperty<int32_t>(sprite.get(), "Y", Sprite(sprite)->Y + m.y);
        if (m.picture >= 0) host_.setProperty(sprite.get(), "Image", pictures[m.picture]);
      }
      Frame(w.surface);
    }
    for (size_t d = 1; d < worlds.size(); ++d) {
      for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
          ASSERT_EQ(At(worlds[d].surface, x, y), At(worlds[0].surface, x, y))
              << "frame " << frame << ", depth " << (d == 1 ? 16 : 8) << ", pixel " << x << ", "
              << y;
        }
      }
    }
  }
  for (World& w : worlds) {
    w.sprites.clear();
    CloseSurface(w.surface);
  }
}

// A sprite marked to be drawn again between frames (here by PaintTile over it) that then moves
// is drawn under what lies over it at its new place, as any moved sprite is.
TEST_F(FlipbookRender, ASpriteMarkedBetweenFramesThatMovesStaysUnderWhatLiesOverItsNewPlace) {
  ObjectRef surface = Shown(200, 100);
  ObjectRef below = NewSprite(surface, Picture(10, 10, kRed), 20, 20);
  ObjectRef above = NewSprite(surface, Picture(10, 10, kBlue), 66, 20);
  host_.setProperty<int32_t>(below.get(), "Priority", 0);
  host_.setProperty<int32_t>(above.get(), "Priority", 1);
  Frame(surface);
  host_.callMethod<void>(surface.get(), "PaintTile", int32_t{0}, int32_t{0});
  host_.setProperty<int32_t>(below.get(), "X", 62);
  Frame(surface);
  EXPECT_EQ(At(surface, 64, 25), kRed);
  EXPECT_EQ(At(surface, 68, 25), kBlue);
  CloseSurface(surface);
}

// Sprites drawn again only because one under them moved show the same pixels as before: of the
// three here only the mover's old and new columns change, and only they reach the window.
TEST_F(FlipbookRender, SpritesDrawnAgainWhereTheyShowAddNothingToTheWindowCopy) {
  ObjectRef surface = Shown();
  ObjectRef mover = NewSprite(surface, Picture(32, 32, kRed), 100, 20);
  ObjectRef middle = NewSprite(surface, Picture(32, 32, kBlue), 110, 30);
  ObjectRef top = NewSprite(surface, Picture(32, 32, kGreen), 120, 40);
  host_.setProperty<int32_t>(mover.get(), "Priority", 0);
  host_.setProperty<int32_t>(middle.get(), "Priority", 1);
  host_.setProperty<int32_t>(top.get(), "Priority", 2);
  Frame(surface);
  host_.setProperty<int32_t>(mover.get(), "X", 101);
  // Both sprites over the mover are drawn again, over pixels that already show them; the old
  // place's column 100 and the new column 132 changed, counted in steps of 32 pixels from the
  // left of each copy.
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{100, 20, 33, 32}}));
  EXPECT_EQ(At(surface, 100, 25), kBackdropColour);
  EXPECT_EQ(At(surface, 132, 25), kRed);
  EXPECT_EQ(At(surface, 132, 35), kBlue);
  EXPECT_EQ(At(surface, 140, 45), kGreen);
  CloseSurface(surface);
}

TEST_F(FlipbookRender, FramesMakeNoDeviceContextsOrBitmaps) {
  testenv::Environment env;
  ObjectRef surface = Shown();
  ObjectRef picture = Picture(32, 32, kRed);
  std::vector<ObjectRef> sprites;
  for (int i = 0; i < 12; ++i) sprites.push_back(NewSprite(surface, picture, 20 * i, 10 * i));
  Frame(surface);
  const char* const counted[] = {"CreateCompatibleDC", "CreateDIBSection", "CreateBitmap",
                                 "SelectObject"};
  // A plan that never fails, so that the calls are counted.
  for (const char* function : counted) env.failCalls(function, 1 << 30);
  size_t windowCopies = 0;
  for (int frame = 1; frame <= 20; ++frame) {
    for (size_t i = 0; i < sprites.size(); ++i)
      host_.setProperty<int32_t>(sprites[i].get(), "X", static_cast<int32_t>(20 * i + frame));
    windowCopies += FrameCopies(surface).size();
  }
  EXPECT_EQ(env.calls("CreateCompatibleDC"), 0);
  EXPECT_EQ(env.calls("CreateDIBSection"), 0);
  EXPECT_EQ(env.calls("CreateBitmap"), 0);
  EXPECT_EQ(env.calls("SelectObject"), 0);
  EXPECT_GT(windowCopies, 0u);
  EXPECT_EQ(At(surface, 20 * 11 + 20 + 5, 115), kRed);
  // The count sees what the plug-in does make: a bitmap of a picture, with a DC to draw it.
  ObjectRef other = NewSprite(surface, Picture(16, 16, kBlue), 10, 150);
  Frame(surface);
  EXPECT_GE(env.calls("CreateDIBSection"), 1);
  EXPECT_GE(env.calls("CreateCompatibleDC"), 1);
  EXPECT_EQ(At(surface, 12, 152), kBlue);
  CloseSurface(surface);
}

TEST_F(FlipbookRender, AMoveRestoresTheOldPlaceAndRedrawsWhatLiesOverIt) {
  ObjectRef surface = Shown();
  ObjectRef red = Picture(32, 32, kRed);
  ObjectRef blue = Picture(32, 32, kBlue);
  ObjectRef green = Picture(32, 32, kGreen);
  ObjectRef low = NewSprite(surface, green, 100, 20);  // priority 0, under the mover
  ObjectRef mover = NewSprite(surface, red, 110, 20);  // priority 1
  ObjectRef high = NewSprite(surface, blue, 135, 40);  // priority 2, over the mover
  Frame(surface);
  EXPECT_EQ(At(surface, 112, 25), kRed);
  EXPECT_EQ(At(surface, 138, 45), kBlue);

  host_.setProperty<int32_t>(mover.get(), "X", 111);
  const std::vector<WindowCopy> copies = FrameCopies(surface);
  // The old column at 110 shows the sprite below again, the mover lies over it, and the sprite
  // above stays on top where they meet.
  EXPECT_EQ(At(surface, 110, 25), kGreen);
  EXPECT_EQ(At(surface, 111, 25), kRed);
  EXPECT_EQ(At(surface, 142, 25), kRed);
  EXPECT_EQ(At(surface, 138, 45), kBlue);
  EXPECT_EQ(At(surface, 142, 52), kBlue);
  // Both rectangles lie across the cells at 0 and 128 of the top row, which go as one copy of
  // what changed there: the copies of the sprite below, the old place and the mover changed
  // pixels in columns 100 to 142 (counted in steps of 32 from each copy's left), the sprite above
  // none.
  EXPECT_EQ(copies, (std::vector<WindowCopy>{{100, 20, 43, 32}}));
  CloseSurface(surface);
}

TEST_F(FlipbookRender, ASpriteLeavingTheViewIsErasedOnceAndDrawnOnReturn) {
  ObjectRef surface = Shown();
  ObjectRef picture = Picture(16, 16, kRed);
  ObjectRef a = NewSprite(surface, picture, 10, 10);
  Frame(surface);
  host_.setProperty<int32_t>(a.get(), "X", -100);
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{10, 10, 16, 16}}));
  EXPECT_EQ(At(surface, 12, 12), kBackdropColour);
  EXPECT_FALSE(Sprite(a)->OnScreen);
  host_.setProperty<int32_t>(a.get(), "X", -200);
  EXPECT_TRUE(FrameCopies(surface).empty());
  // Exactly at the left edge (right edge on 0) counts as on screen, though nothing shows.
  host_.setProperty<int32_t>(a.get(), "X", -16);
  FrameCopies(surface);
  EXPECT_TRUE(Sprite(a)->OnScreen);
  host_.setProperty<int32_t>(a.get(), "X", 250);
  host_.setProperty<int32_t>(a.get(), "Y", 150);
  FrameCopies(surface);
  EXPECT_EQ(At(surface, 250, 150), kRed);
  CloseSurface(surface);
}

TEST_F(FlipbookRender, WhitePixelsShowWhatLiesBelow) {
  ObjectRef surface = Shown();
  ObjectRef ring = Picture(16, 16, kWhite);
  host_.fillPicture(ring.get(), 4, 4, 8, 8, kBlue);
  ObjectRef below = NewSprite(surface, Picture(16, 16, kRed), 20, 20);
  ObjectRef over = NewSprite(surface, ring, 20, 20);
  Frame(surface);
  EXPECT_EQ(At(surface, 21, 21), kRed);
  EXPECT_EQ(At(surface, 25, 25), kBlue);
  CloseSurface(surface);
}

TEST_F(FlipbookRender, ClosingAndDroppingPicturesRestoreTheBackground) {
  ObjectRef surface = Shown();
  ObjectRef a = NewSprite(surface, Picture(16, 16, kRed), 20, 20);
  ObjectRef b = NewSprite(surface, Picture(16, 16, kBlue), 200, 150);
  ObjectRef c = NewSprite(surface, Picture(16, 16, kGreen), 28, 28);  // over a
  Frame(surface);
  host_.callMethod<void>(a.get(), "Close");
  host_.setProperty(b.get(), "Image", ObjectRef());
  Frame(surface);
  EXPECT_EQ(At(surface, 21, 21), kBackdropColour);
  EXPECT_EQ(At(surface, 30, 30), kGreen);  // what a covered is drawn again
  EXPECT_EQ(At(surface, 205, 155), kBackdropColour);
  CloseSurface(surface);
}

TEST_F(FlipbookRender, DepthChangesRebuildOnlyForANewValue) {
  ObjectRef surface = Shown();
  const flipbook::OffscreenBitmap* frame = Surface(surface)->FrameBuffer;
  host_.setProperty<int32_t>(surface.get(), "Depth", 32);
  EXPECT_EQ(Surface(surface)->FrameBuffer, frame);
  EXPECT_TRUE(FrameCopies(surface).size() <= 1);
  host_.clearWindowCopies(surface.get());
  Frame(surface);
  EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
  host_.setProperty<int32_t>(surface.get(), "Depth", 16);
  EXPECT_EQ(Surface(surface)->FrameBuffer->depth, 16);
  EXPECT_EQ(FrameCopies(surface), (std::vector<WindowCopy>{{0, 0, 300, 200}}));
  CloseSurface(surface);
}

// Pictures converted at 16 and 8 bits keep that depth after Depth becomes 32; GDI draws them into
// the 32-bit frame, over one another and over one made at 32 bits, and the window shows their
// colours (exact at every depth) with white showing what lies below.
TEST_F(FlipbookRender, BitmapsOfAnEarlierDepthDrawIntoA32BitFrame) {
  ObjectRef surface = Shown();
  ObjectRef ring = Picture(16, 16, kWhite);
  host_.fillPicture(ring.get(), 4, 4, 8, 8, kBlue);
  host_.setProperty<int32_t>(surface.get(), "Depth", 16);
  ObjectRef a = NewSprite(surface, Picture(16, 16, kRed), 20, 20);
  Frame(surface);
  host_.setProperty<int32_t>(surface.get(), "Depth", 8);
  ObjectRef b = NewSprite(surface, ring, 24, 24);
  Frame(surface);
  host_.setProperty<int32_t>(surface.get(), "Depth", 32);
  EXPECT_EQ(Sprite(a)->Bitmap->depth, 16);
  EXPECT_EQ(Sprite(b)->Bitmap->depth, 8);
  ObjectRef c = NewSprite(surface, Picture(8, 8, kGreen), 36, 36);
  Frame(surface);
  EXPECT_EQ(Surface(surface)->FrameBuffer->depth, 32);
  EXPECT_EQ(At(surface, 21, 21), kRed);
  EXPECT_EQ(At(surface, 25, 25), kRed);  // under the ring's white
  EXPECT_EQ(At(surface, 29, 29), kBlue);
  EXPECT_EQ(At(surface, 37, 37), kGreen);
  EXPECT_EQ(At(surface, 19, 19), kBackdropColour);
  // Moved, each is erased from the 32-bit background and drawn again.
  host_.setProperty<int32_t>(a.get(), "X", 100);
  host_.setProperty<int32_t>(b.get(), "X", 104);
  Frame(surface);
  EXPECT_EQ(At(surface, 21, 21), kBackdropColour);
  EXPECT_EQ(At(surface, 29, 29), kBackdropColour);
  EXPECT_EQ(At(surface, 101, 21), kRed);
  EXPECT_EQ(At(surface, 109, 29), kBlue);
  EXPECT_EQ(At(surface, 37, 37), kGreen);
  CloseSurface(surface);
}

TEST_F(FlipbookRender, TheRedrawEntryCopiesTheWholeFrameAtTheControlsPlace) {
  ObjectRef surface = NewSurface();
  host_.setControlBounds(surface.get(), 10, 20, 100, 50);
  host_.setProperty<int32_t>(surface.get(), "Depth", 32);
  ObjectRef a = NewSprite(surface, Picture(8, 8, kRed), 0, 0);
  host_.redrawControl(surface.get());
  host_.clearWindowCopies(surface.get());
  Frame(surface);
  EXPECT_EQ(host_.windowPixel(surface.get(), 10, 20), kRed);
  EXPECT_EQ(host_.windowPixel(surface.get(), 9, 20), hostsim::Host::kWindowBackground);
  host_.clearWindowCopies(surface.get());
  host_.redrawControl(surface.get());
  EXPECT_EQ(host_.windowCopies(surface.get()), (std::vector<WindowCopy>{{10, 20, 100, 50}}));
  CloseSurface(surface);
}

TEST_F(FlipbookRender, AFrameSurvivesItsNextFrameEventClosingTheControl) {
  ObjectRef surface = Shown();
  ObjectRef a = NewSprite(surface, Picture(16, 16, kRed), 20, 20);
  host_.setEventHandler<>(surface.get(), "NextFrame",
                          [&](REALobject control) { host_.closeControl(control); });
  host_.clearWindowCopies(surface.get());
  Frame(surface);
  EXPECT_EQ(host_.eventCalls(surface.get(), "NextFrame"), 1);
  EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
  EXPECT_EQ(Surface(surface)->FrameBuffer, nullptr);
  EXPECT_EQ(Sprite(a)->Surface, nullptr);
  host_.clearEventHandler(surface.get(), "NextFrame");
}

TEST_F(FlipbookRender, AHiddenControlGetsNoFrame) {
  ObjectRef surface = Shown();
  ObjectRef a = NewSprite(surface, Picture(16, 16, kRed), 20, 20);
  host_.setEventHandler<>(surface.get(), "NextFrame", [](REALobject) {});
  host_.setControlVisible(surface.get(), false);
  EXPECT_TRUE(FrameCopies(surface).empty());
  host_.setControlVisible(surface.get(), true);
  host_.setTabPanelVisible(surface.get(), false);
  EXPECT_TRUE(FrameCopies(surface).empty());
  EXPECT_EQ(host_.eventCalls(surface.get(), "NextFrame"), 0);
  host_.setTabPanelVisible(surface.get(), true);
  EXPECT_FALSE(FrameCopies(surface).empty());
  EXPECT_EQ(host_.eventCalls(surface.get(), "NextFrame"), 1);
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

class FlipbookRenderInTheIDE : public FlipbookTest {
 protected:
  static hostsim::Settings IDE() {
    hostsim::Settings s;
    s.compiledApplication = false;
    return s;
  }
  FlipbookRenderInTheIDE() : FlipbookTest(IDE()) {}
  uint32_t At(const ObjectRef& surface, int32_t x, int32_t y) {
    return host_.windowPixel(surface.get(), x, y);
  }
};

TEST_F(FlipbookRenderInTheIDE, TheRedrawEntryDrawsABlackRectangleAndMakesNothing) {
  ObjectRef surface = NewSurface();
  host_.setControlBounds(surface.get(), 0, 0, 40, 30);
  // Drawn on the control's own graphics in its window.
  host_.redrawControl(surface.get());
  EXPECT_EQ(At(surface, 0, 0), 0u);
  EXPECT_EQ(At(surface, 39, 29), 0u);
  EXPECT_EQ(At(surface, 40, 29), hostsim::Host::kWindowBackground);
  EXPECT_EQ(At(surface, 39, 30), hostsim::Host::kWindowBackground);
  EXPECT_EQ(host_.serviceCalls("REALLoadObjectMethod"), 1);
  host_.callMethod<void>(surface.get(), "Update");
  const SurfaceRecord* s = Surface(surface);
  EXPECT_EQ(s->Drawer, nullptr);
  EXPECT_EQ(s->FrameBuffer, nullptr);
  EXPECT_EQ(s->Screen, nullptr);
  EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
  CloseSurface(surface);
}

}  // namespace
}  // namespace flipbook_test
