// The input side of the test environment on the native build: SendInput's stream, the screen,
// the foreground window, key states and the layout name, all kept by the stand-in.
#include "standin_control.h"
#include "test_environment.h"

namespace testenv {

std::vector<InputRecord> Environment::sentInput() const {
  std::vector<InputRecord> records;
  for (const standin::SentInput& sent : standin::SentInputs()) {
    InputRecord r;
    r.type = sent.input.type;
    if (r.type == INPUT_KEYBOARD) {
      r.wVk = sent.input.ki.wVk;
      r.wScan = sent.input.ki.wScan;
      r.dwFlags = sent.input.ki.dwFlags;
      r.time = sent.input.ki.time;
      r.dwExtraInfo = sent.input.ki.dwExtraInfo;
    } else {
      r.dx = sent.input.mi.dx;
      r.dy = sent.input.mi.dy;
      r.mouseData = sent.input.mi.mouseData;
      r.dwFlags = sent.input.mi.dwFlags;
      r.time = sent.input.mi.time;
      r.dwExtraInfo = sent.input.mi.dwExtraInfo;
    }
    r.inserted = sent.inserted;
    records.push_back(r);
  }
  return records;
}

void Environment::clearSentInput() {
  standin::ClearSentInputs();
}

// The stand-in is the system here: forwarded input reaches its keyboard state.
void Environment::forwardInput(bool forward) {
  standin::SetInputDelivered(forward);
}

void Environment::refuseInput(int skip, int count) {
  standin::RefuseInputCalls(skip, count);
}

void Environment::setScreenSize(int width, int height) {
  standin::SetScreenSize(width, height);
}

void Environment::setForegroundWindow(const std::u16string& title, uint32_t processId) {
  standin::SetForegroundTestWindow(title, processId);
}

void Environment::setNoForegroundWindow() {
  standin::SetNoForegroundWindow();
}

void Environment::setKeyState(int virtualKey, uint16_t state) {
  standin::SetKeyState(virtualKey, state);
}

void Environment::setKeyboardLayoutName(const std::u16string& name) {
  standin::SetKeyboardLayoutName(name);
}

void Environment::failKeyboardLayoutName() {
  standin::FailKeyboardLayoutName();
}

void Environment::setDeadKey(int virtualKey, uint16_t character) {
  standin::SetDeadKey(virtualKey, character);
}

}  // namespace testenv
