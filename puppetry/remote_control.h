// The functions behind the methods of the RemoteControlZVK module, as the host calls them: the
// declared arguments in order (Integer as int32_t, Boolean as an int32_t whose low byte tells,
// byref as the address of the caller's 32-bit slot) and the declared result (Boolean as 1 or 0,
// String as a new host string or nil).
#pragma once

#include <cstdint>

#include "host_abi.h"

namespace puppetry {

using Boolean = int32_t;

inline bool IsTrue(Boolean value) {
  return (value & 0xFF) != 0;
}
inline Boolean Answer(bool value) {
  return value ? 1 : 0;
}

// Synthesised input (input_events.cpp).
Boolean WinPressKey(int32_t virtualKey, int32_t scanCode, Boolean keyDown);
Boolean WinPressAndReleaseKey(int32_t virtualKey, int32_t scanCode);
Boolean WinPressScanCode(int32_t scanCode, Boolean keyDown);
Boolean WinPressAndReleaseScanCode(int32_t scanCode);
Boolean WinPressShiftKey(Boolean keyDown);
Boolean WinPressControlKey(Boolean keyDown);
Boolean WinPressOptionKey(Boolean keyDown);
Boolean WinMouseClickThreeButtons(int32_t x, int32_t y, Boolean absolutePosition, Boolean button1,
                                  Boolean button2, Boolean button3);
Boolean WinMouseClickTwoButtons(int32_t x, int32_t y, Boolean absolutePosition, Boolean button1,
                                Boolean button2);
Boolean WinMouseClickOneButton(int32_t x, int32_t y, Boolean absolutePosition, Boolean button1);
Boolean WinMoveMouse(int32_t x, int32_t y);
// The unprefixed forms, which are the Windows ones here.
Boolean MouseClick(int32_t x, int32_t y, Boolean down);
Boolean MoveMouse(int32_t x, int32_t y);
Boolean PressShiftKey(Boolean keyDown);
Boolean PressControlKey(Boolean keyDown);
Boolean PressOptionKey(Boolean keyDown);

// Processes, windows and the keyboard (system_queries.cpp).
int32_t WinForegroundProcessID();
int32_t WinCurrentProcessID();
REALstring WinFrontWindowTitle();
Boolean WinKeyIsDown(int32_t virtualKey);
REALstring WinKeyboardName();
Boolean WinVirtualKeyForASCII(int32_t character, int32_t* virtualKeyCode, int32_t* shiftKey,
                              int32_t* controlKey, int32_t* altKey);
int32_t WinVirtualKeyCodeToScanCode(int32_t virtualKeyCode);
int32_t WinScanCodeToVirtualKeyCode(int32_t scanCode);
int32_t WinVirtualKeyCodeToCharCode(int32_t virtualKeyCode);

// The methods of the other two platforms, inert on this one (other_platforms.cpp).
int32_t MacForegroundProcessID();
int32_t MacCurrentProcessID();
int32_t MacProcessCount();
REALstring MacCurrentProcessName();
REALstring MacProcessName(int32_t index);
Boolean LinuxPressShiftKey(Boolean keyDown);
Boolean LinuxPressControlKey(Boolean keyDown);
Boolean LinuxPressOptionKey(Boolean keyDown);
Boolean LinuxMoveMouse(int32_t x, int32_t y);
int32_t LinuxMousePositionX();
int32_t LinuxMousePositionY();
Boolean LinuxConvertCase(int32_t keySymbol, int32_t* lowerSymbol, int32_t* upperSymbol);
REALstring LinuxKeySymbolToKeyName(int32_t keySymbol);
int32_t LinuxKeySymbolToKeyCode(int32_t keySymbol);
int32_t LinuxKeyCodeToKeySymbol(int32_t keyCode, int32_t index);
int32_t LinuxKeyNameToKeySymbol(REALstring keyName);
Boolean LinuxSupported();
Boolean LinuxPressKey(int32_t keyCode, Boolean buttonDown);
Boolean LinuxPressAndReleaseKey(int32_t keyCode);
Boolean LinuxMouseClick(int32_t buttonId, Boolean buttonDown);
REALstring MacKeyboardName();
REALstring MacKeyboardLocalizedName();
Boolean MacMoveMouse(double x, double y);
Boolean MacMouseClickOneButton(double x, double y, Boolean updateMouseCursorPosition,
                               Boolean button1);
Boolean MacMouseClickTwoButtons(double x, double y, Boolean updateMouseCursorPosition,
                                Boolean button1, Boolean button2);
Boolean MacMouseClickThreeButtons(double x, double y, Boolean updateMouseCursorPosition,
                                  Boolean button1, Boolean button2, Boolean button3);
Boolean MacMouseWheel(int32_t wheel1);
Boolean MacMouseWheelTwoAxes(int32_t wheel1, int32_t wheel2);
Boolean MacPressKey(int32_t keyChar, int32_t virtualKey, Boolean keyDown);
Boolean MacPressAndReleaseKey(int32_t keyChar, int32_t virtualKey);
Boolean MacPressShiftKey(Boolean keyDown);
Boolean MacPressCommandKey(Boolean keyDown);
Boolean MacPressControlKey(Boolean keyDown);
Boolean MacPressOptionKey(Boolean keyDown);
int32_t MacMousePositionX();
int32_t MacMousePositionY();
REALstring MacDisplayNameForKeyCode(int32_t keyCode);
REALstring MacDescriptionForKeyCode(int32_t keyCode);
REALstring MacTextForKeyCode(int32_t keyCode, int32_t keyAction, int32_t modifierState);
Boolean MacProcessVisible(int32_t index);
void SetMacProcessVisible(int32_t index, Boolean visible);
REALstring MacFrontProcessName();
void SetMacFrontProcessName(REALstring name);

}  // namespace puppetry
