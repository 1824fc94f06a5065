// Sprites and the sprite list: drawing order by priority, attachment to one surface at a time,
// the shared picture cache, screen coordinates, and closing sprites and surfaces.
#include <string>

#include "flipbook_fixture.h"
#include "offscreen_bitmap.h"

namespace flipbook_test {
namespace {

using flipbook::PictureCacheEntry;
using FlipbookSprites = FlipbookTest;

// The cast gives the list's item its real type. The index must be below InUse, and it is not fixed
// for an entry: when an earlier entry goes, a later one moves down.
PictureCacheEntry* CacheEntry(const SurfaceRecord* s, int32_t index) {
  return static_cast<PictureCacheEntry*>(s->PictureCache.Items[index]);
}

// A sprite whose priority changes moves up past lower priorities or down past higher ones and
// stops at an equal one. The list runs from the bottom sprite to the top one. Each row gets a new
// surface, so no row depends on another.
TEST_F(FlipbookSprites, PriorityChangesMoveOnlyPastStrictlyDifferentPriorities) {
  struct Case {
    int changed;       // index of the sprite whose Priority is set
    int32_t priority;  // its new Priority
    std::string order;
  };
  // Three sprites with priorities 1, 5, 5, attached in that order.
  const Case cases[] = {
      {0, 5, "abc"},                                // moving up stops below the equal ones
      {2, 1, "acb"},                                // moving down stops above the equal ones
      {0, 9, "bca"}, {1, 0, "bac"}, {1, 5, "abc"},  // the same value moves nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    ObjectRef surface = NewSurface();
    ObjectRef sprites[3];
    const int32_t priorities[] = {1, 5, 5};
    for (int i = 0; i < 3; ++i) {
      sprites[i] = host_.newInstance("Sprite");
      // Priorities are set before Attach, so it is Attach that places each sprite; b and c, both
      // 5, end up in the order they were attached.
      host_.setProperty<int32_t>(sprites[i].get(), "Priority", priorities[i]);
      host_.callMethod<void>(surface.get(), "Attach", sprites[i]);
    }
    // In the row {2, 1}, c goes from 5 to 1, passes b with 5 and stops above a with 1, which gives
    // acb.
    host_.setProperty<int32_t>(sprites[c.changed].get(), "Priority", c.priority);
    std::string order;
    for (SpriteRecord* r : Listed(surface)) {
      for (int i = 0; i < 3; ++i) {
        if (r == Sprite(sprites[i])) order += static_cast<char>('a' + i);
      }
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(host_.getProperty<int32_t>(sprites[c.changed].get(), "Priority"), c.priority);
    // A new priority alone redraws nothing.
    CloseSurface(surface);
  }
}

TEST_F(FlipbookSprites, NewSpriteGoesOnTopOfTheLastOne) {
  ObjectRef surface = NewSurface();
  ObjectRef picture = Picture(8, 8, 0xFF0000);
  ObjectRef first = NewSprite(surface, picture, 3, 4);
  ASSERT_TRUE(first);
  EXPECT_EQ(host_.getProperty<int32_t>(first.get(), "Priority"), 0);
  EXPECT_EQ(host_.getProperty<int32_t>(first.get(), "X"), 3);
  EXPECT_EQ(host_.getProperty<int32_t>(first.get(), "Y"), 4);
  ObjectRef image = host_.getProperty<ObjectRef>(first.get(), "Image");
  EXPECT_EQ(image.get(), picture.get());
  // A new sprite gets the last listed sprite's priority plus one, or 0 on an empty list. The 7
  // tells this from counting sprites: the next one gets 8, where a count would give 1.
  host_.setProperty<int32_t>(first.get(), "Priority", 7);
  ObjectRef second = NewSprite(surface, nullptr, 0, 0);
  EXPECT_EQ(host_.getProperty<int32_t>(second.get(), "Priority"), 8);
  EXPECT_EQ(Listed(surface).back(), Sprite(second));
  EXPECT_EQ(Sprite(second)->Bitmap, nullptr);  // no picture, no bitmap
  EXPECT_TRUE(Sprite(second)->Changed);
  CloseSurface(surface);
}

// A cache entry belongs to one picture object and counts the sprites showing it. A sprite gives
// its use back on Close or when its Image changes, and the entry goes with its last use.
TEST_F(FlipbookSprites, SpritesShowingOnePictureShareOneCacheEntry) {
  ObjectRef surface = NewSurface();
  const SurfaceRecord* s = Surface(surface);
  ObjectRef picture = Picture(16, 16, 0x00FF00);
  ObjectRef other = Picture(16, 16, 0x0000FF);
  ObjectRef a = NewSprite(surface, picture);
  ObjectRef b = NewSprite(surface, picture);
  ObjectRef c = NewSprite(surface, other);
  ASSERT_EQ(s->PictureCache.InUse, 2);
  EXPECT_EQ(CacheEntry(s, 0)->Picture, picture.get());
  EXPECT_EQ(CacheEntry(s, 0)->UseCount, 2u);
  EXPECT_EQ(CacheEntry(s, 1)->UseCount, 1u);
  ASSERT_NE(Sprite(a)->Bitmap, nullptr);
  EXPECT_EQ(Sprite(a)->Bitmap, Sprite(b)->Bitmap);
  EXPECT_NE(Sprite(a)->Bitmap, Sprite(c)->Bitmap);
  EXPECT_TRUE(Sprite(a)->Bitmap->hasMask);

  host_.callMethod<void>(a.get(), "Close");
  ASSERT_EQ(s->PictureCache.InUse, 2);
  EXPECT_EQ(CacheEntry(s, 0)->UseCount, 1u);
  host_.callMethod<void>(b.get(), "Close");
  // b was the last user, so its entry is removed and the one for the other picture moves from
  // index 1 to 0.
  ASSERT_EQ(s->PictureCache.InUse, 1);
  EXPECT_EQ(CacheEntry(s, 0)->Picture, other.get());
  // Changing the picture moves the sprite to another entry.
  host_.setProperty(c.get(), "Image", picture);
  ASSERT_EQ(s->PictureCache.InUse, 1);
  EXPECT_EQ(CacheEntry(s, 0)->Picture, picture.get());
  host_.setProperty(c.get(), "Image", ObjectRef());
  EXPECT_EQ(s->PictureCache.InUse, 0);
  EXPECT_EQ(Sprite(c)->Bitmap, nullptr);
  CloseSurface(surface);
}

TEST_F(FlipbookSprites, ResettingTheOnlyUsersPictureRemakesItAtTheCurrentDepth) {
  ObjectRef surface = NewSurface();
  const SurfaceRecord* s = Surface(surface);
  ObjectRef picture = Picture(16, 16, 0x808080);
  ObjectRef a = NewSprite(surface, picture);
  ASSERT_NE(Sprite(a)->Bitmap, nullptr);
  EXPECT_EQ(Sprite(a)->Bitmap->depth, 8);
  host_.setProperty<int32_t>(surface.get(), "Depth", 32);
  ObjectRef b = NewSprite(surface, picture);
  EXPECT_EQ(Sprite(b)->Bitmap->depth, 8);  // shared entries keep the depth they were made with
  // b has to go first: as a second user it would keep the 8-bit entry in use. With a alone,
  // setting the same picture again makes the bitmap anew at 32 bits.
  host_.callMethod<void>(b.get(), "Close");

  // Cleared by hand, so that the check at the end shows the setter marking the sprite even when it
  // is given the picture it already has.
  Sprite(a)->Changed = false;
  host_.setProperty(a.get(), "Image", picture);
  ASSERT_EQ(s->PictureCache.InUse, 1);
  EXPECT_EQ(CacheEntry(s, 0)->UseCount, 1u);
  EXPECT_EQ(Sprite(a)->Bitmap->depth, 32);
  // The sprite and the entry must both point to the new bitmap; a sprite left with the old pointer
  // would fail here.
  EXPECT_EQ(CacheEntry(s, 0)->Bitmap, Sprite(a)->Bitmap);
  EXPECT_TRUE(Sprite(a)->Changed);
  CloseSurface(surface);
}

// A value rounds up to the next of 8, 16 and 32, so 12 gives 16 and 17 gives 32. Above 32 it is
// held at 32, and 0 or less gives 0.
TEST_F(FlipbookSprites, DepthSetterRounds) {
  ObjectRef surface = NewSurface();
  const std::pair<int32_t, int32_t> cases[] = {{12, 16}, {100, 32}, {-1, 0},  {0, 0},
                                               {1, 8},   {8, 8},    {16, 16}, {17, 32}};
  for (auto [value, stored] : cases) {
    host_.setProperty<int32_t>(surface.get(), "Depth", value);
    EXPECT_EQ(host_.getProperty<int32_t>(surface.get(), "Depth"), stored) << value;
  }
  CloseSurface(surface);
}

TEST_F(FlipbookSprites, AttachMovesASpriteBetweenSurfacesAndKeepsItsPlaceOnItsOwn) {
  ObjectRef here = NewSurface();
  ObjectRef there = NewSurface();
  ObjectRef picture = Picture(8, 8, 0x123456);
  ObjectRef a = NewSprite(here, picture);
  ObjectRef b = NewSprite(here, picture);
  host_.setProperty<int32_t>(b.get(), "Priority", 0);  // a and b now both 0, b above a
  ASSERT_EQ(Listed(here), (std::vector<SpriteRecord*>{Sprite(a), Sprite(b)}));
  // Attaching a sprite to the surface it is already on must leave it in place: taken out and put
  // back, a would land above b, its equal. The entry's count must stay at 2 as well.
  host_.callMethod<void>(here.get(), "Attach", a);
  EXPECT_EQ(Listed(here), (std::vector<SpriteRecord*>{Sprite(a), Sprite(b)}));
  EXPECT_EQ(Surface(here)->PictureCache.InUse, 1);
  EXPECT_EQ(CacheEntry(Surface(here), 0)->UseCount, 2u);

  ObjectRef c = NewSprite(there, nullptr);
  host_.setProperty<int32_t>(c.get(), "Priority", 5);
  // b keeps its priority of 0 and so goes under c, which has 5. Each surface has its own cache:
  // the old one gives back a use, and the new one makes an entry for the same picture.
  host_.callMethod<void>(there.get(), "Attach", b);
  EXPECT_EQ(Listed(here), (std::vector<SpriteRecord*>{Sprite(a)}));
  EXPECT_EQ(Listed(there), (std::vector<SpriteRecord*>{Sprite(b), Sprite(c)}));
  EXPECT_EQ(Sprite(b)->Surface, Surface(there));
  EXPECT_EQ(CacheEntry(Surface(here), 0)->UseCount, 1u);
  ASSERT_EQ(Surface(there)->PictureCache.InUse, 1);
  EXPECT_EQ(Sprite(b)->Bitmap, CacheEntry(Surface(there), 0)->Bitmap);

  host_.callMethod<void>(there.get(), "Attach", nullptr);  // nothing
  EXPECT_EQ(Listed(there).size(), 2u);
  CloseSurface(here);
  CloseSurface(there);
}

TEST_F(FlipbookSprites, ClosingASpriteTwiceIsHarmless) {
  ObjectRef surface = NewSurface();
  ObjectRef picture = Picture(8, 8, 0xABCDEF);
  ObjectRef a = NewSprite(surface, picture);
  host_.callMethod<void>(a.get(), "Close");
  host_.callMethod<void>(a.get(), "Close");
  EXPECT_FALSE(host_.getProperty<ObjectRef>(a.get(), "Image"));
  EXPECT_EQ(Sprite(a)->Surface, nullptr);
  EXPECT_TRUE(Listed(surface).empty());
  EXPECT_EQ(Surface(surface)->PictureCache.InUse, 0);
  // A closed sprite can be given a picture and attached again.
  host_.setProperty(a.get(), "Image", picture);
  host_.callMethod<void>(surface.get(), "Attach", a);
  EXPECT_NE(Sprite(a)->Bitmap, nullptr);
  // The list's reference keeps a sprite alive that nothing else holds.
  REALobject held = a.get();
  // The pointer in held owns nothing, so from here the surface's list has the only reference.
  // Closing the surface gives it back, and the sprite dies.
  a = nullptr;
  EXPECT_TRUE(host_.isLiveObject(held));
  CloseSurface(surface);
  EXPECT_FALSE(host_.isLiveObject(held));
}

TEST_F(FlipbookSprites, ScreenCoordinatesFollowTheSurfacesScroll) {
  ObjectRef surface = NewSurface();
  // A sprite on no surface has no scroll to apply, so its screen coordinates equal its own.
  ObjectRef loose = host_.newInstance("Sprite");
  host_.setProperty<int32_t>(loose.get(), "X", 42);
  host_.setProperty<int32_t>(loose.get(), "Y", -7);
  EXPECT_EQ(host_.getProperty<int32_t>(loose.get(), "ScreenX"), 42);
  EXPECT_EQ(host_.getProperty<int32_t>(loose.get(), "ScreenY"), -7);
  host_.setProperty<int32_t>(loose.get(), "ScreenX", 5);
  EXPECT_EQ(host_.getProperty<int32_t>(loose.get(), "X"), 5);

  host_.setProperty<int32_t>(surface.get(), "ScrollX", 100);
  host_.setProperty<int32_t>(surface.get(), "ScrollY", -30);
  ObjectRef a = NewSprite(surface, nullptr, 150, 10);
  // Screen coordinates are the sprite's own minus the scroll: 150 - 100 = 50 and 10 - (-30) = 40.
  // The setters below go the other way: 10 + 100 = 110 and 10 + (-30) = -20.
  EXPECT_EQ(host_.getProperty<int32_t>(a.get(), "ScreenX"), 50);
  EXPECT_EQ(host_.getProperty<int32_t>(a.get(), "ScreenY"), 40);
  host_.setProperty<int32_t>(a.get(), "ScreenX", 10);
  host_.setProperty<int32_t>(a.get(), "ScreenY", 10);
  EXPECT_EQ(host_.getProperty<int32_t>(a.get(), "X"), 110);
  EXPECT_EQ(host_.getProperty<int32_t>(a.get(), "Y"), -20);
  // The far ends of the host's integers wrap instead of overflowing.
  host_.setProperty<int32_t>(a.get(), "ScreenX", INT32_MAX);
  // X becomes INT32_MAX + 100: the first step past the top lands on INT32_MIN and the other 99
  // give INT32_MIN + 99.
  EXPECT_EQ(host_.getProperty<int32_t>(a.get(), "X"), INT32_MIN + 99);
  CloseSurface(surface);
}

TEST_F(FlipbookSprites, ClosingTheSurfaceClosesItsSpritesAndLetsEverythingGo) {
  ObjectRef surface = NewSurface();
  ObjectRef picture = Picture(8, 8, 0x00FFFF);
  ObjectRef backdrop = Picture(64, 64, 0x202020);
  host_.setProperty(surface.get(), "Backdrop", backdrop);
  std::vector<ObjectRef> sprites;
  // 70 sprites are more than the list's GrowBy of 64, so its first step of growth is not enough.
  // The 35 with odd numbers share one picture.
  for (int i = 0; i < 70; ++i) sprites.push_back(NewSprite(surface, i % 2 ? picture : nullptr));
  host_.redrawControl(surface.get());  // the buffers and the window target
  host_.callMethod<void>(surface.get(), "Update");
  // Without buffers the null checks after the close would prove nothing, so the test stops here if
  // none were made.
  ASSERT_NE(Surface(surface)->FrameBuffer, nullptr);
  host_.closeControl(surface.get());
  // The vector's references keep the sprites alive after the surface has let them go, so their
  // fields can still be read.
  for (const ObjectRef& s : sprites) {
    EXPECT_FALSE(host_.getProperty<ObjectRef>(s.get(), "Image"));
    EXPECT_EQ(Sprite(s)->Surface, nullptr);
    EXPECT_EQ(Sprite(s)->Bitmap, nullptr);
  }
  EXPECT_FALSE(host_.getProperty<ObjectRef>(surface.get(), "Backdrop"));
  const SurfaceRecord* s = Surface(surface);
  EXPECT_EQ(s->Sprites.InUse, 0);
  EXPECT_EQ(s->Sprites.Items, nullptr);
  EXPECT_EQ(s->PictureCache.InUse, 0);
  EXPECT_EQ(s->PictureCache.Capacity, 0);
  EXPECT_EQ(s->PictureCache.Items, nullptr);
  EXPECT_EQ(s->Drawer, nullptr);
  EXPECT_EQ(s->FrameBuffer, nullptr);
  EXPECT_EQ(s->TileBuffer, nullptr);
  EXPECT_EQ(s->BackdropImage, nullptr);
  EXPECT_EQ(s->Screen, nullptr);
  EXPECT_EQ(s->DirtyGrid, nullptr);
  // A second close finds nothing left to let go.
  host_.closeControl(surface.get());
}

class FlipbookWithoutNewInstance : public FlipbookTest {
 protected:
  static hostsim::Settings Withheld() {
    hostsim::Settings s;
    s.withheld = {"PluginNewInstance"};
    return s;
  }
  FlipbookWithoutNewInstance() : FlipbookTest(Withheld()) {}
};

// With PluginNewInstance withheld no sprite object can be made. The picture passed in must not
// leave a cache entry behind, since no sprite would ever give that use back.
TEST_F(FlipbookWithoutNewInstance, NewSpriteGivesNilAndChangesNothing) {
  ObjectRef surface = NewSurface();
  ObjectRef picture = Picture(8, 8, 0xFF00FF);
  EXPECT_FALSE(NewSprite(surface, picture));
  EXPECT_TRUE(Listed(surface).empty());
  EXPECT_EQ(Surface(surface)->PictureCache.InUse, 0);
  CloseSurface(surface);
}

class FlipbookInTheIDE : public FlipbookTest {
 protected:
  static hostsim::Settings IDE() {
    hostsim::Settings s;
    s.compiledApplication = false;
    return s;
  }
  FlipbookInTheIDE() : FlipbookTest(IDE()) {}
};

// In the development environment the surface has no Drawer and its sprites get no bitmap, yet the
// cache still has an entry for the picture and counts its users, so Close gives a use back as it
// does in a compiled application.
TEST_F(FlipbookInTheIDE, SpritesAttachWithoutAnyDrawingObject) {
  ObjectRef surface = NewSurface();
  EXPECT_EQ(Surface(surface)->Drawer, nullptr);
  ObjectRef picture = Picture(8, 8, 0x0000FF);
  ObjectRef a = NewSprite(surface, picture);
  ObjectRef b = NewSprite(surface, picture);
  EXPECT_EQ(Sprite(a)->Bitmap, nullptr);
  ASSERT_EQ(Surface(surface)->PictureCache.InUse, 1);
  EXPECT_EQ(CacheEntry(Surface(surface), 0)->UseCount, 2u);
  host_.callMethod<void>(a.get(), "Close");
  EXPECT_EQ(CacheEntry(Surface(surface), 0)->UseCount, 1u);
  // The ledger at the end shows the entry's picture given back with the last user.
  CloseSurface(surface);
}

}  // namespace
}  // namespace flipbook_test
