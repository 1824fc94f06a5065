// Real top-level windows for controls, on the Windows build: the window's own device context is
// what the control's graphics hand out, so that a plug-in draws into a window of the real window
// system, and the window's messages run the host's behaviour for it (WM_PAINT the redraw entry,
// WM_CLOSE the close entry). Natively there is no window system, and nothing is made.
#include <algorithm>

#include "pixel_surfaces.h"

namespace hostsim {

#if defined(_WIN32)

namespace {

constexpr wchar_t kWindowClass[] = L"HostSimControlWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kWindowX = 32, kWindowY = 32;  // top left on the screen, clear of its edge

PixelSurface* SurfaceOf(HWND window) {
  return reinterpret_cast<PixelSurface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The control the window shows, while it is open and its host is the one answering services.
REALobject OpenControl(PixelSurface* s) {
  if (s == nullptr || s->controlClosed || !Host::HasCurrent()) return nullptr;
  return Host::Current().isLiveObject(s->control) ? s->control : nullptr;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PixelSurface* s = SurfaceOf(window);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the control paints the whole client area
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      if (REALobject control = OpenControl(s)) {
        // Nothing may unwind through the system's dispatch; a bad call is the host's problem.
        try {
          Host::Current().redrawControl(control);
        } catch (const std::exception& e) {
          Host::Current().addProblem(std::string("redraw from WM_PAINT: ") + e.what());
        }
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      // As the host closes a window: its controls close, and the window stays (hidden) for as
      // long as the host's objects may still reach its device context.
      if (REALobject control = OpenControl(s)) {
        try {
          Host::Current().closeControl(control);
        } catch (const std::exception& e) {
          Host::Current().addProblem(std::string("close from WM_CLOSE: ") + e.what());
        }
      }
      ShowWindow(window, SW_HIDE);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW c = {};
    c.cbSize = sizeof c;
    c.style = CS_OWNDC;  // one DC for the window's life, as the graphics object hands it out
    c.lpfnWndProc = &WindowProcedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.lpszClassName = kWindowClass;
    return RegisterClassExW(&c) != 0;
  }();
  return registered;
}

std::wstring Wide(const std::string& text) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

void DestroyRealWindow(PixelSurface& surface) {
  HWND window = static_cast<HWND>(surface.window);
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);  // no message reaches the surface from now on
  DestroyWindow(window);
  surface.window = nullptr;
}

bool Host::showInRealWindow(REALobject control, const std::string& title) {
  SimObject* live = ControlObject(*this, control);
  DrawingData* d = DrawingOf(live, true);
  if (d->surface || !RegisterWindowClass()) return false;
  const hostabi::HostRect b = BoundsOf(*this, live);
  const int width = std::max<int>(b.right, 1), height = std::max<int>(b.bottom, 1);
  RECT frame = {0, 0, width, height};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  // Without a display Wine makes no window, and says nothing of why.
  HWND window = CreateWindowExW(0, kWindowClass, Wide(title).c_str(), kWindowStyle, kWindowX,
                                kWindowY, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return false;
  auto surface = std::make_shared<PixelSurface>();
  surface->window = window;
  surface->dc = GetDC(window);
  surface->width = width;
  surface->height = height;
  surface->depth = 32;
  surface->isWindow = true;
  surface->control = control;
  surface->sent = MakeSurface(width, height, 32);
  if (surface->dc == nullptr || !surface->sent) return false;  // the surface destroys the window
  BitBlt(surface->sent->dc, 0, 0, width, height, nullptr, 0, 0, WHITENESS);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(surface.get()));
  Windows().push_back(surface.get());
  d->surface = std::move(surface);
  ShowWindow(window, SW_SHOWNORMAL);  // its first WM_PAINT comes with the next messages pumped
  return true;
}

void* Host::realWindow(REALobject control) const {
  DrawingData* d = DrawingOf(ControlObject(*this, control));
  return d && d->surface ? d->surface->window : nullptr;
}

bool Host::pumpMessagesUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
      if (done()) return true;
    }
    if (done()) return true;
    const DWORD waited = GetTickCount() - start;
    if (waited >= static_cast<DWORD>(std::max(timeoutMilliseconds, 0))) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(10, timeoutMilliseconds - waited),
                              QS_ALLINPUT);
  }
}

#else

void DestroyRealWindow(PixelSurface& surface) {
  surface.window = nullptr;
}

bool Host::showInRealWindow(REALobject control, const std::string&) {
  ControlObject(*this, control);  // the same checks as on Windows
  return false;
}

void* Host::realWindow(REALobject control) const {
  ControlObject(*this, control);
  return nullptr;
}

bool Host::pumpMessagesUntil(const std::function<bool()>& done, int) {
  return done();  // no window system, so no messages: nothing can change while waiting
}

#endif

}  // namespace hostsim
