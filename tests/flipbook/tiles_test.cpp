// The backdrop tiles and scrolling, read back from the window: which tiles the PaintTile event is
// raised for and in what order, where the tile buffer stands after a scroll, what the window
// shows, the PaintTile method, and events that close the control or call back into it.
#include <functional>
#include <string>
#include <utility>

#include "composition_oracle.h"
#include "flipbook_fixture.h"
#include "offscreen_bitmap.h"

namespace flipbook_test {
namespace {

using hostsim::WindowCopy;
using Tile = std::pair<int32_t, int32_t>;  // column, row
using Tiles = std::vector<Tile>;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// The backdrop: 48 x 40, a size that does not divide the tiles, in three colours.
constexpr int32_t kBackdropWidth = 48, kBackdropHeight = 40;
constexpr uint32_t kBackdropBase = 0x203040, kBackdropTopLeft = 0x405060,
                   kBackdropBottomRight = 0x607080;

uint32_t BackdropAt(int64_t wx, int64_t wy) {
  const int64_t x = ((wx % kBackdropWidth) + kBackdropWidth) % kBackdropWidth;
  const int64_t y = ((wy % kBackdropHeight) + kBackdropHeight) % kBackdropHeight;
  if (x < 24 && y < 20) return kBackdropTopLeft;
  if (x >= 24 && y >= 20) return kBackdropBottomRight;
  return kBackdropBase;
}

int64_t FloorDiv(int64_t v, int64_t n) {
  return v >= 0 ? v / n : -((-v + n - 1) / n);
}

// What the test's PaintTile paints: a 16 x 16 square at (8, 8) of each tile, coloured by the
// tile's number, the same way every time.
uint32_t SquareColour(int32_t column, int32_t row) {
  return 0xC00000 | (static_cast<uint32_t>(column & 0xFF) << 8) | static_cast<uint32_t>(row & 0xFF);
}

// The background of the world at (wx, wy): the backdrop, and the tile's square over it.
uint32_t WorldAt(int64_t wx, int64_t wy, bool painted = true) {
  const int64_t c = FloorDiv(wx, 64), r = FloorDiv(wy, 64);
  const int64_t x = wx - 64 * c, y = wy - 64 * r;
  if (painted && x >= 8 && x < 24 && y >= 8 && y < 24)
    return SquareColour(static_cast<int32_t>(c), static_cast<int32_t>(r));
  return BackdropAt(wx, wy);
}

// Tiles c0..c1 x r0..r1, row by row.
Tiles RowOrder(int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  Tiles out;
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) out.push_back({c, r});
  }
  return out;
}

// Columns in the order given, each top to bottom.
Tiles ColumnOrder(std::initializer_list<int32_t> columns, int32_t r0, int32_t r1) {
  Tiles out;
  for (int32_t c : columns) {
    for (int32_t r = r0; r <= r1; ++r) out.push_back({c, r});
  }
  return out;
}

// Columns `from` to `to` (either way), each top to bottom; rows likewise, each left to right.
Tiles ColumnsFromTo(int32_t from, int32_t to, int32_t r0, int32_t r1) {
  Tiles out;
  const int32_t step = from <= to ? 1 : -1;
  for (int32_t c = from;; c += step) {
    for (int32_t r = r0; r <= r1; ++r) out.push_back({c, r});
    if (c == to) break;
  }
  return out;
}
Tiles RowsFromTo(int32_t from, int32_t to, int32_t c0, int32_t c1) {
  Tiles out;
  const int32_t step = from <= to ? 1 : -1;
  for (int32_t r = from;; r += step) {
    for (int32_t c = c0; c <= c1; ++c) out.push_back({c, r});
    if (r == to) break;
  }
  return out;
}

class FlipbookTiles : public FlipbookTest {
 protected:
  // The shared tile picture lives as long as the library: the one reference the ledger keeps.
  void TearDown() override {
    EXPECT_EQ(host_.problemReport(), "");
    const std::vector<const void*> kept = composition::KeptTilePictures(host_);
    EXPECT_LE(kept.size(), 1u);
    EXPECT_EQ(host_.ledgerReport(kept), "");
  }

  ObjectRef Backdrop() {
    ObjectRef b = host_.newPicture(kBackdropWidth, kBackdropHeight, 32);
    host_.fillPicture(b.get(), 0, 0, kBackdropWidth, kBackdropHeight, kBackdropBase);
    host_.fillPicture(b.get(), 0, 0, 24, 20, kBackdropTopLeft);
    host_.fillPicture(b.get(), 24, 20, 24, 20, kBackdropBottomRight);
    return b;
  }

  // Paints the squares and records every tile raised; `also` runs after the painting.
  void PaintSquares(const ObjectRef& surface,
                    std::function<void(REALobject, int32_t, int32_t)> also = nullptr) {
    host_.setEventHandler<REALobject, int32_t, int32_t>(
        surface.get(), "PaintTile",
        [this, also](REALobject control, REALobject g, int32_t column, int32_t row) {
          raised_.push_back({column, row});
          host_.fillGraphics(g, 8, 8, 16, 16, SquareColour(column, row));
          if (also) also(control, column, row);
        });
  }

  // A 300 x 200 surface at (0, 0), depth 32, the backdrop and the squares, its first frame shown.
  ObjectRef Shown(int16_t width = 300, int16_t height = 200) {
    ObjectRef surface = NewSurface();
    host_.setControlBounds(surface.get(), 0, 0, width, height);
    host_.setProperty<int32_t>(surface.get(), "Depth", 32);
    host_.setProperty(surface.get(), "Backdrop", Backdrop());
    PaintSquares(surface);
    host_.redrawControl(surface.get());
    raised_.clear();
    return surface;
  }

  void Scroll(const ObjectRef& surface, int32_t dx, int32_t dy) {
    host_.callMethod<void>(surface.get(), "Scroll", dx, dy);
  }
  void Frame(const ObjectRef& surface) { host_.callMethod<void>(surface.get(), "Update"); }

  // The first pixel of the view where the window differs from `expected` (view x, y), as text.
  template <class F>
  std::string Differs(const ObjectRef& surface, F expected) {
    const hostabi::HostRect r = host_.controlBounds(surface.get());
    for (int32_t v = 0; v < r.bottom - r.top; ++v) {
      for (int32_t u = 0; u < r.right - r.left; ++u) {
        const uint32_t seen = host_.windowPixel(surface.get(), r.left + u, r.top + v);
        const uint32_t want = expected(u, v);
        if (seen != want) {
          return std::to_string(u) + "," + std::to_string(v) + ": window " + std::to_string(seen) +
                 ", expected " + std::to_string(want);
        }
      }
    }
    return "";
  }
  // The window against the painted world at the surface's scroll position.
  std::string BackgroundDiffers(const ObjectRef& surface) {
    const SurfaceRecord* s = Surface(surface);
    const int64_t sx = s->ScrollX, sy = s->ScrollY;
    return Differs(surface, [&](int32_t u, int32_t v) { return WorldAt(sx + u, sy + v); });
  }

  Tiles raised_;
};

TEST_F(FlipbookTiles, ARebuildRaisesEveryTileOfTheBufferRowByRow) {
  ObjectRef surface = NewSurface();
  host_.setControlBounds(surface.get(), 0, 0, 300, 200);
  host_.setProperty<int32_t>(surface.get(), "Depth", 32);
  host_.setProperty(surface.get(), "Backdrop", Backdrop());
  // What g shows before the event draws: the backdrop at the tile's place.
  std::vector<uint32_t> before;
  host_.setEventHandler<REALobject, int32_t, int32_t>(
      surface.get(), "PaintTile", [&](REALobject, REALobject g, int32_t column, int32_t row) {
        raised_.push_back({column, row});
        if (column == 1 && row == 2) {
          before = {host_.graphicsPixel(g, 0, 0), host_.graphicsPixel(g, 30, 10)};
        }
        host_.fillGraphics(g, 8, 8, 16, 16, SquareColour(column, row));
      });
  host_.redrawControl(surface.get());
  // Columns -1 to 6 and rows -1 to 5; the last column and row lie outside the 448 x 384 buffer.
  EXPECT_EQ(raised_, RowOrder(-1, 6, -1, 5));
  EXPECT_EQ(raised_.size(), 56u);
  EXPECT_EQ(before, (std::vector<uint32_t>{BackdropAt(64, 128), BackdropAt(94, 138)}));
  EXPECT_EQ(BackgroundDiffers(surface), "");
  CloseSurface(surface);
}

// Each case from a fresh 300 x 200 view at (0, 0) with both buffer origins at 64.
TEST_F(FlipbookTiles, ScrollMovesTheTilesAndPaintsOnlyWhatEnters) {
  const struct {
    int32_t dx, dy;
    int32_t originX, originY;
    Tiles raised;
  } cases[] = {
      {10, 0, 74, 64, {}},
      {70, 0, 70, 64, ColumnOrder({6}, -1, 5)},
      {-200, 0, 56, 64, ColumnOrder({-2, -3, -4}, -1, 5)},
      {0, 70, 64, 70, RowOrder(-1, 6, 5, 5)},
      {0, -70, 64, 58, RowOrder(-1, 6, -2, -2)},
      {130, -100, 66, 28,
       []() {
         Tiles t = ColumnOrder({6, 7}, -1, 5);
         for (const Tile& x : RowOrder(1, 8, -2, -2)) t.push_back(x);
         return t;
       }()},
      {0, 0, 64, 64, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Scroll (" << c.dx << ", " << c.dy << ")");
    ObjectRef surface = Shown();
    host_.clearWindowCopies(surface.get());
    Scroll(surface, c.dx, c.dy);
    const SurfaceRecord* s = Surface(surface);
    EXPECT_EQ(s->TileOriginX, c.originX);
    EXPECT_EQ(s->TileOriginY, c.originY);
    EXPECT_EQ(s->ScrollX, c.dx);
    EXPECT_EQ(s->ScrollY, c.dy);
    EXPECT_EQ(raised_, c.raised);
    // Outside the frame loop the scroll shows at once, the whole view in one copy; (0, 0) does
    // nothing at all.
    if (c.dx == 0 && c.dy == 0) {
      EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
    } else {
      EXPECT_EQ(host_.windowCopies(surface.get()), (std::vector<WindowCopy>{{0, 0, 300, 200}}));
    }
    EXPECT_EQ(BackgroundDiffers(surface), "");
    CloseSurface(surface);
    raised_.clear();
  }
}

// A scroll across up to 1,024 tiles in a direction moves the buffer a tile at a time, each column
// (or row) raised as it enters, even where it crosses every column the buffer holds; beyond that
// the buffer is painted once at its final place, row by row. A 300 x 200 view from (0, 0).
TEST_F(FlipbookTiles, ScrollsRaiseEachTileAsItEntersUpTo1024Tiles) {
  const struct {
    int32_t dx, dy;
    int32_t originX, originY;
    Tiles raised;
  } cases[] = {
      {-1000, 0, 24, 64, ColumnsFromTo(-2, -16, -1, 5)},
      {450, 0, 66, 64, ColumnsFromTo(6, 12, -1, 5)},
      {0, -1000, 64, 24, RowsFromTo(-2, -16, -1, 6)},
      {0, 450, 64, 66, RowsFromTo(5, 11, -1, 6)},
      // 1,024 moves of the buffer, then 1,025.
      {-65537, 0, 63, 64, ColumnsFromTo(-2, -1025, -1, 5)},
      {-65601, 0, 63, 64, RowOrder(-1026, -1020, -1, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Scroll (" << c.dx << ", " << c.dy << ")");
    ObjectRef surface = Shown();
    Scroll(surface, c.dx, c.dy);
    const SurfaceRecord* s = Surface(surface);
    EXPECT_EQ(s->TileOriginX, c.originX);
    EXPECT_EQ(s->TileOriginY, c.originY);
    EXPECT_EQ(raised_.size(), c.raised.size());
    EXPECT_EQ(raised_, c.raised);
    EXPECT_EQ(BackgroundDiffers(surface), "");
    CloseSurface(surface);
    raised_.clear();
  }
}

// Scrolls far beyond the buffer end with the buffer painted once at its new place, in a bounded
// time, with the pixels and tiles a scroll one tile at a time would give.
TEST_F(FlipbookTiles, HugeScrollsPaintTheBufferOnce) {
  const struct {
    int32_t dx, dy;
  } cases[] = {
      {2000000000, 0},    {-2147483647 - 1, 0}, {0, 2147480000}, {2147483000, -2147483647 - 1},
      {-1000000, 999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Scroll (" << c.dx << ", " << c.dy << ")");
    ObjectRef surface = Shown();
    Scroll(surface, c.dx, c.dy);
    const SurfaceRecord* s = Surface(surface);
    // Where 64-pixel moves one at a time would leave the origins.
    auto settle = [](int64_t o) {
      while (o < 0) o += 64;
      while (o > 128) o -= 64;
      return o;
    };
    const int64_t ox = settle(64 + int64_t{c.dx}), oy = settle(64 + int64_t{c.dy});
    EXPECT_EQ(s->TileOriginX, ox);
    EXPECT_EQ(s->TileOriginY, oy);
    EXPECT_EQ(s->ScrollX, c.dx);
    EXPECT_EQ(s->ScrollY, c.dy);
    // At most the whole buffer per direction.
    EXPECT_LE(raised_.size(), 2u * 56u);
    EXPECT_EQ(BackgroundDiffers(surface), "");
    // And scrolling on from there keeps the background in step.
    raised_.clear();
    Scroll(surface, 75, 40);
    EXPECT_EQ(BackgroundDiffers(surface), "");
    CloseSurface(surface);
    raised_.clear();
  }
}

// ScrollX written directly leaves the tiles off the 64-pixel grid of the buffer until a rebuild
// paints them there; scrolling must then still repaint every pixel that enters.
TEST_F(FlipbookTiles, ScrollKeepsStepWithTilesOffTheBuffersGrid) {
  ObjectRef surface = NewSurface();
  host_.setControlBounds(surface.get(), 0, 0, 150, 100);
  host_.setProperty<int32_t>(surface.get(), "Depth", 32);
  host_.setProperty<int32_t>(surface.get(), "ScrollX", 37);
  host_.setProperty<int32_t>(surface.get(), "ScrollY", -21);
  host_.setProperty(surface.get(), "Backdrop", Backdrop());
  PaintSquares(surface);
  host_.redrawControl(surface.get());
  Frame(surface);
  EXPECT_EQ(BackgroundDiffers(surface), "");
  const std::pair<int32_t, int32_t> steps[] = {{70, 0}, {-150, 0}, {0, 90}, {0, -130}, {45, 66}};
  for (const auto& [dx, dy] : steps) {
    Scroll(surface, dx, dy);
    ASSERT_EQ(BackgroundDiffers(surface), "") << "after Scroll (" << dx << ", " << dy << ")";
  }
  CloseSurface(surface);
}

// Inside the frame loop a scroll is shown by the loop's own frame, not by one of its own.
TEST_F(FlipbookTiles, ScrollFromNextFrameShowsInThatFrame) {
  ObjectRef surface = Shown();
  Frame(surface);
  host_.setEventHandler<>(surface.get(), "NextFrame", [&](REALobject control) {
    host_.callMethod<void>(control, "Scroll", 30, 0);
    EXPECT_TRUE(host_.windowCopies(control).empty());
    host_.callMethod<void>(control, "Stop");
  });
  host_.clearWindowCopies(surface.get());
  host_.callMethod<void>(surface.get(), "Run");
  EXPECT_EQ(host_.windowCopies(surface.get()), (std::vector<WindowCopy>{{0, 0, 300, 200}}));
  EXPECT_EQ(BackgroundDiffers(surface), "");
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

TEST_F(FlipbookTiles, ASpriteCutByTheRightEdgeShowsAllOfItselfAfterAScroll) {
  ObjectRef surface = Shown();
  ObjectRef picture = Picture(40, 20, kRed);
  host_.fillPicture(picture.get(), 20, 0, 20, 20, kBlue);  // the half beyond the edge
  ObjectRef sprite = NewSprite(surface, picture, 280, 100);
  Frame(surface);
  EXPECT_EQ(host_.windowPixel(surface.get(), 290, 110), kRed);
  Scroll(surface, 20, 0);
  EXPECT_EQ(host_.windowPixel(surface.get(), 265, 110), kRed);
  EXPECT_EQ(host_.windowPixel(surface.get(), 290, 110), kBlue);
  EXPECT_EQ(host_.windowPixel(surface.get(), 299, 119), kBlue);
  CloseSurface(surface);
}

TEST_F(FlipbookTiles, PaintTileRepaintsOneTileForTheNextFrame) {
  ObjectRef surface = Shown();
  // A sprite over part of tile (2, 1), which lies at view (128, 64).
  ObjectRef sprite = NewSprite(surface, Picture(20, 20, kBlue), 180, 70);
  Frame(surface);
  uint32_t colour = 0x00FF00;
  host_.setEventHandler<REALobject, int32_t, int32_t>(
      surface.get(), "PaintTile", [&](REALobject, REALobject g, int32_t column, int32_t row) {
        raised_.push_back({column, row});
        host_.fillGraphics(g, 0, 0, 64, 64, colour);
      });
  host_.clearWindowCopies(surface.get());
  host_.callMethod<void>(surface.get(), "PaintTile", 2, 1);
  EXPECT_EQ(raised_, (Tiles{{2, 1}}));
  // Nothing reaches the window before the next frame.
  EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
  EXPECT_EQ(host_.windowPixel(surface.get(), 130, 66), WorldAt(130, 66));
  Frame(surface);
  EXPECT_EQ(host_.windowPixel(surface.get(), 130, 66), colour);
  EXPECT_EQ(host_.windowPixel(surface.get(), 191, 127), colour);
  EXPECT_EQ(host_.windowPixel(surface.get(), 192, 127), WorldAt(192, 127));
  EXPECT_EQ(host_.windowPixel(surface.get(), 185, 75), kBlue);  // drawn again over the tile
  CloseSurface(surface);
}

TEST_F(FlipbookTiles, PaintTileOutOfViewRepaintsTheBuffer) {
  ObjectRef surface = Shown();
  Scroll(surface, 192, 0);  // tile (2, 1) now lies in the buffer's column left of the view
  uint32_t colour = 0x00FF00;
  host_.setEventHandler<REALobject, int32_t, int32_t>(
      surface.get(), "PaintTile", [&](REALobject, REALobject g, int32_t column, int32_t row) {
        raised_.push_back({column, row});
        host_.fillGraphics(g, 0, 0, 64, 64, colour);
      });
  raised_.clear();
  host_.clearWindowCopies(surface.get());
  host_.callMethod<void>(surface.get(), "PaintTile", 2, 1);
  Frame(surface);
  EXPECT_EQ(raised_, (Tiles{{2, 1}}));
  EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
  // Brought into view without painting: what the buffer held shows.
  Scroll(surface, -64, 0);
  EXPECT_EQ(raised_.size(), 1u);
  EXPECT_EQ(host_.windowPixel(surface.get(), 0, 64), colour);
  EXPECT_EQ(host_.windowPixel(surface.get(), 63, 127), colour);
  EXPECT_EQ(host_.windowPixel(surface.get(), 0, 128), WorldAt(128, 128));
  CloseSurface(surface);
}

TEST_F(FlipbookTiles, PaintTileOfFarOrImpossibleTilesLeavesTheViewAlone) {
  const struct {
    int32_t column, row;
    bool raised;
  } cases[] = {
      // 65,600 pixels away: its place would wrap into the buffer's 16-bit coordinates.
      {1025, 0, true},
      {0, -1023, true},
      {-1000000, 3, true},
      // Outside the 32-bit world.
      {33554432, 0, false},
      {-2147483647 - 1, 1, false},
      {2, 2147483647, false},
  };
  ObjectRef surface = Shown();
  // A sprite over the whole view, so that its close restores the view from the tile buffer.
  ObjectRef cover = NewSprite(surface, Picture(300, 200, kBlue), 0, 0);
  Frame(surface);
  host_.setEventHandler<REALobject, int32_t, int32_t>(
      surface.get(), "PaintTile", [&](REALobject, REALobject g, int32_t column, int32_t row) {
        raised_.push_back({column, row});
        host_.fillGraphics(g, 0, 0, 64, 64, kRed);
      });
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "PaintTile (" << c.column << ", " << c.row << ")");
    host_.clearWindowCopies(surface.get());
    host_.callMethod<void>(surface.get(), "PaintTile", c.column, c.row);
    Frame(surface);
    const Tiles expected = c.raised ? Tiles{{c.column, c.row}} : Tiles();
    EXPECT_EQ(raised_, expected);
    EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
    raised_.clear();
  }
  // Nor did any of them reach the tile buffer.
  host_.callMethod<void>(cover.get(), "Close");
  Frame(surface);
  EXPECT_EQ(BackgroundDiffers(surface), "");
  CloseSurface(surface);
}

TEST_F(FlipbookTiles, PaintTileBeforeTheBuffersDoesNothing) {
  ObjectRef surface = NewSurface();
  PaintSquares(surface);
  host_.callMethod<void>(surface.get(), "PaintTile", 0, 0);
  EXPECT_TRUE(raised_.empty());
  EXPECT_EQ(Surface(surface)->TileBuffer, nullptr);
  CloseSurface(surface);
}

TEST_F(FlipbookTiles, ABackdropOfNilLeavesOnlyWhatPaintTilePaints) {
  ObjectRef surface = Shown();
  host_.setProperty(surface.get(), "Backdrop", ObjectRef());
  EXPECT_EQ(Surface(surface)->BackdropImage, nullptr);
  EXPECT_EQ(raised_.size(), 56u);  // the rebuild painted every tile again
  Frame(surface);
  const SurfaceRecord* s = Surface(surface);
  const int64_t sx = s->ScrollX, sy = s->ScrollY;
  EXPECT_EQ(Differs(surface,
                    [&](int32_t u, int32_t v) {
                      const uint32_t p = WorldAt(sx + u, sy + v);
                      return p == BackdropAt(sx + u, sy + v) ? 0u : p;  // a blank bitmap is black
                    }),
            "");
  CloseSurface(surface);
}

// A PaintTile event that closes the control, calls back into it or changes its backdrop, raised
// from each operation that paints tiles. ASan watches for freed buffers.
TEST_F(FlipbookTiles, PaintTileEventsThatCloseOrCallBack) {
  enum class Does { Close, ScrollAndPaintTile, SetBackdropOnce, SetBackdropEveryTime };
  enum class From { Rebuild, ScrollColumn, ScrollHuge, PaintTileMethod };
  for (Does does :
       {Does::Close, Does::ScrollAndPaintTile, Does::SetBackdropOnce, Does::SetBackdropEveryTime}) {
    for (From from : {From::Rebuild, From::ScrollColumn, From::ScrollHuge, From::PaintTileMethod}) {
      SCOPED_TRACE(::testing::Message()
                   << "does " << static_cast<int>(does) << " from " << static_cast<int>(from));
      ObjectRef surface = from == From::Rebuild ? NewSurface() : Shown();
      if (from == From::Rebuild) {
        host_.setControlBounds(surface.get(), 0, 0, 300, 200);
        host_.setProperty<int32_t>(surface.get(), "Depth", 32);
        host_.setProperty(surface.get(), "Backdrop", Backdrop());
      }
      ObjectRef sprite = NewSprite(surface, Picture(16, 16, kRed), 40, 40);
      ObjectRef other = host_.newPicture(64, 64, 32);
      host_.fillPicture(other.get(), 0, 0, 64, 64, 0x102030);
      int calls = 0;
      bool closed = false;
      PaintSquares(surface, [&](REALobject control, int32_t, int32_t) {
        ++calls;
        switch (does) {
          case Does::Close:
            if (!closed) host_.closeControl(control);
            closed = true;
            break;
          case Does::ScrollAndPaintTile:
            host_.callMethod<void>(control, "Scroll", 5, 7);
            host_.callMethod<void>(control, "PaintTile", 0, 0);
            break;
          case Does::SetBackdropOnce:
            if (calls == 1) host_.setProperty(control, "Backdrop", other);
            break;
          case Does::SetBackdropEveryTime:
            host_.setProperty(control, "Backdrop", other);
            break;
        }
      });
      raised_.clear();
      int32_t scrollX = Surface(surface)->ScrollX;
      switch (from) {
        case From::Rebuild:
          host_.redrawControl(surface.get());
          break;
        case From::ScrollColumn:
          Scroll(surface, 70, 0);
          scrollX += 70;
          break;
        case From::ScrollHuge:
          Scroll(surface, 1000000, 0);
          scrollX += 1000000;
          break;
        case From::PaintTileMethod:
          host_.callMethod<void>(surface.get(), "PaintTile", 1, 1);
          break;
      }
      const SurfaceRecord* s = Surface(surface);
      if (does == Does::Close) {
        // Painting stops at the close; nothing is left to draw with.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(s->TileBuffer, nullptr);
        EXPECT_EQ(s->FrameBuffer, nullptr);
        EXPECT_EQ(Sprite(sprite)->Surface, nullptr);
        host_.clearEventHandler(surface.get(), "PaintTile");
        continue;
      }
      // Scroll and PaintTile from inside the event are not carried out.
      EXPECT_EQ(s->ScrollX, scrollX);
      if (does == Does::ScrollAndPaintTile) {
        EXPECT_EQ(raised_.size(), static_cast<size_t>(calls));
      }
      // A backdrop set inside the event is painted by one rebuild after the painting.
      if (does == Does::SetBackdropOnce) {
        EXPECT_NE(s->BackdropImage, nullptr);
        Frame(surface);
        const int64_t sx = s->ScrollX, sy = s->ScrollY;
        EXPECT_EQ(Differs(surface,
                          [&](int32_t u, int32_t v) {
                            if (u + sx >= 40 && u + sx < 56 && v + sy >= 40 && v + sy < 56)
                              return kRed;
                            const uint32_t p = WorldAt(sx + u, sy + v);
                            return p == BackdropAt(sx + u, sy + v) ? 0x102030u : p;
                          }),
                  "");
      }
      // Setting it every time costs one rebuild more, not an endless one.
      if (does == Does::SetBackdropEveryTime) {
        EXPECT_LE(calls, 2 * 56 + 56);
      }
      Frame(surface);
      CloseSurface(surface);
    }
  }
}

// A PaintTile event that closes the control and drops the program's last reference to it, from
// every call of the host that paints tiles: the call goes on working on the record, which must
// outlive it (ASan watches), and neither a frame nor Run's loop follows on the closed control.
TEST_F(FlipbookTiles, AnEventThatLetsGoOfTheClosedControlLeavesNoFreedRecordBehind) {
  struct Case {
    const char* name;
    bool resized;  // the call finds the control at a new size and rebuilds
    std::function<void(REALobject)> call;
  };
  const Case cases[] = {
      {"Scroll", false, [this](REALobject c) { host_.callMethod<void>(c, "Scroll", -70, 0); }},
      {"PaintTile", false, [this](REALobject c) { host_.callMethod<void>(c, "PaintTile", 1, 1); }},
      {"redraw", true, [this](REALobject c) { host_.redrawControl(c); }},
      {"Update", true, [this](REALobject c) { host_.callMethod<void>(c, "Update"); }},
      {"Run", true, [this](REALobject c) { host_.callMethod<void>(c, "Run"); }},
      {"Backdrop", false, [this](REALobject c) { host_.setProperty(c, "Backdrop", Backdrop()); }},
      {"Depth", false, [this](REALobject c) { host_.setProperty<int32_t>(c, "Depth", 16); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRef surface = Shown();
    ObjectRef sprite = NewSprite(surface, Picture(16, 16, kRed), 40, 40);
    if (c.resized) host_.setControlBounds(surface.get(), 0, 0, 250, 150);
    int frames = 0;
    host_.setEventHandler<>(surface.get(), "NextFrame", [&](REALobject control) {
      ++frames;
      host_.callMethod<void>(control, "Stop");  // should the close go unnoticed
    });
    PaintSquares(surface, [&](REALobject control, int32_t, int32_t) {
      if (!surface) return;
      host_.closeControl(control);
      surface = nullptr;  // the last reference the program held
    });
    REALobject control = surface.get();
    c.call(control);
    EXPECT_FALSE(host_.isLiveObject(control));
    EXPECT_EQ(raised_.size(), 1u);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Sprite(sprite)->Surface, nullptr);
  }
}

class FlipbookTilesInTheIDE : public FlipbookTest {
 protected:
  static hostsim::Settings IDE() {
    hostsim::Settings s;
    s.compiledApplication = false;
    return s;
  }
  FlipbookTilesInTheIDE() : FlipbookTest(IDE()) {}
};

// The designer makes no buffers, so there is nothing to scroll or paint.
TEST_F(FlipbookTilesInTheIDE, ScrollAndPaintTileDoNothing) {
  ObjectRef surface = NewSurface();
  int raised = 0;
  host_.setEventHandler<REALobject, int32_t, int32_t>(
      surface.get(), "PaintTile", [&](REALobject, REALobject, int32_t, int32_t) { ++raised; });
  host_.callMethod<void>(surface.get(), "Scroll", 100, -50);
  host_.callMethod<void>(surface.get(), "PaintTile", 0, 0);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(host_.getProperty<int32_t>(surface.get(), "ScrollX"), 0);
  EXPECT_EQ(Surface(surface)->TileBuffer, nullptr);
  EXPECT_TRUE(host_.windowCopies(surface.get()).empty());
  host_.clearEventHandler(surface.get(), "PaintTile");
  CloseSurface(surface);
}

}  // namespace
}  // namespace flipbook_test

namespace flipbook_test {
namespace {

// A PaintTile event of one surface that repaints a tile of another, at another depth: the outer
// tile is still being drawn through the shared tile picture, and must end up as its event drew
// it.
TEST_F(FlipbookTiles, ATileRepaintedFromAnotherSurfacesEventLeavesThatTileAlone) {
  ObjectRef outer = Shown();
  ObjectRef inner = NewSurface();
  host_.setControlBounds(inner.get(), 0, 0, 128, 128);
  host_.setProperty<int32_t>(inner.get(), "Depth", 16);
  host_.setEventHandler<REALobject, int32_t, int32_t>(
      inner.get(), "PaintTile", [this](REALobject, REALobject g, int32_t, int32_t) {
        host_.fillGraphics(g, 0, 0, 64, 64, kBlue);
      });
  host_.redrawControl(inner.get());

  host_.setEventHandler<REALobject, int32_t, int32_t>(
      outer.get(), "PaintTile", [&](REALobject, REALobject g, int32_t column, int32_t row) {
        host_.callMethod<void>(inner.get(), "PaintTile", 0, 0);
        host_.fillGraphics(g, 8, 8, 16, 16, SquareColour(column, row));
      });
  host_.callMethod<void>(outer.get(), "PaintTile", 1, 1);
  Frame(outer);
  EXPECT_EQ(BackgroundDiffers(outer), "");
  Frame(inner);
  EXPECT_EQ(host_.windowPixel(inner.get(), 10, 10), kBlue);
  CloseSurface(inner);
  CloseSurface(outer);
}

// A tile of another surface that fails while one surface's PaintTile event repaints it: that
// surface makes everything anew at its next frame, and the surface whose event it was does not.
TEST_F(FlipbookTiles, AFailureInAnotherSurfacesTileIsThatSurfacesOwn) {
  ObjectRef outer = Shown();
  ObjectRef inner = Shown(128, 128);
  bool repainted = false;
  PaintSquares(outer, [&](REALobject, int32_t, int32_t) {
    if (repainted) return;
    repainted = true;
    // The shared tile picture is lent to this event: the inner tile asks for one of its own.
    host_.failService("newPicture", 1);
    host_.callMethod<void>(inner.get(), "PaintTile", 0, 0);
  });
  host_.callMethod<void>(outer.get(), "PaintTile", 1, 1);
  ASSERT_EQ(host_.serviceFailuresGiven(), 1);
  raised_.clear();
  Frame(outer);
  EXPECT_EQ(raised_.size(), 0u);  // no repair of its own
  EXPECT_EQ(BackgroundDiffers(outer), "");
  raised_.clear();
  Frame(inner);
  EXPECT_EQ(raised_.size(), 5u * 5u);  // its buffers made anew: 4 x 4 tiles and the far edges
  EXPECT_EQ(BackgroundDiffers(inner), "");
  CloseSurface(inner);
  CloseSurface(outer);
}

}  // namespace
}  // namespace flipbook_test
