// The frame-loop side of the test environment on Windows. GetTickCount answers the held count
// while one is set. Work travels through the system's own queue as a thread message, so the
// plug-in's PeekMessageA is the system's; the redirected DispatchMessageA runs the work and hands
// every other message on to the system.
#include <map>
#include <mutex>
#include <utility>

#include "frame_controls.h"
#include "frame_redirects_win32.h"
#include "test_environment.h"

namespace testenv {
namespace frame {

DWORD(WINAPI* gGetTickCount)();
LRESULT(WINAPI* gDispatchMessageA)(const MSG*);

namespace {

struct State {
  std::mutex lock;
  bool held = false;
  DWORD ticks = 0;
  DWORD step = 0;
  std::map<WPARAM, std::function<void()>> waiting;
  WPARAM next = 1;
};

State& TheState() {
  static State* state = new State;  // the replacements may run during static destruction
  return *state;
}

}  // namespace

DWORD WINAPI StandInGetTickCount() {
  {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.held) {
      const DWORD now = state.ticks;
      state.ticks += state.step;
      return now;
    }
  }
  return gGetTickCount();
}

LRESULT WINAPI StandInDispatchMessageA(const MSG* message) {
  if (message != nullptr && message->hwnd == nullptr && message->message == kWorkMessage) {
    std::function<void()> run;
    {
      State& state = TheState();
      std::lock_guard<std::mutex> guard(state.lock);
      auto found = state.waiting.find(message->wParam);
      if (found != state.waiting.end()) {
        run = std::move(found->second);
        state.waiting.erase(found);
      }
    }
    if (run) run();  // unlocked: the work may post and pump further work
    return 0;
  }
  return gDispatchMessageA(message);
}

}  // namespace frame

using frame::TheState;

void ResetFrameControls() {
  // Work messages a test left in the queue go with their work.
  MSG message;
  while (
      PeekMessageA(&message, reinterpret_cast<HWND>(-1), kWorkMessage, kWorkMessage, PM_REMOVE)) {
  }
  std::map<WPARAM, std::function<void()>> dropped;
  {
    frame::State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.held = false;
    state.ticks = 0;
    state.step = 0;
    std::swap(dropped, state.waiting);
  }
}

void Environment::setTickCount(uint32_t ticks) {
  frame::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.held = true;
  state.ticks = ticks;
}

void Environment::setTickStep(uint32_t step) {
  frame::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.held) {
    state.held = true;
    state.ticks = frame::gGetTickCount();
  }
  state.step = step;
}

void Environment::advanceTickCount(uint32_t milliseconds) {
  frame::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.held) {
    state.held = true;
    state.ticks = frame::gGetTickCount();
  }
  state.ticks += milliseconds;
}

uint32_t Environment::tickCount() const {
  frame::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.held ? state.ticks : frame::gGetTickCount();
}

void Environment::postWork(std::function<void()> work) {
  WPARAM id = 0;
  {
    frame::State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    id = state.next++;
    state.waiting.emplace(id, std::move(work));
  }
  PostThreadMessageA(GetCurrentThreadId(), kWorkMessage, id, 0);
}

int Environment::pendingWork() const {
  frame::State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  return static_cast<int>(state.waiting.size());
}

}  // namespace testenv
