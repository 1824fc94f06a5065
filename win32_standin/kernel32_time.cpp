// KERNEL32: the millisecond tick count, from the system's monotonic clock unless a test holds
// it. It wraps to 0 after 2^32 ms, as on Win32.
#include <ctime>
#include <mutex>

#include "standin_messages_control.h"

namespace {

struct TickState {
  std::mutex lock;
  bool held = false;
  uint32_t ticks = 0;
  uint32_t step = 0;
};

TickState& Ticks() {
  static TickState* state = new TickState;
  return *state;
}

uint32_t SystemTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace

DWORD WINAPI GetTickCount(void) {
  TickState& state = Ticks();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.held) return SystemTicks();
  const uint32_t now = state.ticks;
  state.ticks += state.step;  // unsigned: wraps as the system's count does
  return now;
}

namespace standin {

void SetTickCount(uint32_t ticks) {
  TickState& state = Ticks();
  std::lock_guard<std::mutex> guard(state.lock);
  state.held = true;
  state.ticks = ticks;
}

void SetTickStep(uint32_t step) {
  TickState& state = Ticks();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.held) {
    state.held = true;
    state.ticks = SystemTicks();
  }
  state.step = step;
}

uint32_t PeekTickCount() {
  TickState& state = Ticks();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.held ? state.ticks : SystemTicks();
}

void ResetTickCount() {
  TickState& state = Ticks();
  std::lock_guard<std::mutex> guard(state.lock);
  state.held = false;
  state.ticks = 0;
  state.step = 0;
}

}  // namespace standin
