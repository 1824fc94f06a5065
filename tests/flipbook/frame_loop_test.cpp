// The frame loop and the keyboard, with time, keys, the mouse button and the message queue held
// by the test: the pace that FrameSpeed sets, what ends Run, what a frame contains, the key
// snapshot, and controls closed while their loop runs.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flipbook_fixture.h"
#include "test_environment.h"
#include "win32_api.h"

namespace flipbook_test {
namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr uint32_t kBackdropColour = 0x404040;

class FlipbookFrameLoop : public FlipbookTest {
 protected:
  // A 300 x 200 surface at depth 32 with a plain backdrop, its first frame shown. `opening`
  // runs before the control opens (to implement Collision, which must be there at open).
  ObjectRef Shown(const std::function<void(REALobject)>& opening = nullptr) {
    ObjectRef surface = host_.newInstance("SpriteSurface");
    host_.setControlBounds(surface.get(), 0, 0, 300, 200);
    if (opening) opening(surface.get());
    host_.openControl(surface.get());
    host_.setProperty<int32_t>(surface.get(), "Depth", 32);
    host_.setProperty(surface.get(), "Backdrop", Picture(64, 64, kBackdropColour));
    host_.redrawControl(surface.get());
    return surface;
  }
  void OnNextFrame(const ObjectRef& surface, std::function<void(REALobject)> handler) {
    host_.setEventHandler<>(surface.get(), "NextFrame", std::move(handler));
  }
  void Run(REALobject surface) { host_.callMethod<void>(surface, "Run"); }
  void Stop(REALobject surface) { host_.callMethod<void>(surface, "Stop"); }
  bool KeyTest(REALobject surface, int32_t keyCode) {
    return host_.callMethod<bool>(surface, "KeyTest", keyCode);
  }
  bool Running(const ObjectRef& surface) { return Surface(surface)->Running; }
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
};

TEST_F(FlipbookFrameLoop, FrameSpeedSetsTheTimeBetweenFrameStarts) {
  struct Case {
    int32_t frameSpeed;
    uint32_t interval;  // ms
  };
  const Case cases[] = {
      {0, 0},
      {1, 16},
      {2, 33},
      {3, 50},
      {60, 1000},
      {21474, 357900},        // the largest the 32-bit product holds
      {21475, 357916},        // beyond it, the true length
      {INT_MAX, 0xFFFFFFFF},  // the longest the tick count measures
      {-1, 0},
      {INT_MIN, 0},  // negative speeds: back to back
  };
  for (const bool acrossTheWrap : {false, true}) {
    for (const Case& c : cases) {
      // Far from the tick count's wrap to 0, or with the interval ending exactly at it.
      const uint32_t start = acrossTheWrap ? 0u - c.interval : 1000u;
      SCOPED_TRACE(::testing::Message() << "FrameSpeed " << c.frameSpeed << " from " << start);
      ObjectRef surface = Shown();
      host_.setProperty<int32_t>(surface.get(), "FrameSpeed", c.frameSpeed);
      int frames = 0;
      OnNextFrame(surface, [&](REALobject) { ++frames; });
      // One message is pumped per turn, after that turn's frame, if any; the clock stands still
      // between them.
      env_.setTickCount(start);
      int framesJustBefore = -1, framesAtInterval = -1;
      env_.postWork([&] { env_.setTickCount(start + (c.interval == 0 ? 0 : c.interval - 1)); });
      env_.postWork([&] {
        framesJustBefore = frames;
        env_.setTickCount(start + c.interval);
      });
      env_.postWork([&] {
        framesAtInterval = frames;
        Stop(surface.get());
      });
      Run(surface.get());
      // Back to back: a frame on every turn. Otherwise none until the interval has passed.
      EXPECT_EQ(framesJustBefore, c.interval == 0 ? 2 : 1);
      EXPECT_EQ(framesAtInterval, c.interval == 0 ? 3 : 2);
      EXPECT_EQ(env_.pendingWork(), 0);
      host_.clearEventHandler(surface.get(), "NextFrame");
      CloseSurface(surface);
    }
  }
}

TEST_F(FlipbookFrameLoop, ASlowFrameDelaysTheNextOnesAndMissedFramesAreNotMadeUp) {
  ObjectRef surface = Shown();
  host_.setProperty<int32_t>(surface.get(), "FrameSpeed", 3);  // 50 ms
  env_.setTickCount(1000);
  std::vector<uint32_t> starts;
  OnNextFrame(surface, [&](REALobject control) {
    starts.push_back(env_.tickCount());
    if (starts.size() == 1) env_.advanceTickCount(120);  // the first frame takes 120 ms
    if (starts.size() == 3) Stop(control);
  });
  // The second frame starts on the next turn; the third 50 ms after it, not earlier.
  env_.postWork([] {});
  env_.postWork([&] { env_.setTickCount(1000 + 120 + 49); });
  env_.postWork([&] { env_.setTickCount(1000 + 120 + 50); });
  Run(surface.get());
  EXPECT_EQ(starts, (std::vector<uint32_t>{1000, 1120, 1170}));
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

TEST_F(FlipbookFrameLoop, WithTheClockMovingEveryTurnFramesStartWhenDue) {
  ObjectRef surface = Shown();
  host_.setProperty<int32_t>(surface.get(), "FrameSpeed", 3);  // 50 ms
  env_.setTickCount(1000);
  env_.setTickStep(1);  // the loop reads the clock once a turn
  std::vector<uint32_t> starts;
  OnNextFrame(surface, [&](REALobject control) {
    starts.push_back(env_.tickCount() - 1);  // what this turn read
    if (starts.size() == 3) Stop(control);
  });
  Run(surface.get());
  EXPECT_EQ(starts, (std::vector<uint32_t>{1000, 1050, 1100}));
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

TEST_F(FlipbookFrameLoop, StopFromNextFrameFinishesTheFrame) {
  std::string order;
  ObjectRef surface = Shown([&](REALobject control) {
    host_.setEventHandler<REALobject, REALobject>(
        control, "Collision", [&](REALobject, REALobject, REALobject) { order += 'C'; });
  });
  ObjectRef red = NewSprite(surface, Picture(10, 10, kRed), 0, 0);
  ObjectRef blue = NewSprite(surface, Picture(10, 10, kBlue), 100, 100);
  host_.setProperty<int32_t>(red.get(), "Group", 1);
  host_.setProperty<int32_t>(blue.get(), "Group", 2);
  host_.callMethod<void>(surface.get(), "Update");  // both shown where they start
  OnNextFrame(surface, [&](REALobject control) {
    order += 'N';
    Stop(control);
    host_.setProperty<int32_t>(blue.get(), "X", 5);  // now over the red one
    host_.setProperty<int32_t>(blue.get(), "Y", 5);
  });
  env_.setTickCount(1000);
  Run(surface.get());
  EXPECT_EQ(order, "NC");  // the collision pass saw the sprites where NextFrame left them
  EXPECT_EQ(host_.eventCalls(surface.get(), "NextFrame"), 1);
  EXPECT_FALSE(Running(surface));
  // And the frame was drawn.
  EXPECT_EQ(host_.windowPixel(surface.get(), 7, 7), kBlue);
  EXPECT_EQ(host_.windowPixel(surface.get(), 2, 2), kRed);
  EXPECT_EQ(host_.windowPixel(surface.get(), 105, 105), kBackdropColour);
  host_.clearEventHandler(surface.get(), "NextFrame");
  host_.clearEventHandler(surface.get(), "Collision");
  CloseSurface(surface);
}

TEST_F(FlipbookFrameLoop, ALeftClickEndsRunOnlyWhileClickToStopIsSet) {
  struct Case {
    const char* property;  // the two names of one field
    bool value;
    const char* stop;  // the two names of one method
  };
  const Case cases[] = {
      {"ClickToStop", true, "Stop"},
      {"ClickToStop", false, "Stop"},
      {"ClickToClose", false, "Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.property << " " << c.value);
    ObjectRef surface = Shown();
    host_.setProperty<bool>(surface.get(), c.property, c.value);
    env_.setTickCount(1000);
    env_.setLeftButton(false);
    int frames = 0;
    OnNextFrame(surface, [&](REALobject) { ++frames; });
    bool secondTurn = false;
    env_.postWork([&] { env_.setLeftButton(true); });  // anywhere on the screen
    env_.postWork([&] {
      secondTurn = true;
      env_.setLeftButton(false);
      host_.callMethod<void>(surface.get(), c.stop);
    });
    Run(surface.get());
    // With ClickToStop the turn that saw the button down was the last one.
    EXPECT_EQ(secondTurn, !c.value);
    EXPECT_EQ(frames, c.value ? 1 : 2);
    EXPECT_NE(Surface(surface)->FrameBuffer, nullptr);  // Close ends the loop, not the control
    env_.setLeftButton(false);
    PumpAll();
    host_.clearEventHandler(surface.get(), "NextFrame");
    CloseSurface(surface);
  }
}

TEST_F(FlipbookFrameLoop, RunInsideTheLoopReturnsAtOnce) {
  ObjectRef surface = Shown();
  env_.setTickCount(1000);
  int frames = 0, framesAfterInnerRun = -1, framesAfterRunFromMessage = -1;
  OnNextFrame(surface, [&](REALobject control) {
    ++frames;
    if (frames != 1) return;
    Run(control);
    framesAfterInnerRun = frames;
  });
  env_.postWork([&] {
    Run(surface.get());
    framesAfterRunFromMessage = frames;
    Stop(surface.get());
  });
  Run(surface.get());
  EXPECT_EQ(framesAfterInnerRun, 1);
  EXPECT_EQ(framesAfterRunFromMessage, 1);
  EXPECT_EQ(frames, 1);
  EXPECT_FALSE(Running(surface));
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

TEST_F(FlipbookFrameLoop, KeyTestReadsTheKeysThroughTheKeyTable) {
  struct Case {
    int virtualKey;  // the one key down
    std::vector<int32_t> set, clear;
  };
  const Case cases[] = {
      {'A', {0}, {11, 1}},    {'Z', {6}, {0}},
      {'0', {29}, {82}},                          // the main keyboard's digit, not the keypad's
      {0x0D, {36, 76}, {52}},                     // both Enter keys read VK_RETURN
      {0x60, {82}, {29, 50}},                     // keypad 0
      {0x68, {91}, {90}},                         // keypad 8 (there is no key code 90)
      {0x90, {71}, {}},                           // Num Lock is the keypad's clear
      {0xC0, {50}, {82}},                         // the grave accent
      {0x21, {116}, {121}},                       // page up and page down are apart
      {0x22, {121}, {116}},   {0x70, {122}, {}},  // F1
      {0x7E, {113}, {}},                          // F15
      {0xBF, {44}, {}},                           // slash
      {0x12, {58}, {}},                           // Alt is option
      {0x26, {126}, {125}},                       // up, not down
      {0x2D, {114}, {}},                          // Insert is help
  };
  ObjectRef surface = Shown();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "virtual key " << c.virtualKey);
    env_.setKeyDown(c.virtualKey, true);
    for (int32_t code : c.set) EXPECT_TRUE(KeyTest(surface.get(), code)) << code;
    for (int32_t code : c.clear) EXPECT_FALSE(KeyTest(surface.get(), code)) << code;
    env_.setKeyDown(c.virtualKey, false);
    for (int32_t code : c.set) EXPECT_FALSE(KeyTest(surface.get(), code)) << code;
  }
  // With every key down: codes without a row, and codes outside 0-255, stay False.
  for (int key = 1; key < 256; ++key) env_.setKeyDown(key, true);
  EXPECT_TRUE(KeyTest(surface.get(), 0));
  for (int32_t code :
       {10, 52, 54, 55, 60, 61, 62, 63, 64, 127, 255, -1, 256, 4096, INT_MAX, INT_MIN, -256}) {
    EXPECT_FALSE(KeyTest(surface.get(), code)) << code;
  }
  CloseSurface(surface);
}

TEST_F(FlipbookFrameLoop, DuringRunKeyTestAnswersFromTheFramesSnapshot) {
  ObjectRef surface = Shown();
  env_.setTickCount(1000);
  env_.setKeyDown('A', true);
  std::vector<bool> seen;
  int frames = 0;
  OnNextFrame(surface, [&](REALobject control) {
    ++frames;
    seen.push_back(KeyTest(control, 0));
    env_.setKeyDown('A', frames == 2);  // up during the first frame, down during the second
    seen.push_back(KeyTest(control, 0));
    if (frames == 2) Stop(control);
  });
  // Between frames too the snapshot answers: here A is up, but the frame began with it down.
  bool betweenFrames = false;
  env_.postWork([&] { betweenFrames = KeyTest(surface.get(), 0); });
  Run(surface.get());
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(betweenFrames);
  // Outside Run each call looks at the keyboard again.
  EXPECT_TRUE(KeyTest(surface.get(), 0));
  env_.setKeyDown('A', false);
  EXPECT_FALSE(KeyTest(surface.get(), 0));
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

TEST_F(FlipbookFrameLoop, AControlClosedWhileItsLoopRunsEndsTheLoop) {
  enum class Where { Message, NextFrame, Collision, UpdateFromMessage };
  struct Case {
    const char* name;
    Where where;
    bool letGo;  // the program drops its last reference as well
  };
  const Case cases[] = {
      {"message", Where::Message, false},
      {"message, let go", Where::Message, true},
      {"NextFrame", Where::NextFrame, false},
      {"NextFrame, let go", Where::NextFrame, true},
      {"Collision, let go", Where::Collision, true},
      {"Update's NextFrame, let go", Where::UpdateFromMessage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRef surface;
    int collisions = 0;
    auto close = [&] {
      host_.closeControl(surface.get());
      if (c.letGo) surface = nullptr;  // the record goes as soon as the loop lets it
    };
    surface = Shown([&](REALobject control) {
      host_.setEventHandler<REALobject, REALobject>(control, "Collision",
                                                    [&](REALobject, REALobject, REALobject) {
                                                      ++collisions;
                                                      if (c.where == Where::Collision) close();
                                                    });
    });
    ObjectRef picture = Picture(10, 10, kRed);
    ObjectRef a = NewSprite(surface, picture, 0, 0);
    ObjectRef b = NewSprite(surface, picture, 5, 5);
    host_.setProperty<int32_t>(a.get(), "Group", 1);
    host_.setProperty<int32_t>(b.get(), "Group", 2);
    env_.setTickCount(1000);
    int frames = 0;
    bool updating = false;
    OnNextFrame(surface, [&](REALobject control) {
      ++frames;
      if (c.where == Where::NextFrame && frames == 2) close();
      if (c.where == Where::UpdateFromMessage && updating) close();
      host_.setProperty<int32_t>(a.get(), "X", frames);  // something to draw
      if (frames == 50) Stop(control);                   // should the close go unnoticed
    });
    REALobject control = surface.get();
    if (c.where == Where::Message) env_.postWork(close);
    if (c.where == Where::UpdateFromMessage) {
      env_.postWork([&] {
        updating = true;
        host_.callMethod<void>(control, "Update");
      });
    }
    Run(control);
    // No frame after the close, and no second collision event.
    const bool inSecondFrame = c.where == Where::NextFrame || c.where == Where::UpdateFromMessage;
    EXPECT_EQ(frames, inSecondFrame ? 2 : 1);
    EXPECT_EQ(collisions, 1);
    EXPECT_EQ(env_.pendingWork(), 0);
    EXPECT_EQ(Sprite(a)->Surface, nullptr);
    if (!c.letGo) {
      EXPECT_EQ(Surface(surface)->FrameBuffer, nullptr);
      EXPECT_FALSE(Running(surface));
      host_.clearEventHandler(control, "NextFrame");
      host_.clearEventHandler(control, "Collision");
      surface = nullptr;
    } else {
      EXPECT_FALSE(host_.isLiveObject(control));
    }
  }
}

TEST_F(FlipbookFrameLoop, AQuitRequestEndsRunAndStaysQueued) {
  ObjectRef surface = Shown();
  env_.setTickCount(1000);
  host_.setProperty<bool>(surface.get(), "ClickToStop", false);
  int frames = 0;
  OnNextFrame(surface, [&](REALobject control) {
    if (++frames == 50) Stop(control);  // should the quit go unnoticed
  });
  env_.postWork([] { PostQuitMessage(7); });
  Run(surface.get());
  EXPECT_EQ(frames, 2);  // the quit was taken on the second turn
  EXPECT_FALSE(Running(surface));
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT{WM_QUIT});
  EXPECT_EQ(message.wParam, WPARAM{7});
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

TEST_F(FlipbookFrameLoop, TenThousandSpritesComeAndGoInOneLoop) {
  constexpr int kSprites = 10000;
  ObjectRef surface = Shown();
  ObjectRef picture = Picture(4, 4, kRed);
  std::vector<ObjectRef> sprites;
  int frames = 0;
  OnNextFrame(surface, [&](REALobject control) {
    ++frames;
    if (frames == 1) {
      // Half made by the surface, half made by the program and attached.
      for (int i = 0; i < kSprites; ++i) {
        // One in fifty in or about the view, the rest spread far outside it.
        const bool inView = i % 50 == 0;
        const int32_t x = inView ? (i * 7) % 400 - 50 : 1000 + i * 5;
        const int32_t y = inView ? (i * 13) % 300 - 50 : -3000 - i * 3;
        if (i % 2 == 0) {
          sprites.push_back(host_.callMethod<ObjectRef>(control, "NewSprite", picture, x, y));
        } else {
          ObjectRef s = host_.newInstance("Sprite");
          host_.setProperty(s.get(), "Image", picture);
          host_.setProperty<int32_t>(s.get(), "X", x);
          host_.setProperty<int32_t>(s.get(), "Y", y);
          host_.setProperty<int32_t>(s.get(), "Priority", i);
          host_.callMethod<void>(control, "Attach", s);
          sprites.push_back(std::move(s));
        }
      }
    } else if (frames == 2) {
      for (ObjectRef& s : sprites)
        host_.setProperty<int32_t>(s.get(), "X", host_.getProperty<int32_t>(s.get(), "X") + 3);
    } else if (frames == 3) {
      for (ObjectRef& s : sprites) host_.callMethod<void>(s.get(), "Close");
      sprites.clear();
    } else {
      Stop(control);
    }
  });
  env_.setTickCount(1000);
  Run(surface.get());
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(Surface(surface)->Sprites.InUse, 0);
  EXPECT_EQ(Surface(surface)->PictureCache.InUse, 0);
  EXPECT_EQ(host_.refCount(picture.get()), 1);
  // Every sprite gone from the window: only the backdrop is left.
  for (int32_t y = 0; y < 200; y += 7)
    for (int32_t x = 0; x < 300; x += 7)
      ASSERT_EQ(host_.windowPixel(surface.get(), x, y), kBackdropColour);
  host_.clearEventHandler(surface.get(), "NextFrame");
  CloseSurface(surface);
}

// The queue as the loop sees it, on both builds.
TEST_F(FlipbookFrameLoop, AnEmptyQueueLeavesTheMessageAlone) {
  MSG message;
  std::memset(&message, 0xA5, sizeof message);
  const MSG before = message;
  SetLastError(1234);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(std::memcmp(&message, &before, sizeof message), 0);
  EXPECT_EQ(GetLastError(), DWORD{1234});

  int ran = 0;
  env_.postWork([&] { ++ran; });
  EXPECT_EQ(env_.pendingWork(), 1);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, nullptr);
  EXPECT_EQ(ran, 0);  // taking it runs nothing; dispatching does
  DispatchMessageA(&message);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(env_.pendingWork(), 0);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
}  // namespace flipbook_test
