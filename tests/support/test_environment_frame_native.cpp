// The frame-loop side of the test environment on the native build: the stand-in holds the tick
// count and its queue; dispatching a work message runs the work through the stand-in's handler
// for thread messages.
#include <map>
#include <utility>

#include "frame_controls.h"
#include "standin_messages_control.h"
#include "test_environment.h"

namespace testenv {
namespace {

struct WorkQueue {
  std::map<WPARAM, std::function<void()>> waiting;
  WPARAM next = 1;
};

WorkQueue& Work() {
  static WorkQueue* work = new WorkQueue;
  return *work;
}

void RunWork(const MSG& message) {
  if (message.message != kWorkMessage) return;
  WorkQueue& work = Work();
  auto found = work.waiting.find(message.wParam);
  if (found == work.waiting.end()) return;
  std::function<void()> run = std::move(found->second);
  work.waiting.erase(found);
  run();  // may post and pump further work
}

}  // namespace

void ResetFrameControls() {
  standin::ResetTickCount();
  standin::ResetMessages();
  Work().waiting.clear();
}

void Environment::setTickCount(uint32_t ticks) {
  standin::SetTickCount(ticks);
}

void Environment::setTickStep(uint32_t step) {
  standin::SetTickStep(step);
}

void Environment::advanceTickCount(uint32_t milliseconds) {
  standin::SetTickCount(standin::PeekTickCount() + milliseconds);
}

uint32_t Environment::tickCount() const {
  return standin::PeekTickCount();
}

void Environment::postWork(std::function<void()> work) {
  WorkQueue& queue = Work();
  const WPARAM id = queue.next++;
  queue.waiting.emplace(id, std::move(work));
  standin::SetThreadMessageHandler(&RunWork);
  PostMessageA(nullptr, kWorkMessage, id, 0);
}

int Environment::pendingWork() const {
  return static_cast<int>(Work().waiting.size());
}

}  // namespace testenv
