// The USER32 functions the test environment redirects on Windows for its input side, and the
// system's own functions behind them. While no environment is live every call goes straight on
// to the system.
#pragma once

#include <windows.h>

namespace testenv::input {

extern UINT(WINAPI* gSendInput)(UINT, LPINPUT, int);
extern int(WINAPI* gGetSystemMetrics)(int);
extern HWND(WINAPI* gGetForegroundWindow)();
extern DWORD(WINAPI* gGetWindowThreadProcessId)(HWND, LPDWORD);
extern int(WINAPI* gGetWindowTextW)(HWND, LPWSTR, int);
extern BOOL(WINAPI* gGetKeyboardLayoutNameW)(LPWSTR);
extern SHORT(WINAPI* gGetKeyState)(int);
extern UINT(WINAPI* gMapVirtualKeyA)(UINT, UINT);
extern BOOL(WINAPI* gGetKeyboardState)(PBYTE);
extern SHORT(WINAPI* gGetAsyncKeyState)(int);

UINT WINAPI StandInSendInput(UINT inputCount, LPINPUT inputs, int size);
int WINAPI StandInGetSystemMetrics(int index);
HWND WINAPI StandInGetForegroundWindow();
DWORD WINAPI StandInGetWindowThreadProcessId(HWND window, LPDWORD processId);
int WINAPI StandInGetWindowTextW(HWND window, LPWSTR text, int capacity);
BOOL WINAPI StandInGetKeyboardLayoutNameW(LPWSTR name);
SHORT WINAPI StandInGetKeyState(int virtualKey);
UINT WINAPI StandInMapVirtualKeyA(UINT code, UINT mapType);
BOOL WINAPI StandInGetKeyboardState(PBYTE keyState);
SHORT WINAPI StandInGetAsyncKeyState(int virtualKey);

// An environment begins (every setting at its default, nothing recorded) or ends.
void Begin();
void End();

}  // namespace testenv::input
