// Without the test environment: the module and the functions it calls as the system gives them
// (on the win32 build the real ones under Wine, headless; natively the stand-in, which must answer
// alike).
#include <set>

#include "puppetry_fixture.h"
#include "win32_api.h"

namespace puppetry_test {
namespace {

// Like PuppetryTest but without a testenv::Environment, so input sent here moves the real keyboard
// state of the session. Nothing resets that state between tests: whatever a test presses it must
// also release.
class AgainstTheSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no method is called on a module
    // that did not load.
    ASSERT_TRUE(host_.load(hostsim::Host::PluginPath("puppetry"))) << host_.problemReport();
  }
  void TearDown() override { ExpectCleanHost(host_); }

  template <class R, class... A>
  R Call(std::string_view method, A&&... args) {
    return module_.call<R>(method, std::forward<A>(args)...);
  }

  hostsim::Host host_;
  // Declared after host_ because it is built from a reference to it.
  Module module_{host_};
};

// Keys that type no character. F13 is pressed through the module and F15 by direct SendInput
// calls, so neither group disturbs the other's toggle bit.
constexpr int kF13 = 0x7C, kF15 = 0x7E;

// What Win32 answers is read first and the module is then compared with it, so a failure tells
// whether the session or the module differs from what is expected.
TEST_F(AgainstTheSystem, QueriesAnswerForTheDesktop) {
  // A session without windows has the desktop window in front: another process's, untitled.
  HWND front = GetForegroundWindow();
  EXPECT_EQ(front, GetDesktopWindow());
  DWORD owner = 0;
  // The return value is the window's thread, with 0 meaning failure; the process id arrives
  // through the pointer.
  EXPECT_NE(GetWindowThreadProcessId(front, &owner), 0u);
  EXPECT_NE(owner, 0u);
  EXPECT_EQ(Call<int32_t>("WinForegroundProcessID"), static_cast<int32_t>(owner));
  EXPECT_TRUE(Call<StringRef>("WinFrontWindowTitle").isNil());
  EXPECT_EQ(Call<int32_t>("WinCurrentProcessID"), static_cast<int32_t>(GetCurrentProcessId()));
  EXPECT_EQ(TextOf(Call<StringRef>("WinKeyboardName")), "00000409");
}

// Each step presses, checks the key through WinKeyIsDown, releases and checks again. A key left
// down would carry over into later steps and into the tests of the bare SendInput.
TEST_F(AgainstTheSystem, InputReachesTheKeyboardState) {
  EXPECT_TRUE(Call<bool>("WinPressKey", kF13, 0, true));
  EXPECT_TRUE(Call<bool>("WinKeyIsDown", kF13));
  EXPECT_TRUE(Call<bool>("WinPressKey", kF13, 0, false));
  EXPECT_FALSE(Call<bool>("WinKeyIsDown", kF13));

  EXPECT_TRUE(Call<bool>("PressShiftKey", true));
  // One press of the generic Shift must show under both codes, the generic and the left-hand one.
  EXPECT_TRUE(Call<bool>("WinKeyIsDown", VK_SHIFT));
  EXPECT_TRUE(Call<bool>("WinKeyIsDown", VK_LSHIFT));
  EXPECT_TRUE(Call<bool>("PressShiftKey", false));
  EXPECT_FALSE(Call<bool>("WinKeyIsDown", VK_SHIFT));

  // The third argument, false, picks the left button, and the last tells press from release.
  EXPECT_TRUE(Call<bool>("WinMouseClick", 0, 0, false, true));
  EXPECT_TRUE(Call<bool>("WinKeyIsDown", VK_LBUTTON));
  EXPECT_TRUE(Call<bool>("WinMouseClick", 0, 0, false, false));
  EXPECT_FALSE(Call<bool>("WinKeyIsDown", VK_LBUTTON));

  // 0x1E is the scan code of the A key, which is why 'A' is the key looked at next.
  EXPECT_TRUE(Call<bool>("WinPressKey", 0x1E));  // a scan code alone moves no key
  EXPECT_FALSE(Call<bool>("WinKeyIsDown", int32_t{'A'}));
  // Without the last argument the call leaves the key up, unlike the three-argument call with true
  // at the top of the test.
  EXPECT_TRUE(Call<bool>("WinPressKey", kF13, 0));
  EXPECT_FALSE(Call<bool>("WinKeyIsDown", kF13));
  EXPECT_TRUE(Call<bool>("WinMoveMouse", 0, 0));
  EXPECT_TRUE(Call<bool>("MouseClick", 0, 0, false));
}

// The system's SendInput and the keyboard state it drives, as the stand-in must reproduce them.
INPUT KeyInput(WORD virtualKey, DWORD flags, WORD scanCode = 0) {
  // Zeroing the whole structure leaves the time at 0, for which the system supplies its own time
  // stamp.
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = scanCode;
  input.ki.dwFlags = flags;
  return input;
}

// The offsets stay 0 and the callers pass only button flags, so these events do not move the
// pointer.
INPUT MouseInput(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

// Reports only the keys in its list. A new case that moves another key must add it there, or the
// change goes unseen.
std::set<int> KeysDown() {
  static const int kWatched[] = {VK_SHIFT,    VK_LSHIFT,  VK_RSHIFT, VK_CONTROL, VK_LCONTROL,
                                 VK_RCONTROL, VK_MENU,    VK_LMENU,  VK_RMENU,   VK_LBUTTON,
                                 VK_RBUTTON,  VK_MBUTTON, 'A',       kF15};
  std::set<int> down;
  for (int key : kWatched)
    if (GetKeyState(key) & 0x80) down.insert(key);
  // An empty set means that every watched key is up, the state each case must start from and
  // return to.
  return down;
}

// The cases share one keyboard state and run in order, so the last step of each must release all
// it pressed.
TEST(SystemInput, EventsMoveTheKeysTheSystemSays) {
  struct Step {
    INPUT input;
    std::set<int> downAfter;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const DWORD up = KEYEVENTF_KEYUP, extended = KEYEVENTF_EXTENDEDKEY;
  // In the two-handed Shift case VK_SHIFT follows either side: left down gives generic and left,
  // right down adds right, left up leaves generic and right, and only the last release clears it.
  // A mouse event may carry two buttons at once, even one going up while another goes down.
  const Case cases[] = {
      {"generic Shift is the left one",
       {{KeyInput(VK_SHIFT, 0), {VK_SHIFT, VK_LSHIFT}}, {KeyInput(VK_SHIFT, up), {}}}},
      {"right Ctrl without the extended mark is the left one",
       {{KeyInput(VK_RCONTROL, 0), {VK_CONTROL, VK_LCONTROL}}, {KeyInput(VK_RCONTROL, up), {}}}},
      {"extended Ctrl is the right one",
       {{KeyInput(VK_CONTROL, extended), {VK_CONTROL, VK_RCONTROL}},
        {KeyInput(VK_CONTROL, up | extended), {}}}},
      {"right Alt without the mark is the left one",
       {{KeyInput(VK_RMENU, 0), {VK_MENU, VK_LMENU}}, {KeyInput(VK_RMENU, up), {}}}},
      {"generic Shift stays down while either hand's is",
       {{KeyInput(VK_LSHIFT, 0), {VK_SHIFT, VK_LSHIFT}},
        {KeyInput(VK_RSHIFT, extended), {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}},
        {KeyInput(VK_LSHIFT, up), {VK_SHIFT, VK_RSHIFT}},
        {KeyInput(VK_RSHIFT, up | extended), {}}}},
      {"mouse buttons",
       {{MouseInput(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN), {VK_LBUTTON, VK_RBUTTON}},
        {MouseInput(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MIDDLEDOWN), {VK_RBUTTON, VK_MBUTTON}},
        {MouseInput(MOUSEEVENTF_RIGHTUP | MOUSEEVENTF_MIDDLEUP), {}}}},
      {"a scan code alone",
       {{KeyInput(0, KEYEVENTF_SCANCODE, 0x1E), {}},
        {KeyInput(0, KEYEVENTF_SCANCODE | up, 0x1E), {}}}},
      {"a key code's low byte", {{KeyInput(0x141, 0), {'A'}}, {KeyInput('A', up), {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fatal, because a key left over from an earlier case would make every later comparison
    // misleading.
    ASSERT_EQ(KeysDown(), std::set<int>{});
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Copied because SendInput takes a pointer to non-const and the table is const.
      INPUT input = c.steps[i].input;
      EXPECT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u) << "step " << i;
      EXPECT_EQ(KeysDown(), c.steps[i].downAfter) << "step " << i;
    }
  }
}

// The starting toggle bit is read, not assumed, since an earlier press may have left it set.
// Starting from 0, the states run 0xFF81 on the press, 0xFF81 while held, 0x0001 on release and
// 0x0001 after a second release.
TEST(SystemInput, PressesFlipTheToggleBit) {
  const SHORT toggled = GetKeyState(kF15) & 1;
  INPUT down = KeyInput(kF15, 0), up = KeyInput(kF15, KEYEVENTF_KEYUP);
  ASSERT_EQ(SendInput(1, &down, sizeof(INPUT)), 1u);
  // GetKeyState returns a signed 16-bit value. Without the cast 0xFF81 would be the int 65409 and
  // never equal the -127 that comes back.
  EXPECT_EQ(GetKeyState(kF15), static_cast<SHORT>(0xFF80 | (toggled ^ 1)));
  ASSERT_EQ(SendInput(1, &down, sizeof(INPUT)), 1u);  // held: no second flip
  EXPECT_EQ(GetKeyState(kF15), static_cast<SHORT>(0xFF80 | (toggled ^ 1)));
  ASSERT_EQ(SendInput(1, &up, sizeof(INPUT)), 1u);
  EXPECT_EQ(GetKeyState(kF15), static_cast<SHORT>(toggled ^ 1));
  ASSERT_EQ(SendInput(1, &up, sizeof(INPUT)), 1u);
  EXPECT_EQ(GetKeyState(kF15), static_cast<SHORT>(toggled ^ 1));
}

// The size must equal sizeof(INPUT) exactly: one byte less, one more or room for two are all
// refused. Both events are key releases, so even an accepted call leaves no key down.
TEST(SystemInput, RefusesCallsItCannotRead) {
  INPUT inputs[2] = {KeyInput(kF15, KEYEVENTF_KEYUP), KeyInput(kF15, KEYEVENTF_KEYUP)};
  for (int size : {0, 24, static_cast<int>(sizeof(INPUT)) - 1, static_cast<int>(sizeof(INPUT)) + 1,
                   static_cast<int>(2 * sizeof(INPUT))}) {
    SCOPED_TRACE(size);
    // Cleared before each call, so the code read afterwards comes from that call and not from an
    // earlier one.
    SetLastError(0);
    EXPECT_EQ(SendInput(1, inputs, size), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }
  SetLastError(0);
  // A count of 0 is an error too, even with a correct size.
  EXPECT_EQ(SendInput(0, inputs, sizeof(INPUT)), 0u);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // The same array is accepted once count and size are right, so the refusals above were not due
  // to its contents.
  EXPECT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
}

// The start values show what a failed call writes: the process id stays 0xDEAD, while the text
// buffer gets a null in its first place unless its size is given as 0.
TEST(SystemWindows, AnswerAsWin32DoesForNoWindowAndUnknownOnes) {
  const HWND unknown = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345678));
  for (HWND window : {HWND{nullptr}, unknown}) {
    SCOPED_TRACE(window == nullptr ? "no window" : "unknown window");
    DWORD processId = 0xDEAD;
    SetLastError(0);
    EXPECT_EQ(GetWindowThreadProcessId(window, &processId), 0u);
    EXPECT_EQ(processId, 0xDEADu);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});

    WCHAR text[8] = {'x', 'x', 'x'};
    SetLastError(0);
    EXPECT_EQ(GetWindowTextW(window, text, 8), 0);
    EXPECT_EQ(text[0], 0);
    // The two windows differ only here: asking for the text of a null window sets no error, an
    // unknown one sets the invalid handle error.
    EXPECT_EQ(GetLastError(), window == nullptr ? DWORD{0} : DWORD{ERROR_INVALID_WINDOW_HANDLE});
    text[0] = 'x';
    EXPECT_EQ(GetWindowTextW(window, text, 0), 0);
    EXPECT_EQ(text[0], 'x');
  }
  // The desktop window does exist but has no title, so 0 here means an empty text and not a
  // failure.
  WCHAR text[8] = {'x'};
  EXPECT_EQ(GetWindowTextW(GetDesktopWindow(), text, 8), 0);
  EXPECT_EQ(text[0], 0);
  DWORD processId = 0;
  // The process id pointer may be null when only the thread is wanted.
  EXPECT_NE(GetWindowThreadProcessId(GetDesktopWindow(), nullptr), 0u);
  EXPECT_NE(GetWindowThreadProcessId(GetDesktopWindow(), &processId), 0u);
}

TEST(SystemScreen, IsTheHeadlessScreen) {
  // With an X display the screen is the display's.
  if (!SystemHasDisplay()) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  }
  // KL_NAMELENGTH is 9: eight hex digits and the closing null, which is why the digits end at name
  // + 8 and name[8] must be 0.
  WCHAR name[KL_NAMELENGTH] = {};
  EXPECT_TRUE(GetKeyboardLayoutNameW(name));
  EXPECT_EQ(std::u16string(name, name + 8), u"00000409");
  EXPECT_EQ(name[8], 0);
}

}  // namespace
}  // namespace puppetry_test
