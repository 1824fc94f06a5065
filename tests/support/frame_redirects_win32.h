// The KERNEL32 and USER32 functions the test environment redirects on Windows for its
// frame-loop side, and the system's own functions behind them.
#pragma once

#include <windows.h>

namespace testenv::frame {

extern DWORD(WINAPI* gGetTickCount)();
extern LRESULT(WINAPI* gDispatchMessageA)(const MSG*);

DWORD WINAPI StandInGetTickCount();
LRESULT WINAPI StandInDispatchMessageA(const MSG* message);

}  // namespace testenv::frame
