// Keyboard and mouse events, one INPUT record each, handed to SendInput one at a time.
#include <cstring>
#include <limits>

#include "remote_control.h"
#include "win32_api.h"

namespace puppetry {
namespace {

// Win32 on 32-bit x86 takes INPUT records of 28 bytes.
static_assert(sizeof(void*) != 4 || sizeof(INPUT) == 28);

// The system maps a normalised absolute coordinate d back to the pixel floor(d × extent ÷ 65536).
constexpr int64_t kAbsoluteScale = 65536;

INPUT ZeroedInput(DWORD type) {
  INPUT input;
  std::memset(&input, 0, sizeof input);
  input.type = type;
  return input;
}

bool SendKeyboardEvent(WORD virtualKey, WORD scanCode, DWORD flags) {
  INPUT input = ZeroedInput(INPUT_KEYBOARD);
  input.ki.wVk = virtualKey;
  input.ki.wScan = scanCode;
  input.ki.dwFlags = flags;
  return SendInput(1, &input, sizeof(INPUT)) != 0;
}

bool SendMouseEvent(LONG dx, LONG dy, DWORD flags) {
  INPUT input = ZeroedInput(INPUT_MOUSE);
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  return SendInput(1, &input, sizeof(INPUT)) == 1;
}

// The low 16 bits, which is all a key code or scan code field holds.
WORD Low16(int32_t value) {
  return static_cast<WORD>(static_cast<uint32_t>(value) & 0xFFFF);
}

DWORD KeyUpFlag(Boolean keyDown) {
  return IsTrue(keyDown) ? 0 : KEYEVENTF_KEYUP;
}

DWORD ButtonFlag(Boolean down, DWORD downFlag, DWORD upFlag) {
  return IsTrue(down) ? downFlag : upFlag;
}

// The flags every form of WinMouseClick starts from; `moves` says whether it asks for a move.
DWORD ClickFlags(bool moves, Boolean absolutePosition, Boolean button1) {
  DWORD flags = IsTrue(absolutePosition) ? MOUSEEVENTF_ABSOLUTE : 0;
  if (moves) flags |= MOUSEEVENTF_MOVE;
  return flags | ButtonFlag(button1, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
}

// Pixel `position` of an axis `extent` pixels long, in normalised coordinates: position × 65536 ÷
// extent truncated toward zero, then 1 added, which the system's mapping back (and a rounding
// one too) brings to that very pixel on every screen narrower than 32768 pixels. With 65535 in
// place of 65536 the pointer lands one pixel short at many positions of a screen whose size is
// not a power of two. Far outside the screen the answer stays at the end of LONG's range instead
// of wrapping round to the other side.
LONG NormalisedCoordinate(int32_t position, int32_t extent) {
  const int64_t scaled = int64_t{position} * kAbsoluteScale / extent + 1;
  if (scaled > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (scaled < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(scaled);
}

}  // namespace

Boolean WinPressKey(int32_t virtualKey, int32_t scanCode, Boolean keyDown) {
  return Answer(SendKeyboardEvent(Low16(virtualKey), Low16(scanCode), KeyUpFlag(keyDown)));
}

Boolean WinPressAndReleaseKey(int32_t virtualKey, int32_t scanCode) {
  if (!IsTrue(WinPressKey(virtualKey, scanCode, 1))) return Answer(false);
  return WinPressKey(virtualKey, scanCode, 0);
}

Boolean WinPressScanCode(int32_t scanCode, Boolean keyDown) {
  return Answer(SendKeyboardEvent(0, Low16(scanCode), KEYEVENTF_SCANCODE | KeyUpFlag(keyDown)));
}

Boolean WinPressAndReleaseScanCode(int32_t scanCode) {
  if (!IsTrue(WinPressScanCode(scanCode, 1))) return Answer(false);
  return WinPressScanCode(scanCode, 0);
}

Boolean WinPressShiftKey(Boolean keyDown) {
  return WinPressKey(VK_SHIFT, 0, keyDown);
}

Boolean WinPressControlKey(Boolean keyDown) {
  return WinPressKey(VK_CONTROL, 0, keyDown);
}

Boolean WinPressOptionKey(Boolean keyDown) {
  return WinPressKey(VK_MENU, 0, keyDown);
}

Boolean WinMouseClickThreeButtons(int32_t x, int32_t y, Boolean absolutePosition, Boolean button1,
                                  Boolean button2, Boolean button3) {
  const DWORD flags = ClickFlags(x != 0 || y != 0, absolutePosition, button1) |
                      ButtonFlag(button2, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP) |
                      ButtonFlag(button3, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
  return Answer(SendMouseEvent(x, y, flags));
}

Boolean WinMouseClickTwoButtons(int32_t x, int32_t y, Boolean absolutePosition, Boolean button1,
                                Boolean button2) {
  const DWORD flags = ClickFlags(x > 0 || y > 0, absolutePosition, button1) |
                      ButtonFlag(button2, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  return Answer(SendMouseEvent(x, y, flags));
}

Boolean WinMouseClickOneButton(int32_t x, int32_t y, Boolean absolutePosition, Boolean button1) {
  return Answer(SendMouseEvent(x, y, ClickFlags(x > 0 || y > 0, absolutePosition, button1)));
}

Boolean WinMoveMouse(int32_t x, int32_t y) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  // A screen without pixels has no position to move to: nothing is sent.
  if (width <= 0 || height <= 0) return Answer(false);
  return Answer(SendMouseEvent(NormalisedCoordinate(x, width), NormalisedCoordinate(y, height),
                               MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE));
}

Boolean MouseClick(int32_t x, int32_t y, Boolean down) {
  return WinMouseClickOneButton(x, y, 1, down);
}

Boolean MoveMouse(int32_t x, int32_t y) {
  return WinMoveMouse(x, y);
}

Boolean PressShiftKey(Boolean keyDown) {
  return WinPressShiftKey(keyDown);
}

Boolean PressControlKey(Boolean keyDown) {
  return WinPressControlKey(keyDown);
}

Boolean PressOptionKey(Boolean keyDown) {
  return WinPressOptionKey(keyDown);
}

}  // namespace puppetry
