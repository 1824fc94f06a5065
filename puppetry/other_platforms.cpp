// The methods named for the other two platforms. They are registered so that one program runs
// everywhere; on Windows they answer false, 0 or nil and touch nothing, byref arguments included.
// The composite ones go through their parts as on those platforms, and so stop at the first
// false.
#include "remote_control.h"

namespace puppetry {
namespace {

// Mac virtual-key codes of the modifier keys.
constexpr int32_t kMacShiftKey = 56;
// The modifier methods pass these codes on to MacPressKey, which ignores its arguments here, so
// their values do not affect any answer.
constexpr int32_t kMacCommandKey = 55;
constexpr int32_t kMacControlKey = 59;
constexpr int32_t kMacOptionKey = 58;

}  // namespace

// Zero is also what WinForegroundProcessID answers when no window is in front, so callers can
// treat both alike.
int32_t MacForegroundProcessID() {
  return 0;
}

int32_t MacCurrentProcessID() {
  return 0;
}

// A count of zero means that a loop over the process indexes has nothing to visit.
int32_t MacProcessCount() {
  return 0;
}

REALstring MacCurrentProcessName() {
  return nullptr;
}

// The index is not looked at, so negative or huge values get nil as well.
REALstring MacProcessName(int32_t) {
  return nullptr;
}

Boolean LinuxPressShiftKey(Boolean) {
  return Answer(false);
}

Boolean LinuxPressControlKey(Boolean) {
  return Answer(false);
}

Boolean LinuxPressOptionKey(Boolean) {
  return Answer(false);
}

Boolean LinuxMoveMouse(int32_t, int32_t) {
  return Answer(false);
}

int32_t LinuxMousePositionX() {
  return 0;
}

int32_t LinuxMousePositionY() {
  return 0;
}

// The two pointers are never dereferenced, so the caller's slots keep their old contents.
// WinVirtualKeyForASCII differs: it zeroes its slots before it can fail.
Boolean LinuxConvertCase(int32_t, int32_t*, int32_t*) {
  return Answer(false);
}

REALstring LinuxKeySymbolToKeyName(int32_t) {
  return nullptr;
}

int32_t LinuxKeySymbolToKeyCode(int32_t) {
  return 0;
}

int32_t LinuxKeyCodeToKeySymbol(int32_t, int32_t) {
  return 0;
}

int32_t LinuxKeyNameToKeySymbol(REALstring) {
  return 0;
}

// Lets a program tell a real answer from an inert one: a mouse position of 0, for instance, could
// otherwise be a genuine coordinate.
Boolean LinuxSupported() {
  return Answer(false);
}

Boolean LinuxPressKey(int32_t, Boolean) {
  return Answer(false);
}

// With key code 38, the press answers 0, IsTrue(0) is false, and the method returns 0 without
// attempting the release.
Boolean LinuxPressAndReleaseKey(int32_t keyCode) {
  if (!IsTrue(LinuxPressKey(keyCode, 1))) return Answer(false);
  return LinuxPressKey(keyCode, 0);
}

Boolean LinuxMouseClick(int32_t, Boolean) {
  return Answer(false);
}

REALstring MacKeyboardName() {
  return nullptr;
}

REALstring MacKeyboardLocalizedName() {
  return nullptr;
}

Boolean MacMoveMouse(double, double) {
  return Answer(false);
}

Boolean MacMouseClickOneButton(double, double, Boolean, Boolean) {
  return Answer(false);
}

Boolean MacMouseClickTwoButtons(double, double, Boolean, Boolean, Boolean) {
  return Answer(false);
}

Boolean MacMouseClickThreeButtons(double, double, Boolean, Boolean, Boolean, Boolean) {
  return Answer(false);
}

Boolean MacMouseWheel(int32_t) {
  return Answer(false);
}

Boolean MacMouseWheelTwoAxes(int32_t, int32_t) {
  return Answer(false);
}

Boolean MacPressKey(int32_t, int32_t, Boolean) {
  return Answer(false);
}

// The release is tried only after a successful press, and its answer would then be the result.
Boolean MacPressAndReleaseKey(int32_t keyChar, int32_t virtualKey) {
  if (!IsTrue(MacPressKey(keyChar, virtualKey, 1))) return Answer(false);
  return MacPressKey(keyChar, virtualKey, 0);
}

// The modifier methods pass 0 as the character and identify the key by its virtual code alone;
// keyDown goes through unchanged.
Boolean MacPressShiftKey(Boolean keyDown) {
  return MacPressKey(0, kMacShiftKey, keyDown);
}

Boolean MacPressCommandKey(Boolean keyDown) {
  return MacPressKey(0, kMacCommandKey, keyDown);
}

Boolean MacPressControlKey(Boolean keyDown) {
  return MacPressKey(0, kMacControlKey, keyDown);
}

Boolean MacPressOptionKey(Boolean keyDown) {
  return MacPressKey(0, kMacOptionKey, keyDown);
}

int32_t MacMousePositionX() {
  return 0;
}

int32_t MacMousePositionY() {
  return 0;
}

REALstring MacDisplayNameForKeyCode(int32_t) {
  return nullptr;
}

REALstring MacDescriptionForKeyCode(int32_t) {
  return nullptr;
}

REALstring MacTextForKeyCode(int32_t, int32_t, int32_t) {
  return nullptr;
}

// Stays false even after an assignment, because the setter stores nothing.
Boolean MacProcessVisible(int32_t) {
  return Answer(false);
}

// Assignments are taken and forgotten.
void SetMacProcessVisible(int32_t, Boolean) {}

REALstring MacFrontProcessName() {
  return nullptr;
}

// The string passed in is neither read nor kept, and its reference count is left alone.
void SetMacFrontProcessName(REALstring) {}

}  // namespace puppetry
