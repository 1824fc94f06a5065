// The Win32 environment as the code under test sees it, steered the same way on both builds:
// natively through the stand-in's own state, on Windows by redirecting the imports of the test
// executable and of every plug-in it loads (from the start of the program, so plug-ins loaded
// before an Environment was made are covered as well).
//
// One Environment at a time. It starts clean (no debug output, no planned failures, counts at
// zero) and puts the defaults back when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testenv {

// One record SendInput was handed: the INPUT fields of its keyboard or mouse event, and whether
// it went into the input stream.
struct InputRecord {
  uint32_t type = 0;
  uint16_t wVk = 0, wScan = 0;  // keyboard
  int32_t dx = 0, dy = 0;       // mouse
  uint32_t mouseData = 0;       // mouse
  uint32_t dwFlags = 0, time = 0;
  uintptr_t dwExtraInfo = 0;
  bool inserted = false;

  bool operator==(const InputRecord&) const = default;
};

class Environment {
 public:
  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // OutputDebugStringA: the texts written since the environment was made or last cleared,
  // oldest first; a null text reads as "".
  std::vector<std::string> debugOutput() const;
  void clearDebugOutput();

  // GlobalAlloc: after `skip` further calls, the next `count` calls fail with
  // ERROR_NOT_ENOUGH_MEMORY. A new plan replaces the previous one.
  void failGlobalAlloc(int skip, int count);
  // Every GlobalAlloc of exactly `bytes` fails, for the rest of the environment's life.
  void failGlobalAllocOfSize(size_t bytes);
  // GlobalAlloc calls seen since the environment was made, failed ones included.
  int globalAllocCalls() const;

  // SendInput: the records it was handed since the environment was made or last cleared, oldest
  // first. They go no further than this record (the keyboard state stays as it is) unless
  // forwarded, which on Windows hands them on to the system.
  std::vector<InputRecord> sentInput() const;
  void clearSentInput();
  void forwardInput(bool forward);
  // After `skip` further calls, the next `count` calls of SendInput insert nothing and answer 0.
  void refuseInput(int skip, int count);
  // GetSystemMetrics(SM_CXSCREEN, SM_CYSCREEN).
  void setScreenSize(int width, int height);
  // GetForegroundWindow: a window with this title owned by process `processId`, or none. Until
  // set, the system's foreground window.
  void setForegroundWindow(const std::u16string& title, uint32_t processId);
  void setNoForegroundWindow();
  // GetKeyState: every key reads 0 until set here.
  void setKeyState(int virtualKey, uint16_t state);
  // GetKeyboardLayoutNameW: the name it gives (at most 8 units), or a failure. Until set, the
  // system's.
  void setKeyboardLayoutName(const std::u16string& name);
  void failKeyboardLayoutName();
  // MapVirtualKeyA(virtualKey, MAPVK_VK_TO_CHAR) answers `character` marked as a dead key.
  void setDeadKey(int virtualKey, uint16_t character);

  // The find-file functions. After `skip` further calls, FindFirstFileW fails with
  // ERROR_CALL_NOT_IMPLEMENTED, as on a system without the wide functions; a negative `skip`
  // lets it work again.
  void failWideFind(int skip = 0);
  // GetProcAddress finds no KERNEL32 FindFirstFileW, for plug-ins loaded from now on.
  void withholdWideFindExport();
  // Every record other than "." and ".." comes with its name followed by 'x' up to all MAX_PATH
  // units (or bytes) of cFileName, and no terminator.
  void overfillFoundNames();
  // FindFirstFileW and FindFirstFileA calls, and searches opened and not yet closed.
  int wideFindFirstCalls() const;
  int narrowFindFirstCalls() const;
  int openSearches() const;
  // GlobalFree calls that gave a block back, since the environment was made.
  int globalFreeCalls() const;

  // The frame loop's side: time, keys, the left button and the thread's message queue.
  // GetTickCount answers `ticks` from now on, and after each call the count moves on by the
  // step (0 until set: it stands still). Until either is set, the system's count.
  void setTickCount(uint32_t ticks);
  void setTickStep(uint32_t step);
  void advanceTickCount(uint32_t milliseconds);
  // What GetTickCount will answer next.
  uint32_t tickCount() const;
  // A key (a virtual key) down or up, as GetKeyboardState, GetKeyState and GetAsyncKeyState
  // see it; VK_LBUTTON is the left mouse button.
  void setKeyDown(int virtualKey, bool down);
  void setLeftButton(bool down);
  // Posts a message to this thread's queue whose DispatchMessageA runs `work`, whoever pumps
  // it. Work still queued when the environment goes is dropped without running.
  void postWork(std::function<void()> work);
  // Work posted and not yet run.
  int pendingWork() const;

  // Failures of what the plug-ins themselves call; the test's and the host's own calls are
  // never counted. Calls are counted from 1 at each point: every allocation a plug-in makes
  // (operator new in every form, malloc, calloc, realloc, GlobalAlloc), and each Win32 function
  // of failable_calls.h, named as Win32 names it. From now on, calls `first` .. `first + count
  // - 1` fail (a negative count: every call from `first` on); a new plan for the same point
  // replaces the old one and starts its count again. A failed call answers as failable_calls.h
  // says, with its last error set.
  void failAllocations(int first, int count = 1);
  void failCalls(std::string_view function, int first, int count = 1);
  // Calls through the point since it was last planned, counted while some point has a plan.
  int allocations() const;
  int calls(std::string_view function) const;
  // Failures handed out at every point since the environment was made.
  int failuresGiven() const;
};

// The point of a function of failable_calls.h; throws std::invalid_argument for another name.
int FailurePointOf(std::string_view function);

}  // namespace testenv
