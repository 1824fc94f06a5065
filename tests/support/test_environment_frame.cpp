// The frame-loop side of the test environment that is the same on both builds: keys and the
// left button are key states, which each build keeps in its own way.
#include "test_environment.h"

namespace testenv {

namespace {
constexpr uint16_t kKeyDown = 0xFF80;  // as GetKeyState answers for a key held down
constexpr int kLeftButton = 0x01;      // VK_LBUTTON
}  // namespace

void Environment::setKeyDown(int virtualKey, bool down) {
  setKeyState(virtualKey, down ? kKeyDown : 0);
}

void Environment::setLeftButton(bool down) {
  setKeyDown(kLeftButton, down);
}

}  // namespace testenv
