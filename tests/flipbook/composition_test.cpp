// The composition oracle: after every frame of a random sequence of moves, picture changes,
// attaches, closes, resizes, scrolls and tile repaints, each window shows exactly what composing
// its world from scratch gives: the background (the backdrop, and what PaintTile paints over
// each tile, the same way every time), then every sprite in priority order through its
// white-keyed mask. It holds because every sprite gets its own priority when it is made and
// keeps it.
#include <algorithm>
#include <random>

#include "composition_oracle.h"
#include "flipbook_fixture.h"

namespace flipbook_test {
namespace {

using composition::Model;

class FlipbookComposition : public FlipbookTest {
 protected:
  // The shared tile picture lives as long as the library: the one reference the ledger keeps.
  void TearDown() override {
    EXPECT_EQ(host_.problemReport(), "");
    const std::vector<const void*> kept = composition::KeptTilePictures(host_);
    EXPECT_LE(kept.size(), 1u);
    EXPECT_EQ(host_.ledgerReport(kept), "");
  }

  Model MakeModel(int32_t width, int32_t height, uint32_t rgb, int pattern) {
    return composition::MakeModel(host_, width, height, rgb, pattern);
  }
  // The four pictures the sprites take: squares and a tall bar, plain or striped.
  void AddModels() {
    models_.push_back(MakeModel(16, 16, 0xC03020, 0));
    models_.push_back(MakeModel(24, 12, 0x20C030, 1));
    models_.push_back(MakeModel(40, 40, 0x3020C0, 1));
    models_.push_back(MakeModel(8, 30, 0xC0C020, 0));
  }
  ObjectRef Backdrop() { return composition::MakeBackdrop(host_); }
  static int32_t TileOf(int32_t v) { return composition::TileOf(v); }
  void PaintBars(const ObjectRef& surface) { composition::PaintBars(host_, surface); }
  std::string Compare(const ObjectRef& surface) {
    return composition::Compare(host_, surface, models_);
  }

  struct Live {
    ObjectRef sprite;
    int surface;
  };

  std::vector<Model> models_;
};

TEST_F(FlipbookComposition, EveryFrameEqualsTheWorldComposedFromScratch) {
  // Seeds that ever failed stay in this list as fixed cases.
  const uint32_t seeds[] = {1, 2, 20261222, 333598};
  constexpr int kSteps = 100;
  AddModels();
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    ObjectRef surfaces[2] = {NewSurface(), NewSurface()};
    host_.setControlBounds(surfaces[0].get(), 0, 0, 180, 130);
    host_.setControlBounds(surfaces[1].get(), 5, 7, 96, 64);
    for (int i = 0; i < 2; ++i) {
      host_.setProperty<int32_t>(surfaces[i].get(), "Depth", 32);
      host_.setProperty<int32_t>(surfaces[i].get(), "ScrollX", i == 0 ? 37 : -70);
      host_.setProperty<int32_t>(surfaces[i].get(), "ScrollY", i == 0 ? -21 : 5);
      host_.setProperty(surfaces[i].get(), "Backdrop", Backdrop());
      PaintBars(surfaces[i]);
      host_.redrawControl(surfaces[i].get());
    }
    std::vector<Live> live;
    int32_t nextPriority = 0;
    auto randomPicture = [&]() -> ObjectRef {
      return pick(8) == 0 ? ObjectRef() : models_[pick(4)].picture;
    };
    for (int step = 0; step < kSteps; ++step) {
      const int op = pick(130);
      if (live.empty() || (op >= 60 && op < 72)) {
        const int on = pick(3) == 0 ? 1 : 0;
        // Placed around the view, wherever scrolling has taken it.
        const SurfaceRecord* at = Surface(surfaces[on]);
        ObjectRef sprite = NewSprite(surfaces[on], randomPicture(), at->ScrollX + pick(240) - 60,
                                     at->ScrollY + pick(180) - 50);
        host_.setProperty<int32_t>(sprite.get(), "Priority", nextPriority++);
        live.push_back({sprite, on});
      } else if (op < 45) {
        const Live& l = live[pick(static_cast<int>(live.size()))];
        REALobject s = l.sprite.get();
        if (pick(10) == 0) {
          const SurfaceRecord* at = Surface(surfaces[l.surface]);
          host_.setProperty<int32_t>(s, "X", at->ScrollX + pick(400) - 150);
          host_.setProperty<int32_t>(s, "Y", at->ScrollY + pick(300) - 100);
        } else {
          host_.setProperty<int32_t>(s, "X", host_.getProperty<int32_t>(s, "X") + pick(61) - 30);
          host_.setProperty<int32_t>(s, "Y", host_.getProperty<int32_t>(s, "Y") + pick(41) - 20);
        }
      } else if (op < 60) {
        const Live& l = live[pick(static_cast<int>(live.size()))];
        host_.setProperty(l.sprite.get(), "Image", randomPicture());
      } else if (op < 82) {
        Live& l = live[pick(static_cast<int>(live.size()))];
        l.surface = 1 - l.surface;
        host_.callMethod<void>(surfaces[l.surface].get(), "Attach", l.sprite);
      } else if (op < 92) {
        const size_t i = static_cast<size_t>(pick(static_cast<int>(live.size())));
        host_.callMethod<void>(live[i].sprite.get(), "Close");
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (op < 100) {
        host_.setControlBounds(surfaces[0].get(), 0, 0, static_cast<int16_t>(40 + pick(180)),
                               static_cast<int16_t>(30 + pick(130)));
      } else if (op < 120) {
        // Mostly within a tile, sometimes across several, sometimes along one axis only.
        const int32_t reach = pick(4) == 0 ? 301 : 41;
        const int32_t dx = pick(5) == 0 ? 0 : pick(reach) - reach / 2;
        const int32_t dy = pick(5) == 0 ? 0 : pick(reach) - reach / 2;
        host_.callMethod<void>(surfaces[pick(2)].get(), "Scroll", dx, dy);
      } else {
        // A tile under a sprite or in or near the view; it is painted as before, and the
        // sprites over it are drawn again.
        const int on = pick(2);
        const SurfaceRecord* s = Surface(surfaces[on]);
        int32_t column = TileOf(s->ScrollX) + pick(6) - 2, row = TileOf(s->ScrollY) + pick(5) - 2;
        const Live& l = live[pick(static_cast<int>(live.size()))];
        if (l.surface == on && pick(3) != 0) {
          column = TileOf(Sprite(l.sprite)->X + pick(16));
          row = TileOf(Sprite(l.sprite)->Y + pick(8));
        }
        host_.callMethod<void>(surfaces[on].get(), "PaintTile", column, row);
      }
      for (const ObjectRef& surface : surfaces) host_.callMethod<void>(surface.get(), "Update");
      for (int i = 0; i < 2; ++i) {
        const std::string difference = Compare(surfaces[i]);
        ASSERT_EQ(difference, "") << "surface " << i << " after step " << step << " (op " << op
                                  << ")";
      }
    }
    for (ObjectRef& surface : surfaces) {
      host_.clearEventHandler(surface.get(), "PaintTile");
      CloseSurface(surface);
    }
  }
  models_.clear();
}

// Frames in which every sprite in the view moves and they cover the view more than once, which
// are drawn whole, between frames in which a few move or none: each shows its world composed
// from scratch. Some sprites lie past the view's edges, some have no picture, and the view
// scrolls now and then.
TEST_F(FlipbookComposition, FramesInWhichEverySpriteMovesEqualTheWorldComposedFromScratch) {
  constexpr int32_t kWidth = 120, kHeight = 80;
  AddModels();
  std::mt19937 random(5);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  ObjectRef surface = NewSurface();
  host_.setControlBounds(surface.get(), 0, 0, kWidth, kHeight);
  host_.setProperty<int32_t>(surface.get(), "Depth", 32);
  host_.setProperty(surface.get(), "Backdrop", Backdrop());
  PaintBars(surface);
  host_.redrawControl(surface.get());
  std::vector<ObjectRef> sprites;
  for (int i = 0; i < 45; ++i) {
    const ObjectRef picture = i % 10 == 9 ? ObjectRef() : models_[pick(4)].picture;
    sprites.push_back(NewSprite(surface, picture, pick(kWidth + 60) - 30, pick(kHeight + 60) - 30));
    host_.setProperty<int32_t>(sprites.back().get(), "Priority", i);
  }
  for (int step = 0; step < 40; ++step) {
    const int percent = step % 4 == 0 ? 5 : step % 4 == 3 ? 30 : 100;
    const SurfaceRecord* at = Surface(surface);
    for (const ObjectRef& sprite : sprites) {
      if (pick(100) >= percent) continue;
      REALobject s = sprite.get();
      if (pick(6) == 0) {
        host_.setProperty<int32_t>(s, "X", at->ScrollX + pick(kWidth + 60) - 30);
        host_.setProperty<int32_t>(s, "Y", at->ScrollY + pick(kHeight + 60) - 30);
      } else {
        // 1 to 4 pixels either way: every sprite picked moves.
        const int32_t d = 1 + pick(4);
        host_.setProperty<int32_t>(s, "X", host_.getProperty<int32_t>(s, "X") + d * (pick(3) - 1));
        host_.setProperty<int32_t>(s, "Y", host_.getProperty<int32_t>(s, "Y") + (pick(2) ? d : -d));
      }
    }
    if (step % 5 == 4) {
      host_.callMethod<void>(surface.get(), "Scroll", pick(81) - 40, pick(61) - 30);
    }
    host_.callMethod<void>(surface.get(), "Update");
    ASSERT_EQ(Compare(surface), "") << "after step " << step;
  }
  host_.clearEventHandler(surface.get(), "PaintTile");
  CloseSurface(surface);
  models_.clear();
}

}  // namespace
}  // namespace flipbook_test
