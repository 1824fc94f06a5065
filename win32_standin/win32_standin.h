// The Win32 subset the plug-ins use, with Win32's names, types and signatures, for builds that
// run without Windows. Behaviour follows real Win32; see the implementation file of each DLL.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define STANDIN_API extern "C" __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef size_t SIZE_T;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
// UTF-16 code units, 16 bits as on Windows (wchar_t is 32 bits here).
typedef char16_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef INT_PTR(WINAPI* FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Error codes, as GetLastError reports them.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L

// GlobalAlloc flags. Only fixed blocks are part of the subset: GMEM_MOVEABLE (and GHND) are left
// out on purpose, so code that would need GlobalLock does not build against the stand-in.
#define GMEM_FIXED 0x0000
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// KERNEL32
STANDIN_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
STANDIN_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
STANDIN_API BOOL WINAPI FreeLibrary(HMODULE module);
STANDIN_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
STANDIN_API HGLOBAL WINAPI GlobalFree(HGLOBAL memory);
STANDIN_API SIZE_T WINAPI GlobalSize(HGLOBAL memory);
STANDIN_API DWORD WINAPI GetLastError(void);
STANDIN_API void WINAPI SetLastError(DWORD errorCode);
STANDIN_API void WINAPI OutputDebugStringA(LPCSTR outputString);

#include "standin_user32.h"

#include "standin_messages.h"  // the message queue, polled key states and the tick count

#include "standin_files.h"  // FindFirstFileW and the rest of the find-file slice

#include "standin_gdi32.h"  // memory DCs, DIB sections, BitBlt and pixels
