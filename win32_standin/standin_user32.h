// USER32 as far as the remote-control module reaches it: synthesised input, the screen size,
// the foreground window, key states and the keyboard layout's tables; and GetCurrentProcessId of
// KERNEL32. Included by win32_standin.h.
#pragma once

#include <cstdint>

// Gives code written for Win32 the types, constants and prototypes it needs to synthesise input
// and to ask about windows and the keyboard. A caller fills INPUT records and hands them to
// SendInput, which moves the key states and the pointer that GetKeyState and GetCursorPos read
// back. GetSystemMetrics supplies the screen size by which absolute mouse moves are scaled.
typedef int16_t SHORT;
typedef DWORD* LPDWORD;
typedef uintptr_t ULONG_PTR;
typedef struct HWND__* HWND;

#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INVALID_WINDOW_HANDLE 1400L

// SendInput
#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define INPUT_HARDWARE 2

#define KEYEVENTF_EXTENDEDKEY 0x0001
// Without this bit a key event is a press; VK_SHIFT with flags 0x0003 releases the right-hand
// Shift.
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_UNICODE 0x0004
#define KEYEVENTF_SCANCODE 0x0008

#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_RIGHTDOWN 0x0008
#define MOUSEEVENTF_RIGHTUP 0x0010
#define MOUSEEVENTF_MIDDLEDOWN 0x0020
#define MOUSEEVENTF_MIDDLEUP 0x0040
// Counts only together with MOUSEEVENTF_MOVE: on a 1024-pixel-wide screen a dx of 32768 then means
// pixel 512.
#define MOUSEEVENTF_ABSOLUTE 0x8000

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

typedef struct tagMOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} MOUSEINPUT;

typedef struct tagKEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} KEYBDINPUT;

typedef struct tagHARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
} HARDWAREINPUT;

// `type` says which union member is read. A single INPUT_HARDWARE record makes SendInput fail the
// whole call, so its neighbours are not delivered either.
typedef struct tagINPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
} INPUT, *LPINPUT;

// GetSystemMetrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// MapVirtualKeyA
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
// The four map types double as column numbers of kMapVirtualKeyUS, so their values must stay 0 to
// 3.
#define MAPVK_VK_TO_CHAR 2
#define MAPVK_VSC_TO_VK_EX 3

// GetKeyboardLayoutNameW: the name's length with its terminator.
#define KL_NAMELENGTH 9

// Virtual keys the stand-in itself tells apart.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// USER32
STANDIN_API UINT WINAPI SendInput(UINT inputCount, LPINPUT inputs, int size);
STANDIN_API int WINAPI GetSystemMetrics(int index);
STANDIN_API BOOL WINAPI GetCursorPos(LPPOINT point);
STANDIN_API HWND WINAPI GetForegroundWindow(void);
STANDIN_API HWND WINAPI GetDesktopWindow(void);
STANDIN_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
STANDIN_API int WINAPI GetWindowTextW(HWND window, LPWSTR text, int capacity);
STANDIN_API BOOL WINAPI GetKeyboardLayoutNameW(LPWSTR name);
STANDIN_API SHORT WINAPI GetKeyState(int virtualKey);
STANDIN_API SHORT WINAPI VkKeyScanA(CHAR character);
STANDIN_API UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType);

// KERNEL32
STANDIN_API DWORD WINAPI GetCurrentProcessId(void);
