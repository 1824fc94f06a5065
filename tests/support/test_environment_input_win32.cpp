// The input side of the test environment on Windows: replacements for the USER32 functions that
// the remote-control module calls, keeping the environment's state while one is live and
// passing every call on to the system otherwise. SendInput records what it is handed and, unless
// forwarded, hands nothing to the system, so tests never move the real pointer or press keys.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "input_redirects_win32.h"
#include "test_environment.h"

namespace testenv::input {

// Answers input, screen, window and keyboard queries from one State while it is live, and
// otherwise calls on through these pointers, which must be filled first. Begin clears the previous
// environment's settings and makes the state live; End makes it passive again. In between,
// Environment's setters choose the answers and sentInput returns what StandInSendInput recorded.
// Each replacement decides under the lock but calls the system after releasing it, so a nested
// call to another replacement cannot deadlock.
UINT(WINAPI* gSendInput)(UINT, LPINPUT, int);
int(WINAPI* gGetSystemMetrics)(int);
HWND(WINAPI* gGetForegroundWindow)();
DWORD(WINAPI* gGetWindowThreadProcessId)(HWND, LPDWORD);
int(WINAPI* gGetWindowTextW)(HWND, LPWSTR, int);
BOOL(WINAPI* gGetKeyboardLayoutNameW)(LPWSTR);
SHORT(WINAPI* gGetKeyState)(int);
UINT(WINAPI* gMapVirtualKeyA)(UINT, UINT);
BOOL(WINAPI* gGetKeyboardState)(PBYTE);
SHORT(WINAPI* gGetAsyncKeyState)(int);

namespace {

constexpr size_t kSentInputKept = 10000;  // as on the native build

// The environment's window: a value no window of this process has as its handle.
const HWND kTestWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7E570024));

// Where an answer comes from: the system, the test's value, or a forced failure. Fails is used for
// the layout name only.
enum class Choice { System, Set, Fails };

struct State {
  std::mutex lock;
  bool live = false;
  std::deque<InputRecord> sent;
  // Number of the next SendInput call. Refusals cover the numbers from refuseFrom up to, but not
  // including, refuseFrom + refuseCount.
  int calls = 0;
  int refuseFrom = 0;
  int refuseCount = 0;
  bool forward = false;
  Choice screen = Choice::System;
  int screenWidth = 0, screenHeight = 0;
  enum class Foreground { System, None, TestWindow } foreground = Foreground::System;
  std::u16string title;
  DWORD processId = 0;
  // Values in GetKeyState's form, indexed by virtual key: 0x8000 is the down bit and 0x0001 the
  // toggle bit.
  SHORT keys[256] = {};
  bool asyncSeenDown[256] = {};  // down at the last GetAsyncKeyState of the key
  Choice layout = Choice::System;
  std::u16string layoutName;
  std::map<UINT, uint16_t> deadKeys;  // virtual key -> character
};

// The top bit, with which MapVirtualKey marks a dead key's character.
constexpr UINT kDeadKeyMark = 0x80000000;

State& TheState() {
  static State* state = new State;  // the replacements may run during static destruction
  return *state;
}

// INPUT holds a union, so the type decides which member is read; anything but a keyboard event is
// copied as a mouse event.
InputRecord RecordOf(const INPUT& input, bool inserted) {
  InputRecord r;
  r.type = input.type;
  if (input.type == INPUT_KEYBOARD) {
    r.wVk = input.ki.wVk;
    r.wScan = input.ki.wScan;
    r.dwFlags = input.ki.dwFlags;
    r.time = input.ki.time;
    r.dwExtraInfo = input.ki.dwExtraInfo;
  } else {
    r.dx = input.mi.dx;
    r.dy = input.mi.dy;
    r.mouseData = input.mi.mouseData;
    r.dwFlags = input.mi.dwFlags;
    r.time = input.mi.time;
    r.dwExtraInfo = input.mi.dwExtraInfo;
  }
  r.inserted = inserted;
  return r;
}

// The system inserts events from the front, so with count 3 and inserted 2 the first two are
// marked inserted and the last is not. Once the log is full, the oldest record makes room for the
// new one. The caller holds the lock.
void Record(State& state, const INPUT* inputs, UINT count, UINT inserted) {
  for (UINT i = 0; i < count; ++i) {
    if (state.sent.size() == kSentInputKept) state.sent.pop_front();
    state.sent.push_back(RecordOf(inputs[i], i < inserted));
  }
}

}  // namespace

UINT WINAPI StandInSendInput(UINT inputCount, LPINPUT inputs, int size) {
  State& state = TheState();
  std::unique_lock<std::mutex> guard(state.lock);
  if (!state.live) {
    guard.unlock();
    return gSendInput(inputCount, inputs, size);
  }
  // As the system answers: no events, or records of another size, are refused as a whole.
  if (inputCount == 0 || inputs == nullptr || size != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Numbered only after the argument check, so a call rejected there does not use up a planned
  // refusal.
  const int call = state.calls++;
  // With refuseFrom 6 and refuseCount 2, calls 6 and 7 are refused; call 8 passes because 8 - 6 is
  // not below 2.
  const bool refused = call >= state.refuseFrom && call - state.refuseFrom < state.refuseCount;
  // One hardware event is enough to refuse the whole batch.
  const bool hardware = std::any_of(
      inputs, inputs + inputCount, [](const INPUT& input) { return input.type == INPUT_HARDWARE; });
  if (refused || hardware) {
    // Refused events are still logged, with inserted false for each, so a test can see what was
    // attempted.
    Record(state, inputs, inputCount, 0);
    if (hardware) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  // Reports full success though the system gets nothing, so the caller carries on as if the events
  // had been inserted.
  if (!state.forward) {
    Record(state, inputs, inputCount, inputCount);
    return inputCount;
  }
  // The lock is not held during the system's call, so a forwarded batch is logged after it
  // returns, in order of completion when threads overlap.
  guard.unlock();
  const UINT inserted = gSendInput(inputCount, inputs, size);
  // Taken before locking and recording, either of which could change it, and restored for the
  // caller.
  const DWORD lastError = GetLastError();
  guard.lock();
  Record(state, inputs, inputCount, inserted);
  SetLastError(lastError);
  return inserted;
}

int WINAPI StandInGetSystemMetrics(int index) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.live && state.screen == Choice::Set) {
      // Only the primary screen's width and height are replaced; other metrics still come from the
      // system.
      if (index == SM_CXSCREEN) return state.screenWidth;
      if (index == SM_CYSCREEN) return state.screenHeight;
    }
  }
  return gGetSystemMetrics(index);
}

HWND WINAPI StandInGetForegroundWindow() {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.live && state.foreground == State::Foreground::None) return nullptr;
    if (state.live && state.foreground == State::Foreground::TestWindow) return kTestWindow;
  }
  return gGetForegroundWindow();
}

DWORD WINAPI StandInGetWindowThreadProcessId(HWND window, LPDWORD processId) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    // The made-up handle means nothing to the system, so it is answered here, but only while the
    // test window is the chosen foreground.
    if (state.live && state.foreground == State::Foreground::TestWindow && window == kTestWindow) {
      if (processId != nullptr) *processId = state.processId;
      return state.processId + 4;  // the window's thread, numbered after its process
    }
  }
  return gGetWindowThreadProcessId(window, processId);
}

int WINAPI StandInGetWindowTextW(HWND window, LPWSTR text, int capacity) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.live && state.foreground == State::Foreground::TestWindow && window == kTestWindow) {
      if (text == nullptr || capacity <= 0) return 0;
      // Capacity is at least 1 here, so the subtraction cannot wrap. A title of eight units with
      // capacity 5 is cut to four plus the terminator, and 4 is returned.
      const size_t count = std::min(state.title.size(), static_cast<size_t>(capacity) - 1);
      std::copy_n(state.title.begin(), count, text);
      text[count] = 0;
      return static_cast<int>(count);
    }
  }
  return gGetWindowTextW(window, text, capacity);
}

BOOL WINAPI StandInGetKeyboardLayoutNameW(LPWSTR name) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.live && state.layout == Choice::Fails) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (state.live && state.layout == Choice::Set) {
      // The caller's buffer holds KL_NAMELENGTH units, terminator included, so a longer name is
      // cut to fit.
      const size_t count = std::min<size_t>(state.layoutName.size(), KL_NAMELENGTH - 1);
      std::copy_n(state.layoutName.begin(), count, name);
      name[count] = 0;
      return TRUE;
    }
  }
  return gGetKeyboardLayoutNameW(name);
}

SHORT WINAPI StandInGetKeyState(int virtualKey) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    // While live, no key's state comes from the system, so keys really held during a test do not
    // show. The mask keeps the index within the 256 entries.
    if (state.live) return state.keys[virtualKey & 0xFF];
  }
  return gGetKeyState(virtualKey);
}

// The keys as GetKeyState has them: the down and toggle bits of each.
BOOL WINAPI StandInGetKeyboardState(PBYTE keyState) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.live) {
      if (keyState == nullptr) return FALSE;
      // The low byte carries both bits here: a state of 0xFF80 gives 0x80 and 0xFF81 gives 0x81.
      for (int key = 0; key < 256; ++key) keyState[key] = static_cast<BYTE>(state.keys[key] & 0x81);
      return TRUE;
    }
  }
  return gGetKeyboardState(keyState);
}

// The down bit as 0x8000, and 0x0001 on the first read after a press, as the system answers.
SHORT WINAPI StandInGetAsyncKeyState(int virtualKey) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.live) {
      if (virtualKey < 0 || virtualKey > 255) return 0;
      const bool down = (state.keys[virtualKey] & 0x8000) != 0;
      // For a held key the first read gives 0x8001 and later ones 0x8000. The press bit comes back
      // only after a read has seen the key up.
      const bool pressed = down && !state.asyncSeenDown[virtualKey];
      state.asyncSeenDown[virtualKey] = down;
      return static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 0x0001 : 0));
    }
  }
  return gGetAsyncKeyState(virtualKey);
}

UINT WINAPI StandInMapVirtualKeyA(UINT code, UINT mapType) {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Only the mapping to a character is replaced, and only for keys given to setDeadKey; the rest
    // goes to the system.
    if (state.live && mapType == MAPVK_VK_TO_CHAR) {
      auto dead = state.deadKeys.find(code);
      if (dead != state.deadKeys.end()) return kDeadKeyMark | dead->second;
    }
  }
  return gMapVirtualKeyA(code, mapType);
}

// The screen size, process id and layout name need no clearing: they are read only after a setter
// has chosen them and stored new values.
void Begin() {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.sent.clear();
  state.calls = 0;
  state.refuseFrom = 0;
  state.refuseCount = 0;
  state.forward = false;
  state.screen = Choice::System;
  state.foreground = State::Foreground::System;
  state.title.clear();
  std::fill(std::begin(state.keys), std::end(state.keys), SHORT{0});
  std::fill(std::begin(state.asyncSeenDown), std::end(state.asyncSeenDown), false);
  state.layout = Choice::System;
  state.deadKeys.clear();
  state.live = true;
}

// Settings stay behind but have no effect while live is false; the next Begin resets them.
void End() {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.live = false;
  state.sent.clear();
}

}  // namespace testenv::input

namespace testenv {

using input::TheState;

std::vector<InputRecord> Environment::sentInput() const {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Returns a copy made under the lock, so later calls do not change what the test holds.
  return {state.sent.begin(), state.sent.end()};
}

// The call number is kept, so a refusal planned earlier still falls on the same calls.
void Environment::clearSentInput() {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.sent.clear();
}

void Environment::forwardInput(bool forward) {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.forward = forward;
}

void Environment::refuseInput(int skip, int count) {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Skip counts from the next call: with five calls made, refuseInput(1, 2) lets number 5 through
  // and refuses 6 and 7. A new plan replaces the old one, and a count of zero or less cancels it.
  state.refuseFrom = state.calls + std::max(skip, 0);
  state.refuseCount = std::max(count, 0);
}

void Environment::setScreenSize(int width, int height) {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.screen = input::Choice::Set;
  state.screenWidth = width;
  state.screenHeight = height;
}

void Environment::setForegroundWindow(const std::u16string& title, uint32_t processId) {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.foreground = input::State::Foreground::TestWindow;
  state.title = title;
  state.processId = processId;
}

void Environment::setNoForegroundWindow() {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.foreground = input::State::Foreground::None;
}

// Does not touch asyncSeenDown, so StandInGetAsyncKeyState can tell a new press from a key it has
// already reported.
void Environment::setKeyState(int virtualKey, uint16_t keyState) {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.keys[virtualKey & 0xFF] = static_cast<SHORT>(keyState);
}

void Environment::setKeyboardLayoutName(const std::u16string& name) {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.layout = input::Choice::Set;
  state.layoutName = name;
}

// Stays in force until a name is set or the next Begin.
void Environment::failKeyboardLayoutName() {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.layout = input::Choice::Fails;
}

void Environment::setDeadKey(int virtualKey, uint16_t character) {
  input::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  // Setting the same key again replaces its character; entries last until the next Begin.
  state.deadKeys[static_cast<UINT>(virtualKey)] = character;
}

}  // namespace testenv
