// USER32: SendInput and the keyboard state it drives. Inserted events reach GetKeyState at once,
// as on Win32 without a message loop: a key goes down with its toggle bit flipped, and up with
// the toggle kept; mouse buttons are keys too. Win32 (as measured) reads only wVk, so a
// scan-code event without one changes no key, and takes Shift, Ctrl and Alt, generic or sided,
// for the left-hand key unless the event is marked extended, which makes it the right-hand one.
// Mouse moves place the pointer that GetCursorPos reads as measured: an absolute coordinate d
// becomes the pixel d × extent ÷ 65536 (truncated), a relative move of more than 6 pixels is
// doubled, and the pointer stays on the screen.
#include <algorithm>
#include <deque>
#include <mutex>

#include "module_table.h"
#include "standin_control.h"
#include "user32_internal.h"

namespace {

constexpr SHORT kDown = static_cast<SHORT>(0xFF80);  // GetKeyState sign-extends the down bit
constexpr SHORT kToggled = 0x0001;

struct InputState {
  std::mutex lock;
  std::deque<standin::SentInput> sent;
  int calls = 0;
  int refuseFrom = 0;
  int refuseCount = 0;
  bool delivered = true;
  SHORT keys[256] = {};
  LONG pointerX = 0, pointerY = 0;
};

InputState& Input() {
  static InputState* state = new InputState;  // outlives every static destructor
  return *state;
}

bool IsDown(const InputState& state, int key) {
  return (state.keys[key] & 0x80) != 0;
}

void Move(InputState& state, int key, bool down) {
  const SHORT toggle = static_cast<SHORT>(state.keys[key] & kToggled);
  if (down) {
    const bool flips = !IsDown(state, key);
    state.keys[key] = static_cast<SHORT>(kDown | (flips ? toggle ^ kToggled : toggle));
  } else {
    state.keys[key] = toggle;
  }
}

// The generic key of a pair is down while either hand's is.
void MoveKey(InputState& state, int key, bool down, bool extended) {
  struct Sides {
    int generic, left, right;
  };
  static const Sides kSides[] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
                                 {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
                                 {VK_MENU, VK_LMENU, VK_RMENU}};
  for (const Sides& s : kSides) {
    if (key != s.generic && key != s.left && key != s.right) continue;
    Move(state, extended ? s.right : s.left, down);
    Move(state, s.generic, IsDown(state, s.left) || IsDown(state, s.right));
    return;
  }
  Move(state, key, down);
}

LONG OnScreen(int64_t position, int extent) {
  return static_cast<LONG>(std::clamp<int64_t>(position, 0, std::max(extent, 1) - 1));
}

LONG Accelerated(LONG motion) {
  return motion > 6 || motion < -6 ? motion * 2 : motion;
}

void MovePointer(InputState& state, const MOUSEINPUT& mouse) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  if (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE) {
    state.pointerX = OnScreen(int64_t{mouse.dx} * width / 65536, width);
    state.pointerY = OnScreen(int64_t{mouse.dy} * height / 65536, height);
  } else {
    state.pointerX = OnScreen(int64_t{state.pointerX} + Accelerated(mouse.dx), width);
    state.pointerY = OnScreen(int64_t{state.pointerY} + Accelerated(mouse.dy), height);
  }
}

void Deliver(InputState& state, const INPUT& input) {
  if (input.type == INPUT_KEYBOARD) {
    const int key = input.ki.wVk & 0xFF;
    if (key != 0) {
      MoveKey(state, key, (input.ki.dwFlags & KEYEVENTF_KEYUP) == 0,
              (input.ki.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0);
    }
  } else if (input.type == INPUT_MOUSE) {
    if (input.mi.dwFlags & MOUSEEVENTF_MOVE) MovePointer(state, input.mi);
    struct Button {
      DWORD down, up;
      int key;
    };
    static const Button kButtons[] = {{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, VK_LBUTTON},
                                      {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, VK_RBUTTON},
                                      {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, VK_MBUTTON}};
    for (const Button& b : kButtons) {
      if (input.mi.dwFlags & b.down) Move(state, b.key, true);
      if (input.mi.dwFlags & b.up) Move(state, b.key, false);
    }
  }
}

void Record(InputState& state, const INPUT& input, bool inserted) {
  if (state.sent.size() == standin::kSentInputKept) state.sent.pop_front();
  state.sent.push_back({input, inserted});
}

}  // namespace

UINT WINAPI SendInput(UINT inputCount, LPINPUT inputs, int size) {
  // Measured on Win32: no events, or a record size other than INPUT's, is refused as a whole.
  if (inputCount == 0 || inputs == nullptr || size != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  const int call = state.calls++;
  const bool refused = call >= state.refuseFrom && call - state.refuseFrom < state.refuseCount;
  const bool hardware = std::any_of(
      inputs, inputs + inputCount, [](const INPUT& input) { return input.type == INPUT_HARDWARE; });
  for (UINT i = 0; i < inputCount; ++i) Record(state, inputs[i], !refused && !hardware);
  if (hardware) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  if (refused) return 0;
  // Other unknown types are taken and do nothing, as on Win32.
  if (state.delivered) {
    for (UINT i = 0; i < inputCount; ++i) Deliver(state, inputs[i]);
  }
  return inputCount;
}

SHORT WINAPI GetKeyState(int virtualKey) {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.keys[virtualKey & 0xFF];
}

// Measured: without a POINT, FALSE and the last error as it was.
BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  point->x = state.pointerX;
  point->y = state.pointerY;
  return TRUE;
}

namespace standin {

void CopyKeyStates(short (&states)[256]) {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  for (int key = 0; key < 256; ++key) states[key] = state.keys[key];
}

std::vector<SentInput> SentInputs() {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  return {state.sent.begin(), state.sent.end()};
}

void ClearSentInputs() {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  state.sent.clear();
}

void RefuseInputCalls(int skip, int count) {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  state.refuseFrom = state.calls + std::max(skip, 0);
  state.refuseCount = std::max(count, 0);
}

void SetInputDelivered(bool delivered) {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  state.delivered = delivered;
}

void SetKeyState(int virtualKey, uint16_t keyState) {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  state.keys[virtualKey & 0xFF] = static_cast<SHORT>(keyState);
}

void ResetInput() {
  InputState& state = Input();
  std::lock_guard<std::mutex> guard(state.lock);
  state.sent.clear();
  state.calls = 0;
  state.refuseFrom = 0;
  state.refuseCount = 0;
  state.delivered = true;
  std::fill(std::begin(state.keys), std::end(state.keys), SHORT{0});
  state.pointerX = state.pointerY = 0;
}

}  // namespace standin
