// Two surfaces whose events reach into each other. From inside a frame, a collision pass, a tile
// painting and Run's loop of one surface, an event closes, draws, scrolls or repaints the other.
// What is under way on one surface decides nothing for the other: each finishes as it would
// alone and shows its world as composed from scratch, and a surface closed from the other's event
// stops what was under way on it.
#include <functional>
#include <string>

#include "composition_oracle.h"
#include "flipbook_fixture.h"
#include "test_environment.h"
#include "win32_api.h"

namespace flipbook_test {
namespace {

using composition::Model;

enum class Under { NextFrame, Collision, PaintTile, RunMessage };
enum class Act { Nothing, Close, Update, Scroll, PaintTile };

const char* Name(Under u) {
  switch (u) {
    case Under::NextFrame:
      return "NextFrame of Update";
    case Under::Collision:
      return "Collision of Update";
    case Under::PaintTile:
      return "PaintTile of Scroll";
    case Under::RunMessage:
      return "a message of Run's loop";
  }
  return "";
}

const char* Name(Act a) {
  switch (a) {
    case Act::Nothing:
      return "nothing";
    case Act::Close:
      return "close";
    case Act::Update:
      return "Update";
    case Act::Scroll:
      return "Scroll";
    case Act::PaintTile:
      return "PaintTile";
  }
  return "";
}

// What happened on one surface.
struct Seen {
  int frames = 0, collisions = 0, tiles = 0;
};

class FlipbookTwoSurfaces : public FlipbookTest {
 protected:
  // The shared tile picture lives as long as the library: the one reference the ledger keeps.
  void TearDown() override {
    models_.clear();
    backdrop_ = nullptr;
    EXPECT_EQ(host_.problemReport(), "");
    const std::vector<const void*> kept = composition::KeptTilePictures(host_);
    EXPECT_LE(kept.size(), 1u);
    EXPECT_EQ(host_.ledgerReport(kept), "");
  }

  // Surfaces 0 and 1, each 200 x 140 at depth 32 over the oracle's backdrop and bars, with three
  // overlapping sprites in groups 1 to 3. Each event counts itself, then runs its hook once.
  void OpenBoth() {
    if (models_.empty()) {
      models_.push_back(composition::MakeModel(host_, 16, 16, 0xC03020, 0));
      models_.push_back(composition::MakeModel(host_, 24, 12, 0x20C030, 1));
      models_.push_back(composition::MakeModel(host_, 40, 40, 0x3020C0, 1));
      backdrop_ = composition::MakeBackdrop(host_);
    }
    for (int i = 0; i < 2; ++i) {
      seen_[i] = {};
      ObjectRef& s = surfaces_[i];
      s = host_.newInstance("SpriteSurface");
      host_.setControlBounds(s.get(), static_cast<int16_t>(220 * i), 0, 200, 140);
      host_.setEventHandler<REALobject, REALobject>(s.get(), "Collision",
                                                    [this, i](REALobject, REALobject, REALobject) {
                                                      ++seen_[i].collisions;
                                                      Once(onCollision_[i]);
                                                    });
      host_.setEventHandler<>(s.get(), "NextFrame", [this, i](REALobject) {
        ++seen_[i].frames;
        Once(onNextFrame_[i]);
      });
      host_.setEventHandler<REALobject, int32_t, int32_t>(
          s.get(), "PaintTile", [this, i](REALobject, REALobject g, int32_t column, int32_t row) {
            ++seen_[i].tiles;
            const composition::Bar bar = composition::BarOf(column, row);
            host_.fillGraphics(g, bar.x, bar.y, bar.width, bar.height, bar.rgb);
            Once(onPaintTile_[i]);
          });
      host_.openControl(s.get());
      host_.setProperty<int32_t>(s.get(), "Depth", 32);
      host_.setProperty(s.get(), "Backdrop", backdrop_);
      for (int k = 0; k < 3; ++k) {
        ObjectRef sprite = host_.callMethod<ObjectRef>(s.get(), "NewSprite", models_[k].picture,
                                                       10 + 6 * k, 12 + 4 * k);
        host_.setProperty<int32_t>(sprite.get(), "Group", k + 1);
        sprites_[i][k] = sprite;
      }
      host_.redrawControl(s.get());
      host_.callMethod<void>(s.get(), "Update");
      seen_[i] = {};
    }
  }

  void CloseBoth() {
    for (int i = 0; i < 2; ++i) {
      onCollision_[i] = onNextFrame_[i] = onPaintTile_[i] = nullptr;
      for (const char* event : {"Collision", "NextFrame", "PaintTile"})
        host_.clearEventHandler(surfaces_[i].get(), event);
      host_.closeControl(surfaces_[i].get());
      surfaces_[i] = nullptr;
      for (ObjectRef& sprite : sprites_[i]) sprite = nullptr;
    }
  }

  static void Once(std::function<void()>& hook) {
    std::function<void()> run = std::move(hook);
    hook = nullptr;
    if (run) run();
  }

  // Moves a sprite, so that the frame has something to draw, and starts `under` on surface i.
  void Start(Under under, int i) {
    REALobject s = surfaces_[i].get();
    REALobject sprite = sprites_[i][0].get();
    host_.setProperty<int32_t>(sprite, "X", host_.getProperty<int32_t>(sprite, "X") + 3);
    switch (under) {
      case Under::NextFrame:
      case Under::Collision:
        host_.callMethod<void>(s, "Update");
        break;
      case Under::PaintTile:
        host_.callMethod<void>(s, "Scroll", 70, 0);
        break;
      case Under::RunMessage:
        // Back to back: a frame, the first message, a frame, the message that stops it.
        env_.setTickCount(1000);
        host_.callMethod<void>(s, "Run");
        break;
    }
  }
  // Where `under` runs the hook on surface i.
  void HookInto(Under under, int i, std::function<void()> hook) {
    switch (under) {
      case Under::NextFrame:
        onNextFrame_[i] = std::move(hook);
        break;
      case Under::Collision:
        onCollision_[i] = std::move(hook);
        break;
      case Under::PaintTile:
        onPaintTile_[i] = std::move(hook);
        break;
      case Under::RunMessage:
        env_.postWork(std::move(hook));
        env_.postWork([this, i] { host_.callMethod<void>(surfaces_[i].get(), "Stop"); });
        break;
    }
  }

  void Do(Act act, int i) {
    REALobject s = surfaces_[i].get();
    switch (act) {
      case Act::Nothing:
        break;
      case Act::Close:
        host_.closeControl(s);
        break;
      case Act::Update:
        host_.callMethod<void>(s, "Update");
        break;
      case Act::Scroll:
        host_.callMethod<void>(s, "Scroll", 70, 0);
        break;
      case Act::PaintTile:
        host_.callMethod<void>(s, "PaintTile", 1, 1);
        break;
    }
  }

  std::string Compare(int i) { return composition::Compare(host_, surfaces_[i], models_); }

  // The test's own pump: what a loop left in the queue is dispatched here.
  static void PumpAll() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  // Made after the host and gone before it, so no work outlives the objects it refers to.
  testenv::Environment env_;
  std::vector<Model> models_;
  ObjectRef backdrop_;
  ObjectRef surfaces_[2];
  ObjectRef sprites_[2][3];
  Seen seen_[2];
  std::function<void()> onCollision_[2], onNextFrame_[2], onPaintTile_[2];
};

// Surface 0's event acts on surface 1, while surface 1 is idle: surface 0's frame, pass,
// painting or loop goes on as if nothing had happened, and surface 1 shows what was done to it.
TEST_F(FlipbookTwoSurfaces, AnEventOfOneActsOnTheOther) {
  for (Under under : {Under::NextFrame, Under::Collision, Under::PaintTile, Under::RunMessage}) {
    Seen alone;
    for (Act act : {Act::Nothing, Act::Close, Act::Update, Act::Scroll, Act::PaintTile}) {
      SCOPED_TRACE(::testing::Message() << Name(act) << " from " << Name(under));
      OpenBoth();
      const int32_t otherScroll = Surface(surfaces_[1])->ScrollX;
      // The other surface's own painting tries to move this one's tiles: refused only while
      // this one's tiles are being painted.
      const int32_t ownScroll = Surface(surfaces_[0])->ScrollX;
      onPaintTile_[1] = [this] { host_.callMethod<void>(surfaces_[0].get(), "Scroll", 5, 0); };
      HookInto(under, 0, [this, act] { Do(act, 1); });
      Start(under, 0);
      EXPECT_EQ(env_.pendingWork(), 0);

      const Seen& s = seen_[0];
      if (act == Act::Nothing) {
        alone = s;
      } else {
        EXPECT_EQ(s.frames, alone.frames);
        EXPECT_EQ(s.collisions, alone.collisions);
        EXPECT_EQ(s.tiles, alone.tiles);
      }
      const int32_t scrolled = under == Under::PaintTile ? 70 : 0;
      const bool otherPainted = act == Act::Scroll || act == Act::PaintTile;
      const bool nudged = otherPainted && under != Under::PaintTile;
      EXPECT_EQ(Surface(surfaces_[0])->ScrollX, ownScroll + scrolled + (nudged ? 5 : 0));
      if (nudged) host_.callMethod<void>(surfaces_[0].get(), "Update");
      EXPECT_EQ(Compare(0), "");

      const SurfaceRecord* other = Surface(surfaces_[1]);
      if (act == Act::Close) {
        EXPECT_EQ(other->FrameBuffer, nullptr);
        EXPECT_EQ(Sprite(sprites_[1][0])->Surface, nullptr);
      } else {
        EXPECT_EQ(other->ScrollX, otherScroll + (act == Act::Scroll ? 70 : 0));
        EXPECT_EQ(seen_[1].frames, act == Act::Update ? 1 : 0);
        EXPECT_EQ(seen_[1].collisions > 0, act == Act::Update);  // a pass of its own
        EXPECT_EQ(seen_[1].tiles > 0, otherPainted);
        host_.callMethod<void>(surfaces_[1].get(), "Update");
        EXPECT_EQ(Compare(1), "");
      }
      CloseBoth();
    }
    // Enough that a pass or a painting cut short would show.
    EXPECT_GE(alone.collisions, under == Under::Collision ? 2 : 0);
    EXPECT_GE(alone.tiles, under == Under::PaintTile ? 2 : 0);
    EXPECT_EQ(alone.frames, under == Under::RunMessage ? 2 : under == Under::PaintTile ? 0 : 1);
  }
}

// Surface 1's event runs a frame of surface 0, whose NextFrame closes surface 1: what was under
// way on surface 1 stops at its next step, and surface 0's frame is drawn as ever.
TEST_F(FlipbookTwoSurfaces, AnEventOfOneClosesTheOtherUnderItsOwnEvent) {
  for (Under under : {Under::NextFrame, Under::Collision, Under::PaintTile, Under::RunMessage}) {
    SCOPED_TRACE(Name(under));
    OpenBoth();
    onNextFrame_[0] = [this] { host_.closeControl(surfaces_[1].get()); };
    HookInto(under, 1, [this] { host_.callMethod<void>(surfaces_[0].get(), "Update"); });
    Start(under, 1);
    if (under == Under::RunMessage) {
      EXPECT_EQ(env_.pendingWork(), 1);  // the loop ended before its Stop
      PumpAll();
    }
    const Seen& s = seen_[1];
    EXPECT_EQ(s.frames, under == Under::PaintTile ? 0 : 1);
    // Run's frame came whole before the close; the others were cut short by it.
    if (under != Under::RunMessage) {
      EXPECT_EQ(s.collisions, under == Under::Collision ? 1 : 0);
    }
    EXPECT_EQ(s.tiles, under == Under::PaintTile ? 1 : 0);
    EXPECT_EQ(Surface(surfaces_[1])->FrameBuffer, nullptr);
    EXPECT_FALSE(Surface(surfaces_[1])->Running);
    EXPECT_EQ(seen_[0].frames, 1);
    EXPECT_EQ(Compare(0), "");
    CloseBoth();
  }
}

}  // namespace
}  // namespace flipbook_test
