// Which process and window are in front, the keyboard layout and key states, and the
// conversions between characters, virtual-key codes and scan codes.
#include "remote_control.h"
#include "value_helpers.h"
#include "win32_api.h"

namespace puppetry {
namespace {

// A title is read into this many UTF-16 units, its terminator included.
constexpr int kTitleCapacity = 2000;
// Room for a layout name (Win32 writes up to 9 units).
constexpr int kLayoutNameCapacity = 12;

constexpr SHORT kKeyDownBit = 0x80;
constexpr uint16_t kNoKeyTypes = 0xFFFF;

}  // namespace

int32_t WinForegroundProcessID() {
  HWND window = GetForegroundWindow();
  if (window == nullptr) return 0;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return static_cast<int32_t>(processId);
}

int32_t WinCurrentProcessID() {
  return static_cast<int32_t>(GetCurrentProcessId());
}

REALstring WinFrontWindowTitle() {
  WCHAR title[kTitleCapacity] = {};
  const int count = GetWindowTextW(GetForegroundWindow(), title, kTitleCapacity);
  if (count <= 0) return nullptr;
  return hostbinding::StringFromBytes(title, 2 * count, hostbinding::kEncodingUTF16);
}

Boolean WinKeyIsDown(int32_t virtualKey) {
  return Answer((GetKeyState(virtualKey) & kKeyDownBit) != 0);
}

REALstring WinKeyboardName() {
  WCHAR name[kLayoutNameCapacity] = {};
  if (!GetKeyboardLayoutNameW(name)) return nullptr;
  return hostbinding::StringFromUTF16(reinterpret_cast<const uint16_t*>(name));
}

Boolean WinVirtualKeyForASCII(int32_t character, int32_t* virtualKeyCode, int32_t* shiftKey,
                              int32_t* controlKey, int32_t* altKey) {
  *virtualKeyCode = 0;
  *shiftKey = 0;
  *controlKey = 0;
  *altKey = 0;
  const auto typed = static_cast<uint16_t>(VkKeyScanA(static_cast<CHAR>(character & 0xFF)));
  if (typed == kNoKeyTypes) return Answer(false);
  const int shiftState = typed >> 8;
  *virtualKeyCode = typed & 0xFF;
  *shiftKey = shiftState & 1;
  *controlKey = (shiftState >> 1) & 1;
  *altKey = (shiftState >> 2) & 1;
  return Answer(true);
}

int32_t WinVirtualKeyCodeToScanCode(int32_t virtualKeyCode) {
  return static_cast<int32_t>(MapVirtualKeyA(static_cast<UINT>(virtualKeyCode), MAPVK_VK_TO_VSC));
}

int32_t WinScanCodeToVirtualKeyCode(int32_t scanCode) {
  return static_cast<int32_t>(MapVirtualKeyA(static_cast<UINT>(scanCode), MAPVK_VSC_TO_VK));
}

// The top bit marks a dead key; only the character is kept.
int32_t WinVirtualKeyCodeToCharCode(int32_t virtualKeyCode) {
  return static_cast<int32_t>(MapVirtualKeyA(static_cast<UINT>(virtualKeyCode), MAPVK_VK_TO_CHAR) &
                              0xFFFF);
}

}  // namespace puppetry
