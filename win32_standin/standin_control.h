// The stand-in's state that tests and tools read and steer: what was written with
// OutputDebugStringA, and GlobalAlloc failures on demand. Never included by plug-in code; tests
// reach it through tests/support, which does the same on Windows by other means.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#define STANDIN_CONTROL __attribute__((visibility("default")))

namespace standin {

// The texts given to OutputDebugStringA, oldest first (NULL is kept as ""). Only the newest
// kDebugOutputKept texts are kept, so that a long frame loop cannot grow it without bound.
inline constexpr size_t kDebugOutputKept = 10000;
STANDIN_CONTROL std::vector<std::string> DebugOutput();
STANDIN_CONTROL void ClearDebugOutput();

// GlobalAlloc failures: after `skip` further calls, the next `count` calls fail. Each call
// replaces the previous plan.
STANDIN_CONTROL void FailGlobalAllocCalls(int skip, int count);
// Every call asking for exactly `bytes` fails, until reset.
STANDIN_CONTROL void FailGlobalAllocOfSize(size_t bytes);
// Calls of GlobalAlloc since the last reset, failed ones included.
STANDIN_CONTROL int GlobalAllocCalls();
// Blocks given back with GlobalFree since the last reset.
STANDIN_CONTROL int GlobalFreeCalls();
// No failures planned, call counts back to 0.
STANDIN_CONTROL void ResetGlobalAlloc();

}  // namespace standin

#include "standin_user32_control.h"
