// USER32's thread message queue and the key states a frame loop polls, and KERNEL32's tick
// count. Included by win32_standin.h.
#pragma once

#include <cstdint>

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

// PeekMessageA
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Messages the stand-in itself tells apart.
#define WM_NULL 0x0000
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_USER 0x0400
#define WM_APP 0x8000

// USER32
STANDIN_API BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                                     UINT removeMessage);
STANDIN_API BOOL WINAPI TranslateMessage(const MSG* message);
STANDIN_API LRESULT WINAPI DispatchMessageA(const MSG* message);
STANDIN_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
STANDIN_API void WINAPI PostQuitMessage(int exitCode);
STANDIN_API BOOL WINAPI GetKeyboardState(BYTE* keyState);
STANDIN_API SHORT WINAPI GetAsyncKeyState(int virtualKey);

// KERNEL32
STANDIN_API DWORD WINAPI GetTickCount(void);
