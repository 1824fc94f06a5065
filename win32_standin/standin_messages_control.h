// The stand-in's state behind the frame loop's calls that tests steer: the tick count, and what
// dispatching a thread message does. Never included by plug-in code; tests reach it through
// tests/support.
#pragma once

#include <cstdint>
#include <functional>

#include "standin_control.h"
#include "win32_standin.h"

namespace standin {

// GetTickCount answers `ticks` from now on, and each call then moves the count on by the step
// (0 until set: the count stands still). Until set, the count is the system's milliseconds
// since it started.
STANDIN_CONTROL void SetTickCount(uint32_t ticks);
STANDIN_CONTROL void SetTickStep(uint32_t step);
// The count GetTickCount will answer next, without a step.
STANDIN_CONTROL uint32_t PeekTickCount();
// The system's count again.
STANDIN_CONTROL void ResetTickCount();

// DispatchMessageA of a thread message (one without a window) hands it to this handler, as a
// window procedure would receive a window's message; without one, it does nothing, as on Win32.
STANDIN_CONTROL void SetThreadMessageHandler(std::function<void(const MSG&)> handler);
// Messages waiting in this thread's queue (a posted quit not counted).
STANDIN_CONTROL int QueuedMessages();
// Every thread's queue emptied, no quit posted, no handler; GetAsyncKeyState's memory of presses
// forgotten.
STANDIN_CONTROL void ResetMessages();

}  // namespace standin
