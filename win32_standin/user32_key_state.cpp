// USER32: the key states a polling loop reads, over the keys that SendInput and the tests move
// (user32_input.cpp). GetKeyboardState gives each key's down bit (0x80) and toggle bit (0x01);
// GetAsyncKeyState gives the down bit as 0x8000 and, on the first read after a press, 0x0001.
#include <mutex>

#include "module_table.h"
#include "standin_messages_control.h"
#include "user32_internal.h"

namespace {

struct AsyncState {
  std::mutex lock;
  bool seenDown[256] = {};  // down at the last GetAsyncKeyState of the key
};

AsyncState& Async() {
  static AsyncState* state = new AsyncState;
  return *state;
}

}  // namespace

BOOL WINAPI GetKeyboardState(BYTE* keyState) {
  if (keyState == nullptr) return FALSE;
  // One look at the whole keyboard: a frame loop reads it every frame.
  short states[256];
  standin::CopyKeyStates(states);
  for (int key = 0; key < 256; ++key) keyState[key] = static_cast<BYTE>(states[key] & 0x81);
  return TRUE;
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  const bool down = (GetKeyState(virtualKey) & 0x8000) != 0;
  AsyncState& state = Async();
  std::lock_guard<std::mutex> guard(state.lock);
  const bool pressed = down && !state.seenDown[virtualKey];
  state.seenDown[virtualKey] = down;
  return static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 0x0001 : 0));
}

namespace standin {

void ResetAsyncKeyPresses() {
  AsyncState& state = Async();
  std::lock_guard<std::mutex> guard(state.lock);
  for (bool& seen : state.seenDown) seen = false;
}

}  // namespace standin
