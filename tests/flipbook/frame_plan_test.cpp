// Which sprites a frame erases and draws again, on plain records: the plan that finds its work
// through cells must set every flag as the passes do when they look at every sprite, written
// out here as the rules state them (MarkRedraw recursing over the whole list).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "drawing_device.h"
#include "frame_plan.h"
#include "offscreen_bitmap.h"
#include "renderer.h"

namespace {

using flipbook::SpriteRecord;
using flipbook::SurfaceRecord;
using flipbook::Wrap32;

SpriteRecord* At(SurfaceRecord* s, int32_t i) {
  return flipbook::GrowArrayAt<SpriteRecord>(&s->Sprites, i);
}

void ReferenceMarkRedraw(SurfaceRecord* s, SpriteRecord* sprite) {
  sprite->NeedsRedraw = true;
  for (int32_t i = 0; i < s->Sprites.InUse; ++i) {
    SpriteRecord* t = At(s, i);
    if (t->OnScreen && t->Priority > sprite->Priority && !t->NeedsRedraw &&
        flipbook::BoundsOverlap(sprite, t)) {
      ReferenceMarkRedraw(s, t);
    }
  }
}

void ReferencePlan(SurfaceRecord* s, int32_t width, int32_t height) {
  const int32_t n = s->Sprites.InUse;
  for (int32_t i = 0; i < n; ++i) {
    SpriteRecord* sprite = At(s, i);
    sprite->WasOnScreen = sprite->OnScreen;
    if (sprite->Bitmap == nullptr) {
      sprite->OnScreen = false;
      continue;
    }
    const int32_t u = Wrap32(int64_t{sprite->X} - s->ScrollX);
    const int32_t v = Wrap32(int64_t{sprite->Y} - s->ScrollY);
    const int32_t w = sprite->Bitmap->width, h = sprite->Bitmap->height;
    sprite->OnScreen =
        u < width && Wrap32(int64_t{u} + w) >= 0 && v < height && Wrap32(int64_t{v} + h) >= 0;
    if (!sprite->Changed && (sprite->X != sprite->LastX || sprite->Y != sprite->LastY ||
                             w != sprite->LastWidth || h != sprite->LastHeight)) {
      sprite->Changed = true;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (sprite->Changed && sprite->WasOnScreen) sprite->NeedsErase = true;
  }
  for (int32_t a = 0; a < n; ++a) {
    const SpriteRecord* erased = At(s, a);
    if (!erased->NeedsErase) continue;
    for (int32_t b = 0; b < n; ++b) {
      SpriteRecord* other = At(s, b);
      if (other->WasOnScreen && !other->NeedsErase && flipbook::LastBoundsOverlap(erased, other))
        other->Changed = true;
    }
  }
  // A sprite marked between frames spreads the redraw from where it is now, as one marked here.
  std::vector<SpriteRecord*> markedBefore;
  for (int32_t i = 0; i < n; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (sprite->NeedsRedraw && sprite->OnScreen) markedBefore.push_back(sprite);
  }
  for (SpriteRecord* sprite : markedBefore) {
    for (int32_t i = 0; i < n; ++i) {
      SpriteRecord* t = At(s, i);
      if (t->OnScreen && t->Priority > sprite->Priority && !t->NeedsRedraw &&
          flipbook::BoundsOverlap(sprite, t)) {
        ReferenceMarkRedraw(s, t);
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    SpriteRecord* sprite = At(s, i);
    if (sprite->OnScreen && !sprite->NeedsRedraw &&
        (!sprite->WasOnScreen || sprite->NeedsErase || sprite->Changed)) {
      ReferenceMarkRedraw(s, sprite);
    }
  }
}

std::string Flags(const SpriteRecord& s) {
  std::string out;
  for (bool flag : {s.Changed, s.WasOnScreen, s.OnScreen, s.NeedsErase, s.NeedsRedraw})
    out += flag ? '1' : '0';
  return out;
}

// Bitmaps of a few sizes, some of them wide enough for the 16-bit edges to wrap.
class FlipbookFramePlan : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::pair<int16_t, int16_t> sizes[] = {{16, 16}, {32, 32},  {40, 12},   {8, 30},
                                                 {64, 64}, {300, 20}, {20000, 2}, {2, 20000}};
    for (auto [w, h] : sizes) {
      bitmaps_.emplace_back(device_.NewBlankBitmap(w, h, 8));
      ASSERT_NE(bitmaps_.back(), nullptr);
    }
  }

  // A world with its sprites in ascending Priority, some sharing one, as the list keeps them.
  struct World {
    SurfaceRecord surface = {};
    std::vector<SpriteRecord> sprites;
    int32_t width = 0, height = 0;
    bool shuffled = false;  // a few priorities out of order
    ~World() { flipbook::GrowArrayFree(&surface.Sprites); }
  };

  std::unique_ptr<World> MakeWorld(uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](int32_t n) {
      return static_cast<int32_t>(random() % static_cast<uint32_t>(n));
    };
    auto w = std::make_unique<World>();
    w->surface.Sprites.GrowBy = flipbook::kSpriteListStep;
    w->width = 1 + pick(700);
    w->height = 1 + pick(500);
    // The view near the world's origin, or where world coordinates wrap at 16 or 32 bits.
    const int32_t origins[] = {0, -37, 32700, -32790, 65500, INT32_MAX - 300};
    const int32_t origin = origins[pick(6)];
    w->surface.ScrollX = Wrap32(int64_t{origin} + pick(200) - 100);
    w->surface.ScrollY = Wrap32(int64_t{origin} + pick(200) - 100);
    const int32_t count = pick(4) == 0 ? pick(8) : pick(300);
    const int32_t spread = 1 + pick(3) * 300;  // dense or spread out
    w->sprites.resize(static_cast<size_t>(count));
    int32_t priority = pick(10) - 5;
    // In a third of the worlds only the small sizes, as most games have: no sprite much larger
    // than the others.
    const bool small = pick(3) == 0;
    for (SpriteRecord& s : w->sprites) {
      if (pick(3) != 0) priority += pick(3);
      s.Priority = priority;
      const int32_t size = small ? pick(5) : pick(pick(5) == 0 ? 8 : 6);
      s.Bitmap = pick(12) == 0 ? nullptr : bitmaps_[static_cast<size_t>(size)].get();
      s.X = Wrap32(int64_t{w->surface.ScrollX} + pick(w->width + spread) - spread / 2);
      s.Y = Wrap32(int64_t{w->surface.ScrollY} + pick(w->height + spread) - spread / 2);
      // Where it was last drawn: here, near here, never (all zero), or far away.
      const int32_t last = pick(6);
      const int32_t width = s.Bitmap != nullptr ? s.Bitmap->width : 16;
      const int32_t height = s.Bitmap != nullptr ? s.Bitmap->height : 16;
      if (last < 3) {
        s.LastX = s.X, s.LastY = s.Y, s.LastWidth = width, s.LastHeight = height;
      } else if (last == 3) {
        s.LastX = Wrap32(int64_t{s.X} + pick(9) - 4), s.LastY = Wrap32(int64_t{s.Y} + pick(9) - 4);
        s.LastWidth = width, s.LastHeight = height;
      } else if (last == 4) {
        s.LastX = Wrap32(int64_t{s.X} + pick(70000) - 35000), s.LastY = s.Y;
        s.LastWidth = width + pick(3) - 1, s.LastHeight = height;
      }
      s.Changed = pick(8) == 0;
      s.OnScreen = pick(2) == 0;
      s.WasOnScreen = pick(2) == 0;
      s.NeedsRedraw = pick(40) == 0;  // set between frames by tile painting or scrolling
    }
    // The list keeps itself in order; the plan must not depend on it.
    if (count > 1 && pick(8) == 0) {
      w->shuffled = true;
      for (int k = 0; k < 3; ++k)
        std::swap(w->sprites[static_cast<size_t>(pick(count))].Priority,
                  w->sprites[static_cast<size_t>(pick(count))].Priority);
    }
    for (SpriteRecord& s : w->sprites)
      EXPECT_TRUE(flipbook::GrowArrayAppend(&w->surface.Sprites, &s));
    return w;
  }

  flipbook::DrawingDevice device_;
  std::vector<std::unique_ptr<flipbook::OffscreenBitmap>> bitmaps_;
};

TEST_F(FlipbookFramePlan, SetsEveryFlagAsThePassesOverEverySpriteDo) {
  // Seeds that ever failed stay in this list as fixed cases.
  std::vector<uint32_t> seeds = {};
  for (uint32_t seed = 1; seed <= 400; ++seed) seeds.push_back(seed);
  for (uint32_t seed : seeds) {
    std::unique_ptr<World> expected = MakeWorld(seed);
    ReferencePlan(&expected->surface, expected->width, expected->height);
    for (auto plan : {&flipbook::PlanFrame, &flipbook::PlanFrameByScans}) {
      std::unique_ptr<World> seen = MakeWorld(seed);
      // The scans look only after a sprite for what is drawn over it.
      if (seen->shuffled && plan == &flipbook::PlanFrameByScans) continue;
      plan(&seen->surface, seen->width, seen->height);
      for (size_t i = 0; i < seen->sprites.size(); ++i) {
        ASSERT_EQ(Flags(seen->sprites[i]), Flags(expected->sprites[i]))
            << "seed " << seed << ", sprite " << i << " of " << seen->sprites.size()
            << (plan == &flipbook::PlanFrame ? " (through cells)" : " (by scans)");
      }
    }
  }
}

}  // namespace
