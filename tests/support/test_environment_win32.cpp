// The test environment on Windows. The functions a test steers are redirected in the import
// tables of the test executable and of every module it loads with LoadLibrary, to replacements
// here that keep the state and otherwise pass the call on to the system.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>

#include "failure_redirects_win32.h"
#include "find_redirects_win32.h"
#include "frame_controls.h"
#include "frame_redirects_win32.h"
#include "import_table.h"
#include "input_redirects_win32.h"
#include "test_environment.h"

namespace testenv {
namespace {

constexpr size_t kDebugOutputKept = 10000;  // as on the native build

// What the replacements and the Environment methods share. Code under test may call a replacement
// from another thread, so the fields below are read and written with `lock` held.
struct State {
  std::mutex lock;
  std::deque<std::string> debugOutput;
  int globalAllocCalls = 0;
  // The window of failing calls: `failCount` calls starting with number `failFrom`, where calls
  // are numbered from 0 since the last Defaults.
  int failFrom = 0;
  int failCount = 0;
  std::set<SIZE_T> failingSizes;
  bool environmentLive = false;
};

// Built on first use, because Install runs during static initialization and a replacement may be
// called before this file's other objects would be ready.
State& TheState() {
  static State* state = new State;  // the hooks may run during static destruction
  return *state;
}

// The system's own functions, for passing calls on.
HGLOBAL(WINAPI* gGlobalAlloc)(UINT, SIZE_T);
// Install fills this pointer and its neighbours before it redirects the matching import; a
// replacement called earlier would jump through null.
void(WINAPI* gOutputDebugStringA)(LPCSTR);
HMODULE(WINAPI* gLoadLibraryA)(LPCSTR);
HMODULE(WINAPI* gLoadLibraryW)(LPCWSTR);
HMODULE(WINAPI* gLoadLibraryExA)(LPCSTR, HANDLE, DWORD);
HMODULE(WINAPI* gLoadLibraryExW)(LPCWSTR, HANDLE, DWORD);

// Counts the call, then either fails it or passes it on. The inner block ends the lock first, so
// the system's function runs without it.
HGLOBAL WINAPI StandInGlobalAlloc(UINT flags, SIZE_T bytes) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    const int call = state.globalAllocCalls++;
    // With failFrom 7 and failCount 2, calls 7 and 8 fail (differences 0 and 1) and call 9 passes
    // (2 < 2 is false). Subtracting, rather than adding failCount to failFrom, cannot overflow
    // even for a count of INT_MAX.
    if ((call >= state.failFrom && call - state.failFrom < state.failCount) ||
        state.failingSizes.count(bytes) != 0) {
      // Callers that look at GetLastError after a null result find an out-of-memory code, as they
      // would after a real failure.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  return gGlobalAlloc(flags, bytes);
}

void WINAPI StandInOutputDebugStringA(LPCSTR text) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Equality is enough: the list grows only here, by one entry at a time under the lock, so it
    // cannot pass the limit. The oldest entry makes room.
    if (state.debugOutput.size() == kDebugOutputKept) state.debugOutput.pop_front();
    // A null text is kept as an empty entry, since a std::string cannot be built from null.
    state.debugOutput.emplace_back(text ? text : "");
  }
  gOutputDebugStringA(text);  // last, so its last error stays what the caller sees
}

// What the environment redirects in every module under test. Later controls add a line here.
struct Redirect {
  const char* dll;
  const char* function;
  void* replacement;
  // Where Install stores the system's address: a pointer to the pointer, because the tables are
  // built before the address is known.
  void** original;
};

// The casts drop the type check, so a replacement must match the system function's signature and
// calling convention by hand. EnvironmentReplacement searches this table by function name alone,
// so a name may appear here only once, whatever its DLL.
const Redirect kRedirects[] = {
    {"kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&StandInGlobalAlloc),
     reinterpret_cast<void**>(&gGlobalAlloc)},
    {"kernel32.dll", "OutputDebugStringA", reinterpret_cast<void*>(&StandInOutputDebugStringA),
     reinterpret_cast<void**>(&gOutputDebugStringA)},
    // The input side (test_environment_input_win32.cpp).
    {"user32.dll", "SendInput", reinterpret_cast<void*>(&input::StandInSendInput),
     reinterpret_cast<void**>(&input::gSendInput)},
    {"user32.dll", "GetSystemMetrics", reinterpret_cast<void*>(&input::StandInGetSystemMetrics),
     reinterpret_cast<void**>(&input::gGetSystemMetrics)},
    {"user32.dll", "GetForegroundWindow",
     reinterpret_cast<void*>(&input::StandInGetForegroundWindow),
     reinterpret_cast<void**>(&input::gGetForegroundWindow)},
    {"user32.dll", "GetWindowThreadProcessId",
     reinterpret_cast<void*>(&input::StandInGetWindowThreadProcessId),
     reinterpret_cast<void**>(&input::gGetWindowThreadProcessId)},
    {"user32.dll", "GetWindowTextW", reinterpret_cast<void*>(&input::StandInGetWindowTextW),
     reinterpret_cast<void**>(&input::gGetWindowTextW)},
    {"user32.dll", "GetKeyboardLayoutNameW",
     reinterpret_cast<void*>(&input::StandInGetKeyboardLayoutNameW),
     reinterpret_cast<void**>(&input::gGetKeyboardLayoutNameW)},
    {"user32.dll", "GetKeyState", reinterpret_cast<void*>(&input::StandInGetKeyState),
     reinterpret_cast<void**>(&input::gGetKeyState)},
    {"user32.dll", "MapVirtualKeyA", reinterpret_cast<void*>(&input::StandInMapVirtualKeyA),
     reinterpret_cast<void**>(&input::gMapVirtualKeyA)},
    {"user32.dll", "GetKeyboardState", reinterpret_cast<void*>(&input::StandInGetKeyboardState),
     reinterpret_cast<void**>(&input::gGetKeyboardState)},
    {"user32.dll", "GetAsyncKeyState", reinterpret_cast<void*>(&input::StandInGetAsyncKeyState),
     reinterpret_cast<void**>(&input::gGetAsyncKeyState)},
    // The frame-loop side (test_environment_frame_win32.cpp).
    {"kernel32.dll", "GetTickCount", reinterpret_cast<void*>(&frame::StandInGetTickCount),
     reinterpret_cast<void**>(&frame::gGetTickCount)},
    {"user32.dll", "DispatchMessageA", reinterpret_cast<void*>(&frame::StandInDispatchMessageA),
     reinterpret_cast<void**>(&frame::gDispatchMessageA)},
    // The find-file side (test_environment_find_win32.cpp).
    {"kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&find::StandInGetProcAddress),
     reinterpret_cast<void**>(&find::gGetProcAddress)},
    {"kernel32.dll", "FindNextFileW", reinterpret_cast<void*>(&find::StandInFindNextFileW),
     reinterpret_cast<void**>(&find::gFindNextFileW)},
    {"kernel32.dll", "FindFirstFileA", reinterpret_cast<void*>(&find::StandInFindFirstFileA),
     reinterpret_cast<void**>(&find::gFindFirstFileA)},
    {"kernel32.dll", "FindNextFileA", reinterpret_cast<void*>(&find::StandInFindNextFileA),
     reinterpret_cast<void**>(&find::gFindNextFileA)},
    {"kernel32.dll", "FindClose", reinterpret_cast<void*>(&find::StandInFindClose),
     reinterpret_cast<void**>(&find::gFindClose)},
    {"kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&find::StandInGlobalFree),
     reinterpret_cast<void**>(&find::gGlobalFree)},
};

// System DLLs keep their imports: only our own modules are under test.
bool IsSystemModule(HMODULE module) {
  char windows[MAX_PATH] = {};
  char file[MAX_PATH] = {};
  const UINT windowsLength = GetWindowsDirectoryA(windows, MAX_PATH);
  // 0 is a failure, and a length of MAX_PATH or more means the buffer was too small. Here and
  // below, a module whose place cannot be determined counts as not a system one, and so gets
  // covered.
  if (windowsLength == 0 || windowsLength >= MAX_PATH) return false;
  if (GetModuleFileNameA(module, file, MAX_PATH) == 0) return false;
  return _strnicmp(file, windows, windowsLength) == 0;
}

// `underTest`: a plug-in the program loaded, whose own calls failures can be planned for.
void CoverModule(HMODULE module, bool underTest) {
  // A failed load arrives here as null and returns at once, which leaves the loader's error code
  // for the caller.
  if (module == nullptr || IsSystemModule(module)) return;
  const DWORD lastError = GetLastError();
  for (const Redirect& r : kRedirects) RedirectImport(module, r.dll, r.function, r.replacement);
  // Comes after the loop, so that a gate placed on a function of kRedirects is not overwritten by
  // the plain replacement.
  if (underTest) failures::Cover(module);
  SetLastError(lastError);
}

// This and the three loaders below cover the module before its handle is returned, so the caller
// cannot call into it through that handle while its imports still lead to the system.
HMODULE WINAPI CoveringLoadLibraryA(LPCSTR name) {
  HMODULE module = gLoadLibraryA(name);
  CoverModule(module, true);
  return module;
}

HMODULE WINAPI CoveringLoadLibraryW(LPCWSTR name) {
  HMODULE module = gLoadLibraryW(name);
  CoverModule(module, true);
  return module;
}

HMODULE WINAPI CoveringLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
  HMODULE module = gLoadLibraryExA(name, file, flags);
  CoverModule(module, true);
  return module;
}

HMODULE WINAPI CoveringLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  HMODULE module = gLoadLibraryExW(name, file, flags);
  CoverModule(module, true);
  return module;
}

// Only the executable's own loads bring in modules under test (the simulated host's).
const Redirect kLoaders[] = {
    {"kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(&CoveringLoadLibraryA),
     reinterpret_cast<void**>(&gLoadLibraryA)},
    {"kernel32.dll", "LoadLibraryW", reinterpret_cast<void*>(&CoveringLoadLibraryW),
     reinterpret_cast<void**>(&gLoadLibraryW)},
    {"kernel32.dll", "LoadLibraryExA", reinterpret_cast<void*>(&CoveringLoadLibraryExA),
     reinterpret_cast<void**>(&gLoadLibraryExA)},
    {"kernel32.dll", "LoadLibraryExW", reinterpret_cast<void*>(&CoveringLoadLibraryExW),
     reinterpret_cast<void**>(&gLoadLibraryExW)},
};

// The environment's own replacement of a function, which the failure gates pass calls on to.
void* EnvironmentReplacement(const char* function) {
  // Null means the environment doesn't replace the function itself. The loaders are in the other
  // table, so they give null too.
  for (const Redirect& r : kRedirects)
    if (std::strcmp(r.function, function) == 0) return r.replacement;
  return nullptr;
}

// The order matters: first the system's addresses are looked up, then the executable's imports are
// changed. GetProcAddress is itself in kRedirects, so a lookup after CoverModule would go through
// its replacement.
bool Install() {
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  // Addresses come from the DLL and not from the import table, so covering a module a second time
  // cannot make a replacement its own original.
  for (const Redirect& r : kRedirects) {
    HMODULE dll = GetModuleHandleA(r.dll);
    // A DLL loaded here is never freed, which keeps the stored addresses valid for the whole run.
    if (dll == nullptr) dll = LoadLibraryA(r.dll);  // before the loaders are redirected
    *r.original = reinterpret_cast<void*>(GetProcAddress(dll, r.function));
  }
  for (const Redirect& r : kLoaders)
    *r.original = reinterpret_cast<void*>(GetProcAddress(kernel32, r.function));
  HMODULE executable = GetModuleHandleA(nullptr);
  for (const Redirect& r : kLoaders) RedirectImport(executable, r.dll, r.function, r.replacement);
  // False, because the failures that tests plan are meant for plug-ins, not for the test program's
  // own calls.
  CoverModule(executable, false);
  failures::Install(&EnvironmentReplacement);
  // The value carries nothing; it lets the initializer of a namespace-scope constant run this
  // function.
  return true;
}

// Before main, so that every plug-in the tests load is covered from its first call.
const bool gInstalled = Install();

// Takes the lock itself and holds it through both Reset calls. The mutex is not recursive, so
// callers must not hold it, and neither Reset may reach a function that locks State.
// `environmentLive` is left to the constructor and destructor.
void Defaults() {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.debugOutput.clear();
  state.globalAllocCalls = 0;
  state.failFrom = 0;
  state.failCount = 0;
  state.failingSizes.clear();
  find::Reset();
  failures::Reset();
}

}  // namespace

Environment::Environment() {
  (void)gInstalled;
  {
    // This block releases the lock before Defaults takes it again; holding it on would deadlock.
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.environmentLive) throw std::logic_error("only one testenv::Environment at a time");
    state.environmentLive = true;
  }
  Defaults();
  ResetFrameControls();
  input::Begin();
}

Environment::~Environment() {
  // Input ends first, undoing Begin, which the constructor calls last.
  input::End();
  Defaults();
  ResetFrameControls();
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Lowered last, so another environment cannot start while this one is still resetting.
  state.environmentLive = false;
}

std::vector<std::string> Environment::debugOutput() const {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // A copy made under the lock, so output that arrives later doesn't change the caller's list.
  return {state.debugOutput.begin(), state.debugOutput.end()};
}

void Environment::clearDebugOutput() {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.debugOutput.clear();
}

void Environment::failGlobalAlloc(int skip, int count) {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Counts from now, not from the start: after 5 calls, a skip of 2 gives failFrom 7, so two more
  // calls succeed and the third fails. Negative arguments act as 0, and a new plan replaces the
  // previous one.
  state.failFrom = state.globalAllocCalls + std::max(skip, 0);
  state.failCount = std::max(count, 0);
}

void Environment::failGlobalAllocOfSize(size_t bytes) {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Sizes add up and stay until the next Defaults. A request of exactly this size fails however
  // often it is made, independent of the window above.
  state.failingSizes.insert(bytes);
}

int Environment::globalAllocCalls() const {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Includes the calls that were made to fail, because the count goes up before that is decided.
  return state.globalAllocCalls;
}

}  // namespace testenv
