// USER32: the screen's size and the windows a process can ask about. A session without windows
// has only the desktop window, which is then the foreground window: it belongs to another
// process (the desktop's), has no title, and its handle is the one Win32 gives it.
#include <algorithm>
#include <map>
#include <mutex>

#include "module_table.h"
#include "standin_control.h"
#include "user32_internal.h"

namespace {

// As measured in a fresh session.
const HWND kDesktopWindow = reinterpret_cast<HWND>(uintptr_t{0x00010020});
constexpr DWORD kDesktopProcessId = 76;
constexpr DWORD kDesktopThreadId = 80;
constexpr int kDefaultScreenWidth = 1024;
constexpr int kDefaultScreenHeight = 768;

struct Window {
  std::u16string title;
  DWORD processId;
  DWORD threadId;
};

struct WindowState {
  std::mutex lock;
  int screenWidth = kDefaultScreenWidth;
  int screenHeight = kDefaultScreenHeight;
  std::map<HWND, Window> windows;
  HWND foreground = kDesktopWindow;
  uintptr_t nextHandle = 0x00020024;
};

WindowState& Windows() {
  static WindowState* state = new WindowState;
  return *state;
}

const Window* Find(WindowState& state, HWND window) {
  static const Window kDesktop{u"", kDesktopProcessId, kDesktopThreadId};
  if (window == kDesktopWindow) return &kDesktop;
  auto found = state.windows.find(window);
  return found == state.windows.end() ? nullptr : &found->second;
}

}  // namespace

int WINAPI GetSystemMetrics(int index) {
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  switch (index) {
    case SM_CXSCREEN:
      return state.screenWidth;
    case SM_CYSCREEN:
      return state.screenHeight;
    default:
      return 0;  // nothing else is part of the subset
  }
}

HWND WINAPI GetDesktopWindow(void) {
  return kDesktopWindow;
}

HWND WINAPI GetForegroundWindow(void) {
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.foreground;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  const Window* w = Find(state, window);
  if (w == nullptr) {  // measured: the process id is left as it was
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId != nullptr) *processId = w->processId;
  return w->threadId;
}

int WINAPI GetWindowTextW(HWND window, LPWSTR text, int capacity) {
  if (text == nullptr || capacity <= 0) return 0;  // measured: the buffer stays untouched
  text[0] = 0;
  // Measured: no window answers 0 and leaves the last error alone; an unknown one sets it.
  if (window == nullptr) return 0;
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  const Window* w = Find(state, window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const size_t count = std::min(w->title.size(), static_cast<size_t>(capacity) - 1);
  w->title.copy(text, count);
  text[count] = 0;
  return static_cast<int>(count);
}

namespace standin {

void SetScreenSize(int width, int height) {
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  state.screenWidth = width;
  state.screenHeight = height;
}

HWND SetForegroundTestWindow(const std::u16string& title, DWORD processId) {
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  const HWND window = reinterpret_cast<HWND>(state.nextHandle);
  state.nextHandle += 4;
  // The window's thread, as Win32 numbers threads after their process.
  state.windows[window] = Window{title, processId, processId + 4};
  state.foreground = window;
  return window;
}

void SetNoForegroundWindow() {
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  state.foreground = nullptr;
}

void ResetWindows() {
  WindowState& state = Windows();
  std::lock_guard<std::mutex> guard(state.lock);
  state.screenWidth = kDefaultScreenWidth;
  state.screenHeight = kDefaultScreenHeight;
  state.windows.clear();
  state.foreground = kDesktopWindow;
}

}  // namespace standin
