// USER32: each thread's message queue. Posted messages wait in order; a posted quit is a flag
// that PeekMessageA reports only when nothing else posted matches, as on Win32. The stand-in has
// no window procedures, so DispatchMessageA hands thread messages to the handler a test set.
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "module_table.h"
#include "standin_messages_control.h"
#include "user32_internal.h"

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

struct ThreadQueue {
  std::deque<MSG> posted;
  bool quit = false;
  int exitCode = 0;
};

struct MessageState {
  std::mutex lock;
  std::map<std::thread::id, ThreadQueue> queues;
  std::function<void(const MSG&)> handler;
};

MessageState& Messages() {
  static MessageState* state = new MessageState;  // outlives every static destructor
  return *state;
}

ThreadQueue& QueueOfThisThread(MessageState& state) {
  return state.queues[std::this_thread::get_id()];
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool ForWindow(const MSG& m, HWND window) {
  if (window == nullptr) return true;
  if (window == kThreadMessagesOnly) return m.hwnd == nullptr;
  return m.hwnd == window;
}

}  // namespace

BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
  MessageState& state = Messages();
  std::lock_guard<std::mutex> guard(state.lock);
  ThreadQueue& queue = QueueOfThisThread(state);
  const bool remove = (removeMessage & PM_REMOVE) != 0;
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!ForWindow(*it, window) || !InRange(it->message, filterMin, filterMax)) continue;
    if (message != nullptr) *message = *it;
    if (remove) queue.posted.erase(it);
    return TRUE;
  }
  if (queue.quit && InRange(WM_QUIT, filterMin, filterMax)) {
    if (message != nullptr) {
      *message = MSG{};
      message->message = WM_QUIT;
      message->wParam = static_cast<WPARAM>(queue.exitCode);
      message->time = GetTickCount();
    }
    if (remove) queue.quit = false;
    return TRUE;
  }
  // An empty queue leaves the record as it was (measured).
  return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
  // Key messages count as translated; no layout here makes character messages of them.
  if (message == nullptr) return FALSE;
  switch (message->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
  if (message == nullptr || message->hwnd != nullptr) return 0;
  std::function<void(const MSG&)> handler;
  {
    MessageState& state = Messages();
    std::lock_guard<std::mutex> guard(state.lock);
    handler = state.handler;
  }
  // Called unlocked: what it runs may post and dispatch messages of its own.
  if (handler) handler(*message);
  return 0;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to this thread's queue; the stand-in's windows belong to
  // other processes and take no messages.
  if (window != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG m{};
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  MessageState& state = Messages();
  std::lock_guard<std::mutex> guard(state.lock);
  QueueOfThisThread(state).posted.push_back(m);
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  MessageState& state = Messages();
  std::lock_guard<std::mutex> guard(state.lock);
  ThreadQueue& queue = QueueOfThisThread(state);
  queue.quit = true;
  queue.exitCode = exitCode;
}

namespace standin {

void SetThreadMessageHandler(std::function<void(const MSG&)> handler) {
  MessageState& state = Messages();
  std::lock_guard<std::mutex> guard(state.lock);
  state.handler = std::move(handler);
}

int QueuedMessages() {
  MessageState& state = Messages();
  std::lock_guard<std::mutex> guard(state.lock);
  return static_cast<int>(QueueOfThisThread(state).posted.size());
}

void ResetMessages() {
  std::function<void(const MSG&)> handler;
  {
    MessageState& state = Messages();
    std::lock_guard<std::mutex> guard(state.lock);
    state.queues.clear();
    std::swap(handler, state.handler);
  }
  ResetAsyncKeyPresses();
}

}  // namespace standin
