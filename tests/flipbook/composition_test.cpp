// The composition oracle: after every frame of a random sequence of moves, picture changes,
// attaches, closes, resizes, scrolls and tile repaints, each window shows exactly what composing
// its world from scratch gives: the background (the backdrop, and what PaintTile paints over
// each tile, the same way every time), then every sprite in priority order through its
// white-keyed mask. It holds because every sprite gets its own priority when it is made and
// keeps it.
#include <algorithm>
#include <random>

#include "flipbook_fixture.h"

namespace flipbook_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A picture as the test knows it: its pixels, white where the sprite is transparent.
struct Model {
  ObjectRef picture;
  int32_t width, height;
  std::vector<uint32_t> pixels;
};

struct Live {
  ObjectRef sprite;
  int surface;
};

class FlipbookComposition : public FlipbookTest {
 protected:
  // The shared tile picture lives as long as the library: the one reference the ledger keeps.
  void TearDown() override {
    EXPECT_EQ(host_.problemReport(), "");
    std::vector<const void*> kept;
    for (const hostsim::LedgerEntry& e : host_.outstanding()) {
      if (e.what.find("Picture 64x64") == 0 && e.where.find("via newPicture") != std::string::npos)
        kept.push_back(e.handle);
    }
    EXPECT_LE(kept.size(), 1u);
    EXPECT_EQ(host_.ledgerReport(kept), "");
  }

  Model MakeModel(int32_t width, int32_t height, uint32_t rgb, int pattern) {
    Model m{host_.newPicture(width, height, 32), width, height, {}};
    host_.fillPicture(m.picture.get(), 0, 0, width, height, rgb);
    // White corners, and for some a white stripe through the middle.
    const int32_t c = std::min(width, height) / 4;
    for (int32_t x : {0, width - c}) {
      for (int32_t y : {0, height - c}) host_.fillPicture(m.picture.get(), x, y, c, c, kWhite);
    }
    if (pattern == 1) host_.fillPicture(m.picture.get(), 0, height / 2, width, 2, kWhite);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x)
        m.pixels.push_back(host_.picturePixel(m.picture.get(), x, y));
    }
    return m;
  }

  // The backdrop: four squares of different colours, 48 x 40 in all, so that it does not repeat
  // with the tiles and a tile shifted by whole tiles shows.
  ObjectRef Backdrop() {
    ObjectRef b = host_.newPicture(48, 40, 32);
    host_.fillPicture(b.get(), 0, 0, 24, 20, 0x203040);
    host_.fillPicture(b.get(), 24, 0, 24, 20, 0x405060);
    host_.fillPicture(b.get(), 0, 20, 24, 20, 0x607080);
    host_.fillPicture(b.get(), 24, 20, 24, 20, 0x102030);
    return b;
  }

  static uint32_t BackdropAt(int32_t wx, int32_t wy) {
    const int32_t x = ((wx % 48) + 48) % 48, y = ((wy % 40) + 40) % 40;
    if (y < 20) return x < 24 ? 0x203040 : 0x405060;
    return x < 24 ? 0x607080 : 0x102030;
  }

  // What PaintTile paints over tile (column, row): a bar whose place and colour follow the
  // tile's number, so that a tile painted at the wrong place shows.
  struct Bar {
    int32_t x, y, width, height;
    uint32_t rgb;
  };
  static Bar BarOf(int32_t column, int32_t row) {
    const int32_t c = ((column % 5) + 5) % 5, r = ((row % 3) + 3) % 3;
    return {4 + 9 * c, 6 + 13 * r, 20, 9,
            0xA00000u | (static_cast<uint32_t>(column & 0x7F) << 8) |
                static_cast<uint32_t>(row & 0x7F)};
  }
  static int32_t TileOf(int32_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
  static uint32_t BackgroundAt(int32_t wx, int32_t wy) {
    const int32_t c = TileOf(wx), r = TileOf(wy);
    const Bar bar = BarOf(c, r);
    const int32_t x = wx - 64 * c, y = wy - 64 * r;
    if (x >= bar.x && x < bar.x + bar.width && y >= bar.y && y < bar.y + bar.height) return bar.rgb;
    return BackdropAt(wx, wy);
  }
  void PaintBars(const ObjectRef& surface) {
    host_.setEventHandler<REALobject, int32_t, int32_t>(
        surface.get(), "PaintTile", [this](REALobject, REALobject g, int32_t column, int32_t row) {
          const Bar bar = BarOf(column, row);
          host_.fillGraphics(g, bar.x, bar.y, bar.width, bar.height, bar.rgb);
        });
  }

  const Model* ModelOf(REALobject picture) const {
    for (const Model& m : models_) {
      if (m.picture.get() == picture) return &m;
    }
    return nullptr;
  }

  // The first pixel where the window differs from the composition, as text; empty when none.
  std::string Compare(const ObjectRef& surface) {
    const hostabi::HostRect r = host_.controlBounds(surface.get());
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    const SurfaceRecord* s = Surface(surface);
    std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
    for (int32_t v = 0; v < height; ++v) {
      for (int32_t u = 0; u < width; ++u) {
        expected[v * width + u] = BackgroundAt(u + s->ScrollX, v + s->ScrollY);
      }
    }
    std::vector<SpriteRecord*> sprites = Listed(surface);
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](auto* a, auto* b) { return a->Priority < b->Priority; });
    for (const SpriteRecord* sprite : sprites) {
      const Model* m = ModelOf(sprite->Image);
      if (m == nullptr) continue;
      const int32_t u0 = sprite->X - s->ScrollX, v0 = sprite->Y - s->ScrollY;
      for (int32_t y = 0; y < m->height; ++y) {
        for (int32_t x = 0; x < m->width; ++x) {
          const int32_t u = u0 + x, v = v0 + y;
          const uint32_t p = m->pixels[y * m->width + x];
          if (u >= 0 && u < width && v >= 0 && v < height && p != kWhite) {
            expected[v * width + u] = p;
          }
        }
      }
    }
    for (int32_t v = 0; v < height; ++v) {
      for (int32_t u = 0; u < width; ++u) {
        const uint32_t seen = host_.windowPixel(surface.get(), r.left + u, r.top + v);
        if (seen != expected[v * width + u]) {
          return ::testing::PrintToString(u) + "," + ::testing::PrintToString(v) + ": window " +
                 ::testing::PrintToString(seen) + ", composed " +
                 ::testing::PrintToString(expected[v * width + u]);
        }
      }
    }
    return "";
  }

  std::vector<Model> models_;
};

TEST_F(FlipbookComposition, EveryFrameEqualsTheWorldComposedFromScratch) {
  // Seeds that ever failed stay in this list as fixed cases.
  const uint32_t seeds[] = {1, 2, 20261222, 333598};
  constexpr int kSteps = 100;
  models_.push_back(MakeModel(16, 16, 0xC03020, 0));
  models_.push_back(MakeModel(24, 12, 0x20C030, 1));
  models_.push_back(MakeModel(40, 40, 0x3020C0, 1));
  models_.push_back(MakeModel(8, 30, 0xC0C020, 0));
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

}  // namespace
}  // namespace flipbook_test
