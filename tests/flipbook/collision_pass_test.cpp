// The collision pass against the pass as it is specified, pixel by pixel through each bitmap's
// own IsOpaqueAt (collision_reference.h): over seeded random scenes of shared and distinct
// pictures of every depth and of widths that are no multiple of 8, 32 or 64, every offset of one
// mask against another, masks that GDI must answer for, and events that move sprites in the
// middle of a pass, the events must come as the same pairs in the same order.
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "collision_reference.h"
#include "collision_set.h"
#include "flipbook_fixture.h"

namespace flipbook_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

using collision_reference::Pairs;

Pairs* gRaised = nullptr;
void Record(REALobject, REALobject s1, REALobject s2) {
  gRaised->push_back({s1, s2});
}

class FlipbookCollisionPass : public FlipbookTest {
 protected:
  // The bitmaps' class lives in the plug-in, whose type information the dynamic-type check
  // cannot see from here.
  __attribute__((no_sanitize("vptr"))) static uint32_t*& OpaqueRowsOf(
      flipbook::OffscreenBitmap* bitmap) {
    return bitmap->opaqueRows;
  }
  __attribute__((no_sanitize("vptr"))) static HBITMAP& MaskOf(flipbook::OffscreenBitmap* bitmap) {
    return bitmap->mask;
  }

  ObjectRef Disc(int32_t size, uint32_t rgb, int32_t depth) {
    ObjectRef p = host_.newPicture(size, size, depth);
    host_.fillPicture(p.get(), 0, 0, size, size, kWhite);
    for (int32_t y = 0; y < size; ++y) {
      const int32_t dy = 2 * y + 1 - size;
      int32_t half = 0;
      while ((2 * half + 2) * (2 * half + 2) + dy * dy <= size * size) ++half;
      host_.fillPicture(p.get(), size / 2 - half, y, 2 * half, 1, rgb);
    }
    return p;
  }

  ObjectRef Checkerboard(int32_t width, int32_t height, int32_t cell, bool odd) {
    ObjectRef p = host_.newPicture(width, height, 32);
    host_.fillPicture(p.get(), 0, 0, width, height, kWhite);
    for (int32_t y = 0; y < height; y += cell) {
      for (int32_t x = 0; x < width; x += cell) {
        if (((x / cell + y / cell) % 2 == 1) == odd)
          host_.fillPicture(p.get(), x, y, cell, cell, 0x102030);
      }
    }
    return p;
  }

  // White with one pixel in `sparse` opaque, at random.
  ObjectRef Speckled(int32_t width, int32_t height, int32_t depth, int sparse, uint32_t seed) {
    std::mt19937 random(seed);
    ObjectRef p = host_.newPicture(width, height, depth);
    host_.fillPicture(p.get(), 0, 0, width, height, kWhite);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        if (random() % static_cast<uint32_t>(sparse) == 0)
          host_.fillPicture(p.get(), x, y, 1, 1, 0x204080);
      }
    }
    return p;
  }

  // A surface whose tester exists; the pass is run on it directly, with Record as the event.
  ObjectRef TestedSurface() {
    ObjectRef surface = host_.newInstance("SpriteSurface");
    host_.setControlBounds(surface.get(), 0, 0, 160, 120);
    host_.setEventHandler<REALobject, REALobject>(surface.get(), "Collision",
                                                  [](REALobject, REALobject, REALobject) {});
    host_.openControl(surface.get());
    return surface;
  }
  void Done(ObjectRef& surface) {
    host_.clearEventHandler(surface.get(), "Collision");
    CloseSurface(surface);
  }
  __attribute__((no_sanitize("vptr"))) Pairs Pass(const ObjectRef& surface) {
    Pairs raised;
    gRaised = &raised;
    Surface(surface)->Collisions->TestCollisions(reinterpret_cast<HostFunction>(&Record));
    gRaised = nullptr;
    return raised;
  }
  Pairs Expected(const ObjectRef& surface) {
    const SurfaceRecord* s = Surface(surface);
    return collision_reference::Pass(s, collision_reference::Members(s));
  }
};

TEST_F(FlipbookCollisionPass, RaisesWhatThePixelByPixelPassRaises) {
  // Seeds that ever failed stay in this list as fixed cases.
  const uint32_t seeds[] = {1, 2, 3, 20261222, 15};
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };

    ObjectRef surface = host_.newInstance("SpriteSurface");
    host_.setControlBounds(surface.get(), 0, 0, 160, 120);
    Pairs raised;
    host_.setEventHandler<REALobject, REALobject>(
        surface.get(), "Collision", [&raised](REALobject, REALobject s1, REALobject s2) {
          raised.push_back({s1, s2});
        });
    host_.openControl(surface.get());
    ASSERT_NE(Surface(surface)->Collisions, nullptr);

    // Shared among many sprites, of every depth and of widths that are no multiple of 8, 32 or
    // 64; one all white (never opaque), some all opaque, and nil.
    const std::vector<ObjectRef> pictures = {
        Disc(32, 0xC03020, 32),
        Disc(17, 0x20C030, 24),
        Disc(9, 0x3020C0, 8),
        Disc(33, 0x802040, 16),
        Checkerboard(64, 64, 1, false),
        Checkerboard(64, 64, 1, true),
        Checkerboard(24, 40, 3, false),
        Checkerboard(65, 7, 2, true),
        Speckled(100, 9, 32, 5, seed),
        Speckled(7, 70, 24, 3, seed + 1),
        Picture(10, 10, kWhite),
        Picture(10, 10, 0xFF0000, 16),
        Picture(1, 1, 0x00FF00),
        Picture(40, 3, 0x0000FF, 8),
        ObjectRef(),
    };
    std::vector<ObjectRef> sprites;
    for (int i = 0; i < 40; ++i) {
      ObjectRef sprite = NewSprite(surface, pictures[pick(static_cast<int>(pictures.size()))],
                                   pick(140) - 20, pick(110) - 20);
      host_.setProperty<int32_t>(sprite.get(), "Group", pick(6) - 2);
      sprites.push_back(sprite);
    }
    // Two touching at an edge, and two far out in the world, overlapping.
    sprites.push_back(NewSprite(surface, pictures[11], 200, 0));
    sprites.push_back(NewSprite(surface, pictures[11], 210, 0));
    sprites.push_back(NewSprite(surface, pictures[0], 2000000000, -2000000000));
    sprites.push_back(NewSprite(surface, pictures[1], 2000000010, -1999999990));
    for (size_t k = sprites.size() - 4; k < sprites.size(); ++k)
      host_.setProperty<int32_t>(sprites[k].get(), "Group", -1);

    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      const Pairs expected = Expected(surface);
      raised.clear();
      host_.callMethod<void>(surface.get(), "Update");
      EXPECT_EQ(raised, expected);
      EXPECT_FALSE(expected.empty());
      // Everyone moves a little, some change group or picture.
      for (const ObjectRef& sprite : sprites) {
        SpriteRecord* r = Sprite(sprite);
        host_.setProperty<int32_t>(sprite.get(), "X", r->X + pick(11) - 5);
        host_.setProperty<int32_t>(sprite.get(), "Y", r->Y + pick(11) - 5);
        if (pick(10) == 0) host_.setProperty<int32_t>(sprite.get(), "Group", pick(6) - 2);
        if (pick(10) == 0) {
          host_.setProperty(sprite.get(), "Image",
                            pictures[pick(static_cast<int>(pictures.size()))]);
        }
      }
    }
    host_.clearEventHandler(surface.get(), "Collision");
    CloseSurface(surface);
  }
}

// Every offset of one mask against another, on both axes and past either's edges, with the masks
// read from their packed rows, through GDI (no memory was found for the rows), or absent (a
// bitmap whose mask could not be made is opaque everywhere).
TEST_F(FlipbookCollisionPass, EveryOffsetMeetsAsPixelByPixel) {
  enum class Mask { Rows, ThroughGdi, None };
  struct Case {
    int32_t aWidth, aHeight, aDepth, bWidth, bHeight, bDepth;
    Mask aMask, bMask;
  };
  const Case cases[] = {
      {70, 5, 32, 37, 4, 32, Mask::Rows, Mask::Rows},
      {33, 3, 8, 97, 3, 16, Mask::Rows, Mask::Rows},
      {64, 2, 24, 64, 2, 32, Mask::Rows, Mask::Rows},
      // The later sprite's rows set the alignment: areas of three and four words a row.
      {97, 3, 32, 100, 2, 8, Mask::Rows, Mask::Rows},
      {31, 4, 32, 45, 3, 32, Mask::ThroughGdi, Mask::Rows},
      {45, 3, 32, 31, 4, 16, Mask::Rows, Mask::None},
      {20, 3, 32, 20, 3, 32, Mask::None, Mask::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.aWidth << "x" << c.aHeight << " against " << c.bWidth << "x" << c.bHeight);
    ObjectRef surface = TestedSurface();
    ObjectRef a = NewSprite(surface, Speckled(c.aWidth, c.aHeight, c.aDepth, 6, 7), 0, 0);
    ObjectRef b = NewSprite(surface, Speckled(c.bWidth, c.bHeight, c.bDepth, 6, 8), 0, 0);
    host_.setProperty<int32_t>(a.get(), "Group", 1);
    host_.setProperty<int32_t>(b.get(), "Group", 2);
    // What the rows' absence does to the bitmaps is undone before they are destroyed.
    flipbook::OffscreenBitmap* bitmaps[2] = {Sprite(a)->Bitmap, Sprite(b)->Bitmap};
    const Mask masks[2] = {c.aMask, c.bMask};
    uint32_t* rows[2];
    HBITMAP gdiMasks[2];
    for (int k = 0; k < 2; ++k) {
      rows[k] = OpaqueRowsOf(bitmaps[k]);
      gdiMasks[k] = MaskOf(bitmaps[k]);
      ASSERT_NE(rows[k], nullptr);
      if (masks[k] != Mask::Rows) OpaqueRowsOf(bitmaps[k]) = nullptr;
      if (masks[k] == Mask::None) MaskOf(bitmaps[k]) = nullptr;
    }
    int met = 0;
    for (int32_t dy = -c.bHeight; dy <= c.aHeight; ++dy) {
      for (int32_t dx = -c.bWidth; dx <= c.aWidth; ++dx) {
        SCOPED_TRACE(::testing::Message() << "at " << dx << "," << dy);
        host_.setProperty<int32_t>(b.get(), "X", dx);
        host_.setProperty<int32_t>(b.get(), "Y", dy);
        const Pairs expected = Expected(surface);
        ASSERT_EQ(Pass(surface), expected);
        met += expected.empty() ? 0 : 1;
      }
    }
    EXPECT_GT(met, 0);
    for (int k = 0; k < 2; ++k) {
      OpaqueRowsOf(bitmaps[k]) = rows[k];
      MaskOf(bitmaps[k]) = gdiMasks[k];
    }
    Done(surface);
  }
}

// The widest picture the host makes, 32767 pixels, met at both ends and in between.
TEST_F(FlipbookCollisionPass, TheWidestPicturesMeetAtEitherEnd) {
  ObjectRef surface = TestedSurface();
  ObjectRef wide = Picture(32767, 2, kWhite);
  for (int32_t x : {0, 100, 32766}) host_.fillPicture(wide.get(), x, x == 100 ? 1 : 0, 1, 1, 0);
  ObjectRef a = NewSprite(surface, wide, 0, 0);
  ObjectRef b = NewSprite(surface, Picture(3, 2, 0x000000), 0, 0);
  host_.setProperty<int32_t>(a.get(), "Group", -1);
  host_.setProperty<int32_t>(b.get(), "Group", -1);
  for (int32_t x : {-2, -3, 98, 101, 97, 32764, 32766, 32767, 32760}) {
    SCOPED_TRACE(::testing::Message() << "at " << x);
    host_.setProperty<int32_t>(b.get(), "X", x);
    const Pairs expected = Expected(surface);
    EXPECT_EQ(Pass(surface), expected);
    EXPECT_EQ(expected.empty(), x == -3 || x == 97 || x == 101 || x == 32767 || x == 32760);
  }
  Done(surface);
}

// Events that move sprites, give them other pictures or groups, or take them out, in the middle
// of a pass: every later pair is tested where the sprites are then. The same scene is built
// twice; the reference passes over one, the plug-in over the other, with the same actions.
TEST_F(FlipbookCollisionPass, EventsThatMoveSpritesMidPassCountAtOnce) {
  const std::vector<ObjectRef> pictures = {Disc(16, 0xC03020, 32), Disc(11, 0x20C030, 24),
                                           Checkerboard(20, 12, 2, false)};
  struct Scene {
    ObjectRef surface;
    std::vector<ObjectRef> sprites;
    // The index of each sprite, for comparing the pairs of one scene with the other's.
    std::vector<std::pair<int, int>> Indexes(const Pairs& pairs) const {
      auto index = [this](REALobject s) {
        for (size_t i = 0; i < sprites.size(); ++i)
          if (sprites[i].get() == s) return static_cast<int>(i);
        return -1;
      };
      std::vector<std::pair<int, int>> out;
      for (const auto& [s1, s2] : pairs) out.push_back({index(s1), index(s2)});
      return out;
    }
  };
  const uint32_t seeds[] = {4, 5, 6};
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    auto build = [&] {
      Scene scene{TestedSurface(), {}};
      std::mt19937 random(seed);
      for (int i = 0; i < 30; ++i) {
        const auto x = static_cast<int32_t>(random() % 60), y = static_cast<int32_t>(random() % 40);
        scene.sprites.push_back(NewSprite(scene.surface, pictures[random() % 3], x, y));
        host_.setProperty<int32_t>(scene.sprites.back().get(), "Group", -1 - i % 2);
      }
      return scene;
    };
    // The k-th event of a pass moves one sprite, chosen by k, to a place chosen by k, along one
    // axis or both; every fifth moves it by ScreenX, every seventh changes its group and picture
    // instead.
    auto act = [&](Scene& scene, int k) {
      const ObjectRef& s = scene.sprites[static_cast<size_t>(k * 7 + 3) % scene.sprites.size()];
      const int32_t x = (k * 13) % 70 - 5, y = (k * 29) % 50 - 5;
      if (k % 7 == 6) {
        host_.setProperty<int32_t>(s.get(), "Group", k % 2 == 0 ? 0 : -1);
        host_.setProperty(s.get(), "Image", pictures[static_cast<size_t>(k) % 3]);
      } else if (k % 5 == 4) {
        host_.setProperty<int32_t>(s.get(), "ScreenX", x);
      } else {
        if (k % 3 != 1) host_.setProperty<int32_t>(s.get(), "X", x);
        if (k % 3 != 0) host_.setProperty<int32_t>(s.get(), "Y", y);
      }
    };
    Scene reference = build(), tested = build();
    int count = 0;
    const SurfaceRecord* r = Surface(reference.surface);
    const Pairs expected =
        collision_reference::Pass(r, collision_reference::Members(r),
                                  [&](SpriteRecord*, SpriteRecord*) { act(reference, count++); });
    EXPECT_GT(count, 10);
    int events = 0;
    Pairs raised;
    host_.setEventHandler<REALobject, REALobject>(tested.surface.get(), "Collision",
                                                  [&](REALobject, REALobject s1, REALobject s2) {
                                                    raised.push_back({s1, s2});
                                                    act(tested, events++);
                                                  });
    host_.callMethod<void>(tested.surface.get(), "Update");
    EXPECT_EQ(tested.Indexes(raised), reference.Indexes(expected));
    Done(reference.surface);
    Done(tested.surface);
  }
}

// An event that moves another sprite and then ends s1's turn (closes s1, takes its picture or
// moves it to another surface): the turns after it see the sprite where it went. C, far away,
// is moved onto D by the event of (A, X); D's turn comes after X's, which raises nothing.
TEST_F(FlipbookCollisionPass, MovesMadeByAnEventThatEndsItsTurnCount) {
  struct Case {
    const char* name;
    std::function<void(const ObjectRef& a, const ObjectRef& elsewhere)> endTurn;
  };
  const Case cases[] = {
      {"s1 closed",
       [&](const ObjectRef& a, const ObjectRef&) { host_.callMethod<void>(a.get(), "Close"); }},
      {"s1 without a picture",
       [&](const ObjectRef& a, const ObjectRef&) {
         host_.setProperty<ObjectRef>(a.get(), "Image", nullptr);
       }},
      {"s1 on another surface",
       [&](const ObjectRef& a, const ObjectRef& elsewhere) {
         host_.callMethod<void>(elsewhere.get(), "Attach", a);
       }},
  };
  ObjectRef red = Picture(10, 10, 0xC02020);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRef surface = TestedSurface(), elsewhere = NewSurface();
    ObjectRef sprites[4] = {NewSprite(surface, red, 100, 0), NewSprite(surface, red, 0, 50),
                            NewSprite(surface, red, 0, 0), NewSprite(surface, red, 5, 0)};
    for (const ObjectRef& s : sprites) host_.setProperty<int32_t>(s.get(), "Group", -1);
    const ObjectRef &c0 = sprites[0], &d = sprites[1], &x = sprites[2], &a = sprites[3];
    Pairs raised;
    host_.setEventHandler<REALobject, REALobject>(surface.get(), "Collision",
                                                  [&](REALobject, REALobject s1, REALobject s2) {
                                                    raised.push_back({s1, s2});
                                                    if (raised.size() > 1) return;
                                                    host_.setProperty<int32_t>(c0.get(), "Y", 50);
                                                    host_.setProperty<int32_t>(c0.get(), "X", 2);
                                                    c.endTurn(a, elsewhere);
                                                  });
    host_.callMethod<void>(surface.get(), "Update");
    const Pairs expected = {{a.get(), x.get()}, {d.get(), c0.get()}};
    EXPECT_EQ(raised, expected);
    CloseSurface(elsewhere);
    Done(surface);
  }
}

}  // namespace
}  // namespace flipbook_test
