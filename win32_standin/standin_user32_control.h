// The stand-in's USER32 state that tests and tools read and steer: the input stream SendInput
// feeds, the screen size, the foreground window, key states and the keyboard layout's name.
// Included by standin_control.h; never by plug-in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32_standin.h"

#ifndef STANDIN_CONTROL
#define STANDIN_CONTROL __attribute__((visibility("default")))
#endif

namespace standin {

// One record SendInput was handed, and whether it went into the input stream.
struct SentInput {
  INPUT input;
  bool inserted;
};

// The records SendInput was handed, oldest first. Only the newest kSentInputKept are kept.
inline constexpr size_t kSentInputKept = 10000;
STANDIN_CONTROL std::vector<SentInput> SentInputs();
STANDIN_CONTROL void ClearSentInputs();
// After `skip` further calls, the next `count` calls of SendInput insert nothing and answer 0,
// as when the system blocks input. Each call replaces the previous plan.
STANDIN_CONTROL void RefuseInputCalls(int skip, int count);
// Whether inserted events reach the keyboard state (GetKeyState), as they do on Win32. Off, the
// stream only records them.
STANDIN_CONTROL void SetInputDelivered(bool delivered);

// GetSystemMetrics(SM_CXSCREEN, SM_CYSCREEN); 1024 x 768 until set.
STANDIN_CONTROL void SetScreenSize(int width, int height);

// GetForegroundWindow: a window with this title owned by `processId`, or none at all. Until set
// it is the desktop window, with an empty title, as on a session without windows.
STANDIN_CONTROL HWND SetForegroundTestWindow(const std::u16string& title, DWORD processId);
STANDIN_CONTROL void SetNoForegroundWindow();

// GetKeyState's answer for one key (the low 8 bits of `virtualKey` choose it).
STANDIN_CONTROL void SetKeyState(int virtualKey, uint16_t state);

// GetKeyboardLayoutNameW: the name it gives (cut to 8 units), or a failure.
STANDIN_CONTROL void SetKeyboardLayoutName(const std::u16string& name);
STANDIN_CONTROL void FailKeyboardLayoutName();
// MapVirtualKeyA(virtualKey, MAPVK_VK_TO_CHAR): `character` with the dead-key mark (the top
// bit), as a layout with dead keys answers; the US layout has none.
STANDIN_CONTROL void SetDeadKey(int virtualKey, uint16_t character);

// Every USER32 setting above back to its default; the input stream emptied.
STANDIN_CONTROL void ResetUser32();

}  // namespace standin
