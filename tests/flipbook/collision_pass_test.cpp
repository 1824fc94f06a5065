// The collision pass against the pass that asks every pixel of the bitmaps' own IsOpaqueAt, one
// GDI call and one DC each, in the order the members joined: over seeded random scenes of
// shared and distinct pictures, masks of every kind, groups, touching and far-off sprites, the
// events must come as the same pairs in the same order.
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "collision_set.h"
#include "flipbook_fixture.h"
#include "offscreen_bitmap.h"

namespace flipbook_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

using Pairs = std::vector<std::pair<REALobject, REALobject>>;

class FlipbookCollisionPass : public FlipbookTest {
 protected:
  // Pixel by pixel through IsOpaqueAt, as the pass is specified. The bitmaps' class lives in
  // the plug-in, whose type information the dynamic-type check cannot see from here.
  __attribute__((no_sanitize("vptr"))) static bool ExactlyCollide(const SpriteRecord* a,
                                                                  const SpriteRecord* b) {
    if (a->Bitmap == nullptr || b->Bitmap == nullptr) return false;
    const int64_t aRight = int64_t{a->X} + a->Bitmap->width;
    const int64_t aBottom = int64_t{a->Y} + a->Bitmap->height;
    const int64_t bRight = int64_t{b->X} + b->Bitmap->width;
    const int64_t bBottom = int64_t{b->Y} + b->Bitmap->height;
    if (aRight < b->X || bRight < a->X || aBottom < b->Y || bBottom < a->Y) return false;
    const int64_t left = std::max<int64_t>(a->X, b->X), top = std::max<int64_t>(a->Y, b->Y);
    const int64_t w = std::min(aRight, bRight) - left, h = std::min(aBottom, bBottom) - top;
    for (int64_t row = 0; row < h; ++row) {
      for (int64_t column = 0; column < w; ++column) {
        if (a->Bitmap->IsOpaqueAt(static_cast<int16_t>(left - a->X + column),
                                  static_cast<int16_t>(top - a->Y + row)) &&
            b->Bitmap->IsOpaqueAt(static_cast<int16_t>(left - b->X + column),
                                  static_cast<int16_t>(top - b->Y + row))) {
          return true;
        }
      }
    }
    return false;
  }

  // The events one pass must raise when they change nothing: later members first, each against
  // every earlier one, under the group rules.
  __attribute__((no_sanitize("vptr"))) static Pairs Expected(const SurfaceRecord* s) {
    const flipbook::GrowArray& members = s->Collisions->Members;
    Pairs out;
    for (int32_t i = members.InUse - 1; i >= 0; --i) {
      const auto* a = static_cast<const SpriteRecord*>(members.Items[i]);
      if (a->Bitmap == nullptr) continue;
      for (int32_t j = i - 1; j >= 0; --j) {
        const auto* b = static_cast<const SpriteRecord*>(members.Items[j]);
        if (a->Group >= 0 && b->Group >= 0 && a->Group == b->Group) continue;
        if (ExactlyCollide(a, b)) out.push_back({a->Self, b->Self});
      }
    }
    return out;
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
};

TEST_F(FlipbookCollisionPass, RaisesWhatThePixelByPixelPassRaises) {
  // Seeds that ever failed stay in this list as fixed cases.
  const uint32_t seeds[] = {1, 2, 3, 20261222};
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

    // Shared among many sprites, of several depths; one all white (never opaque), one all
    // opaque, and nil.
    const std::vector<ObjectRef> pictures = {
        Disc(32, 0xC03020, 32),        Disc(17, 0x20C030, 24),
        Disc(9, 0x3020C0, 8),          Checkerboard(64, 64, 1, false),
        Checkerboard(64, 64, 1, true), Checkerboard(24, 40, 3, false),
        Picture(10, 10, kWhite),       Picture(10, 10, 0xFF0000, 16),
        Picture(1, 1, 0x00FF00),       ObjectRef(),
    };
    std::vector<ObjectRef> sprites;
    for (int i = 0; i < 40; ++i) {
      ObjectRef sprite = NewSprite(surface, pictures[pick(static_cast<int>(pictures.size()))],
                                   pick(140) - 20, pick(110) - 20);
      host_.setProperty<int32_t>(sprite.get(), "Group", pick(6) - 2);
      sprites.push_back(sprite);
    }
    // Two touching at an edge, and two far out in the world, overlapping.
    sprites.push_back(NewSprite(surface, pictures[7], 200, 0));
    sprites.push_back(NewSprite(surface, pictures[7], 210, 0));
    sprites.push_back(NewSprite(surface, pictures[0], 2000000000, -2000000000));
    sprites.push_back(NewSprite(surface, pictures[1], 2000000010, -1999999990));
    for (size_t k = sprites.size() - 4; k < sprites.size(); ++k)
      host_.setProperty<int32_t>(sprites[k].get(), "Group", -1);

    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      const Pairs expected = Expected(Surface(surface));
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

}  // namespace
}  // namespace flipbook_test
