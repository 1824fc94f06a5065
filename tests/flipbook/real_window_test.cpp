// A sprite surface in a real window of the window system, played with real input: a key held
// through SendInput reaches KeyTest in NextFrame, and a click ends Run, as a user's would.
#include <cstdint>

#include "flipbook_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace flipbook_test {
namespace {

#if defined(_WIN32)

constexpr int32_t kLeftArrow = 123, kRightArrow = 124;  // KeyTest's key codes
constexpr int kGiveUpFrame = 600;                       // about ten seconds at FrameSpeed 1

bool Send(INPUT input) {
  return SendInput(1, &input, sizeof input) == 1;
}

bool Key(WORD virtualKey, bool down) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return Send(input);
}

bool LeftButton(bool down) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  return Send(input);
}

// The pointer to a pixel of the screen: floor(dx × W ÷ 65536) is where it lands.
bool PointerTo(POINT p) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((int64_t{p.x} * 65536) / GetSystemMetrics(SM_CXSCREEN) + 1);
  input.mi.dy = static_cast<LONG>((int64_t{p.y} * 65536) / GetSystemMetrics(SM_CYSCREEN) + 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return Send(input);
}

#endif

using RealWindow = FlipbookTest;

TEST_F(RealWindow, AHeldKeyReachesKeyTestAndAClickEndsRun) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the stand-in has no window system; the Windows build runs this under Wine";
#else
  ObjectRef surface = host_.newInstance("SpriteSurface");
  REALobject control = surface.get();
  host_.setControlBounds(control, 0, 0, 192, 128);
  if (!host_.showInRealWindow(control, "Flipbook window test")) {
    GTEST_SKIP() << "no display: Wine makes no windows without one (./run test starts Xvfb)";
  }
  host_.openControl(control);
  host_.setProperty<int32_t>(control, "Depth", 32);
  host_.setProperty<int32_t>(control, "FrameSpeed", 1);
  host_.setProperty<bool>(control, "ClickToStop", true);
  ObjectRef player = NewSprite(surface, Picture(16, 16, 0xD03030), 20, 50);
  const auto window = static_cast<HWND>(host_.realWindow(control));

  // Without a window manager no window has the focus until one is clicked.
  POINT inside = {96, 64};
  ClientToScreen(window, &inside);
  ASSERT_TRUE(PointerTo(inside) && LeftButton(true) && LeftButton(false));
  ASSERT_TRUE(host_.pumpMessagesUntil(
      [&] { return GetForegroundWindow() == window && GetAsyncKeyState(VK_LBUTTON) >= 0; }, 5000))
      << "the click gave the window no focus";
  // A key pressed while the focus is still settling can be read as up once it has (Wine's X11
  // side takes the keyboard state again from the X server, where SendInput pressed nothing).
  host_.pumpMessagesUntil([] { return false; }, 300);

  int frames = 0, rightFrames = 0, leftFrames = 0, clickFrame = 0;
  host_.setEventHandler<>(control, "NextFrame", [&](REALobject self) {
    ++frames;
    if (frames == 1) Key(VK_RIGHT, true);
    const bool right = host_.callMethod<bool>(self, "KeyTest", kRightArrow);
    if (host_.callMethod<bool>(self, "KeyTest", kLeftArrow)) ++leftFrames;
    if (right) {
      ++rightFrames;
      host_.setProperty<int32_t>(player.get(), "X", 20 + 4 * rightFrames);
    }
    if (right && clickFrame == 0) {
      Key(VK_RIGHT, false);
      LeftButton(true);  // held until Run has returned, as a user's click lasts some frames
      clickFrame = frames;
    }
    if (frames == kGiveUpFrame) host_.callMethod<void>(self, "Stop");
  });
  host_.callMethod<void>(control, "Run");
  LeftButton(false);
  Key(VK_RIGHT, false);

  EXPECT_GT(rightFrames, 0) << "KeyTest never saw the right arrow held, in " << frames << " frames";
  EXPECT_EQ(leftFrames, 0) << "KeyTest saw the left arrow, which was never pressed";
  EXPECT_NE(clickFrame, 0);
  EXPECT_LT(frames, kGiveUpFrame) << "Run went on after the click, from frame " << clickFrame;
  EXPECT_EQ(host_.getProperty<int32_t>(player.get(), "X"), 20 + 4 * rightFrames);

  // The window shows what the surface copied into it.
  const hostsim::WindowImage shown = host_.windowImage(control);
  const hostsim::WindowImage sent = host_.windowImageSent(control);
  ASSERT_EQ(shown.pixels.size(), sent.pixels.size());
  EXPECT_TRUE(shown.pixels == sent.pixels);
  EXPECT_EQ(shown.at(20 + 4 * rightFrames + 8, 58), 0xD03030u) << "the player's last place";

  host_.callMethod<void>(player.get(), "Close");
  player = nullptr;
  host_.closeControl(control);
#endif
}

// The window closed by the window system in the middle of Run (as its close box would): the host
// closes the control, and Run ends without another frame.
TEST_F(RealWindow, ClosingTheWindowDuringRunClosesTheControlAndEndsRun) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the stand-in has no window system; the Windows build runs this under Wine";
#else
  ObjectRef surface = host_.newInstance("SpriteSurface");
  REALobject control = surface.get();
  host_.setControlBounds(control, 0, 0, 128, 96);
  if (!host_.showInRealWindow(control, "Flipbook window test"))
    GTEST_SKIP() << "no display: Wine makes no windows without one (./run test starts Xvfb)";
  host_.openControl(control);
  host_.setProperty<bool>(control, "ClickToStop", false);
  ObjectRef sprite = NewSprite(surface, Picture(16, 16, 0x3070E0), 8, 8);
  const auto window = static_cast<HWND>(host_.realWindow(control));
  int frames = 0;
  host_.setEventHandler<>(control, "NextFrame", [&](REALobject) {
    if (++frames == 2) PostMessageW(window, WM_CLOSE, 0, 0);
    if (frames == kGiveUpFrame) host_.callMethod<void>(control, "Stop");
  });
  host_.callMethod<void>(control, "Run");

  EXPECT_EQ(frames, 2) << "Run went on after its window closed";
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(host_.refCount(sprite.get()), 1) << "the close entry gave the sprite up";
  host_.closeControl(control);  // the host's own close comes after, and finds it closed
  sprite = nullptr;
#endif
}

}  // namespace
}  // namespace flipbook_test
