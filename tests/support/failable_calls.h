// The Win32 functions that a test can make fail when a plug-in calls them, one line each:
// X(dll, result, name, (parameters), (arguments), what the failed call returns, its last error).
// The list serves both builds: on Windows the environment redirects these imports (and answers
// GetProcAddress with the same gate for them); natively every plug-in is linked with a gate in
// front of each (plugin_failure_gates_native.cpp, and --wrap=NAME, which cmake/Plugin.cmake reads
// from the lines below). A function a plug-in does not call costs nothing. Adding one is one line,
// as long as the stand-in declares it.
#pragma once

#define FAILABLE_CALLS(X)                                                                         \
  X("gdi32.dll", HBITMAP, CreateDIBSection,                                                       \
    (HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset),      \
    (dc, info, usage, bits, section, offset), nullptr, ERROR_NOT_ENOUGH_MEMORY)                   \
  X("gdi32.dll", HDC, CreateCompatibleDC, (HDC dc), (dc), nullptr, ERROR_NOT_ENOUGH_MEMORY)       \
  X("gdi32.dll", HBITMAP, CreateBitmap,                                                           \
    (int width, int height, UINT planes, UINT bitsPerPixel, const void* bits),                    \
    (width, height, planes, bitsPerPixel, bits), nullptr, ERROR_NOT_ENOUGH_MEMORY)                \
  X("gdi32.dll", HGDIOBJ, SelectObject, (HDC dc, HGDIOBJ object), (dc, object), nullptr,          \
    ERROR_INVALID_HANDLE)                                                                         \
  X("gdi32.dll", BOOL, BitBlt,                                                                    \
    (HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,  \
     DWORD rop),                                                                                  \
    (destination, x, y, width, height, source, sourceX, sourceY, rop), FALSE,                     \
    ERROR_INVALID_HANDLE)                                                                         \
  X("gdi32.dll", BOOL, GdiFlush, (), (), FALSE, ERROR_NOT_ENOUGH_MEMORY)                          \
  X("kernel32.dll", HGLOBAL, GlobalAlloc, (UINT flags, SIZE_T bytes), (flags, bytes), nullptr,    \
    ERROR_NOT_ENOUGH_MEMORY)                                                                      \
  X("kernel32.dll", HANDLE, FindFirstFileW, (LPCWSTR pattern, LPWIN32_FIND_DATAW record),         \
    (pattern, record), INVALID_HANDLE_VALUE, ERROR_NOT_ENOUGH_MEMORY)                             \
  X("kernel32.dll", HANDLE, FindFirstFileA, (LPCSTR pattern, LPWIN32_FIND_DATAA record),          \
    (pattern, record), INVALID_HANDLE_VALUE, ERROR_NOT_ENOUGH_MEMORY)                             \
  X("user32.dll", UINT, SendInput, (UINT count, LPINPUT inputs, int size), (count, inputs, size), \
    0, ERROR_NOT_ENOUGH_MEMORY)                                                                   \
  X("user32.dll", int, GetWindowTextW, (HWND window, LPWSTR text, int capacity),                  \
    (window, text, capacity), 0, ERROR_NOT_ENOUGH_MEMORY)                                         \
  X("user32.dll", BOOL, GetKeyboardLayoutNameW, (LPWSTR name), (name), FALSE,                     \
    ERROR_NOT_ENOUGH_MEMORY)

namespace testenv {

// The points a failure can be planned at: every allocation a plug-in makes (operator new in
// every form, malloc, calloc, realloc, GlobalAlloc), then each function of the list.
enum FailurePointIndex : int {
  kAllocationPoint,
#define TESTENV_FAILABLE_INDEX(dll, result, name, params, args, failure, error) kCallPoint_##name,
  FAILABLE_CALLS(TESTENV_FAILABLE_INDEX)
#undef TESTENV_FAILABLE_INDEX
      kFailurePointCount
};

}  // namespace testenv
