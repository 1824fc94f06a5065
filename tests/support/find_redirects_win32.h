// The KERNEL32 find-file functions the test environment redirects on Windows, and the system's
// own functions behind them. FindFirstFileW is reached through GetProcAddress, so that is
// redirected too and answers for it with the replacement here.
#pragma once

#include <windows.h>

namespace testenv::find {

extern FARPROC(WINAPI* gGetProcAddress)(HMODULE, LPCSTR);
extern BOOL(WINAPI* gFindNextFileW)(HANDLE, LPWIN32_FIND_DATAW);
extern HANDLE(WINAPI* gFindFirstFileA)(LPCSTR, LPWIN32_FIND_DATAA);
extern BOOL(WINAPI* gFindNextFileA)(HANDLE, LPWIN32_FIND_DATAA);
extern BOOL(WINAPI* gFindClose)(HANDLE);
extern HGLOBAL(WINAPI* gGlobalFree)(HGLOBAL);

FARPROC WINAPI StandInGetProcAddress(HMODULE module, LPCSTR name);
BOOL WINAPI StandInFindNextFileW(HANDLE search, LPWIN32_FIND_DATAW record);
HANDLE WINAPI StandInFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA record);
BOOL WINAPI StandInFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA record);
BOOL WINAPI StandInFindClose(HANDLE search);
// Counts the blocks given back, so that a test can see every block of an object released.
HGLOBAL WINAPI StandInGlobalFree(HGLOBAL block);

// Every setting back to normal, counts to 0.
void Reset();

}  // namespace testenv::find
