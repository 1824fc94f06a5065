// The failure gates of the test environment on Windows: replacements for a plug-in's allocation
// functions and for the functions of failable_calls.h, which count each call and fail it when a
// test planned it, and otherwise pass it on to whatever the environment would have called.
#pragma once

#include <windows.h>

namespace testenv::failures {

// Finds what each gate passes calls on to: the environment's own replacement of the function
// when it has one (`existing` answers it by name, or null), else the system's.
void Install(void* (*existing)(const char* function));
// Puts the gates into a plug-in module's import table. Only modules under test are covered:
// the test program's and the host's own calls are not counted.
void Cover(HMODULE module);

void Plan(int point, int first, int count);
int Calls(int point);
int Given();
void Reset();

}  // namespace testenv::failures
