// plughost demo flipbook --window: the demo's scene in a real window of the window system (the
// Windows build, under Wine with a display), with a player sprite that NextFrame moves with the
// arrow keys through KeyTest. The surface's own frame loop runs it, ClickToStop set, until a
// click on the screen ends Run. Someone plays it: a person, or `./run demo`, which drives it from
// another process with Puppetry through plughost call.
//
// It prints one line per fact, for whoever drives it to check:
//   window: X Y WIDTH HEIGHT        the client area on the screen, once the window is shown
//   frame: X Y WIDTH HEIGHT         the whole window on the screen, title bar and border too
//   focused: ...                    once a click on the window gave it the focus
//   running                         Run has begun
//   keys: ...                       the frames in which KeyTest saw each arrow key held
//   scene: ...                      the other sprites, their collisions, the scroll
//   player: ...                     where NextFrame found the player, and whether that is
//                                   where the keys it saw moved it
//   run: ...                        how Run ended
//   frame time: ...                 NextFrame to the loop's next message
//   pixels: ...                     the window read back against the frames the surface sent
//   problems: ..., ledger: ...      the simulated host's verdict at the end
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "plughost.h"
#include "png_file.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace plughost {

bool WantsWindow(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--window") != args.end();
}

#if !defined(_WIN32)

int DemoWindow(const std::vector<std::string>&) {
  std::fputs(
      "plughost demo flipbook --window: this build has no window system; run the Windows build "
      "(wine build/win32/bin/plughost.exe ...) with a display\n",
      stderr);
  return 2;
}

#else

namespace {

using hostsim::Host;
using hostsim::ObjectRef;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kStep = 3;  // pixels the player moves per frame and key
constexpr char kTitle[] = "Flipbook demo";

// KeyTest's key codes of the arrow keys, in the order the lines name them.
struct Arrow {
  const char* name;
  int32_t keyCode;
  int dx, dy;
};
constexpr Arrow kArrows[] = {
    {"right", 124, 1, 0}, {"left", 123, -1, 0}, {"up", 126, 0, -1}, {"down", 125, 0, 1}};

struct WindowOptions {
  std::string out = ".";
  std::string screenshot;  // wait for this file before the window goes
  int frameSpeed = 2;
  int sprites = 60;
  int timeoutSeconds = 60;
};

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);  // read line by line by the process that plays
}

// What the demo sees of its window's messages: the left-button releases on it, and the message
// each frame posts to itself, which times the frame up to the loop's next message.
constexpr UINT kFrameTimed = WM_APP + 0x18;
struct WindowWatch {
  WNDPROC previous = nullptr;
  int clicks = 0;
  double frequency = 1;
  std::vector<LONGLONG> frameStart;  // by frame number
  std::vector<double> frameMillis;
} gWatch;

LONGLONG Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

LRESULT CALLBACK WatchWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kFrameTimed && wParam < gWatch.frameStart.size()) {
    gWatch.frameMillis.push_back(1000.0 * static_cast<double>(Now() - gWatch.frameStart[wParam]) /
                                 gWatch.frequency);
    return 0;
  }
  if (message == WM_LBUTTONUP) ++gWatch.clicks;
  return CallWindowProcW(gWatch.previous, window, message, wParam, lParam);
}

bool LeftButtonDown() {
  return (static_cast<uint16_t>(GetAsyncKeyState(VK_LBUTTON)) & 0x8000) != 0;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A sprite of the scene, at a place in the view.
struct Mover {
  ObjectRef sprite;
  int x, y, dx, dy;
  int group;
  int hitFrames;  // frames left showing the hit picture
};

// The frames in which one key was seen held.
struct KeySeen {
  int frames = 0, first = 0, last = 0;
};

}  // namespace

int DemoWindow(const std::vector<std::string>& args) {
  WindowOptions o;
  bool ok = !args.empty() && args[0] == "flipbook";
  for (size_t i = 1; ok && i < args.size(); ++i) {
    const std::string& a = args[i];
    const char* next = i + 1 < args.size() ? args[i + 1].c_str() : nullptr;
    if (a == "--window") continue;
    ok = next != nullptr;
    if (ok && a == "--out") {
      o.out = next;
    } else if (ok && a == "--screenshot") {
      o.screenshot = next;
    } else if (ok && a == "--frame-speed") {
      ok = ParseWhole(next, 0, 60, &o.frameSpeed);
    } else if (ok && a == "--sprites") {
      ok = ParseWhole(next, 0, 1000, &o.sprites);
    } else if (ok && a == "--timeout") {
      ok = ParseWhole(next, 1, 3600, &o.timeoutSeconds);
    } else {
      ok = false;
    }
    ++i;
  }
  if (!ok) {
    std::fputs(
        "usage: plughost demo flipbook --window [--out DIR] [--frame-speed N] [--sprites N] "
        "[--timeout SECONDS] [--screenshot FILE]\n",
        stderr);
    return 2;
  }

  Host host;
  if (!host.load(ResolvePluginPath("flipbook"))) {
    std::fprintf(stderr, "plughost demo: %s\n", host.problemReport().c_str());
    return 1;
  }
  ObjectRef surface = host.newInstance("SpriteSurface");
  REALobject control = surface.get();
  host.setControlBounds(control, 0, 0, kWidth, kHeight);
  if (!host.showInRealWindow(control, kTitle)) {
    std::fputs("plughost demo: no window could be made (no display?)\n", stderr);
    return 3;
  }
  const auto window = static_cast<HWND>(host.realWindow(control));
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  gWatch.frequency = static_cast<double>(frequency.QuadPart);
  gWatch.previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchWindow)));

  ObjectRef backdrop = Backdrop(host);
  // As in the window surface's demo: two collision groups, each with its hit picture.
  std::vector<ObjectRef> pictures = {Disc(host, 0xD03030, 0x801010), Disc(host, 0xFFD040, 0xB08000),
                                     Disc(host, 0x3070E0, 0x103080),
                                     Disc(host, 0x40E0A0, 0x008050)};
  ObjectRef playerPicture = Disc(host, 0xFFB020, 0x202020);
  PaintGrid(host, control);
  // Before the control opens: only then does the surface test collisions at all.
  std::vector<Mover> movers;
  host.setEventHandler<REALobject, REALobject>(
      control, "Collision", [&](REALobject, REALobject s1, REALobject s2) {
        for (Mover& m : movers) {
          if (m.sprite.get() != s1 && m.sprite.get() != s2) continue;
          if (m.hitFrames == 0)
            host.setProperty<ObjectRef>(m.sprite.get(), "Image", pictures[2 * m.group + 1]);
          m.hitFrames = 10;
        }
      });
  host.openControl(control);
  host.setProperty<int32_t>(control, "Depth", 32);
  host.setProperty<ObjectRef>(control, "Backdrop", backdrop);
  host.setProperty<int32_t>(control, "FrameSpeed", o.frameSpeed);
  host.setProperty<bool>(control, "ClickToStop", true);

  uint32_t seed = 2718;
  auto random = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < o.sprites; ++i) {
    Mover m{nullptr,
            random(kWidth - kSpriteSize),
            random(kHeight - kSpriteSize),
            (random(2) == 0 ? -1 : 1) * (1 + random(3)),
            (random(2) == 0 ? -1 : 1) * (1 + random(3)),
            i % 2,
            0};
    m.sprite = host.callMethod<ObjectRef>(control, "NewSprite", pictures[2 * m.group], m.x, m.y);
    if (!m.sprite) break;
    host.setProperty<int32_t>(m.sprite.get(), "Group", m.group + 1);
    movers.push_back(std::move(m));
  }
  // The player takes no part in collisions and is drawn over everything.
  const int32_t startX = 80, startY = kHeight - 120;
  ObjectRef player =
      host.callMethod<ObjectRef>(control, "NewSprite", playerPicture, startX, startY);
  host.setProperty<int32_t>(player.get(), "Priority", 100000);

  // Shown, and its first paint through the host's redraw entry.
  host.pumpMessagesUntil([] { return false; }, 300);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  Say("window: %ld %ld %d %d\n", origin.x, origin.y, kWidth, kHeight);
  RECT outline = {};
  GetWindowRect(window, &outline);
  Say("frame: %ld %ld %ld %ld\n", outline.left, outline.top, outline.right - outline.left,
      outline.bottom - outline.top);

  // Without a window manager Wine gives the focus to no window by itself once one has closed;
  // the player's first click gives it. The demo waits for that click on its window.
  const bool foregroundAtFirst = GetForegroundWindow() == window;
  const DWORD waitStart = GetTickCount();
  const bool focused = host.pumpMessagesUntil(
      [&] { return gWatch.clicks > 0 && GetForegroundWindow() == window && !LeftButtonDown(); },
      o.timeoutSeconds * 1000);
  if (!focused) {
    std::fprintf(stderr, "plughost demo: no click gave the window the focus in %d s\n",
                 o.timeoutSeconds);
    return 1;
  }
  Say("focused: after %lu ms; the window was %sthe foreground window before the click\n",
      GetTickCount() - waitStart, foregroundAtFirst ? "" : "not ");
  // Keys pressed while the focus settles can be read as up once it has: Wine's X11 side takes the
  // keyboard state again from the X server, where SendInput pressed nothing.
  host.pumpMessagesUntil([] { return false; }, 300);

  int frame = 0;
  bool gaveUp = false;
  KeySeen seen[4];
  // The player's place in the view: where the keys seen so far put it, and the frames that found
  // it elsewhere.
  int expectX = startX, expectY = startY;
  int offCourse = 0;
  int firstX = 0, firstY = 0, lastX = 0, lastY = 0;
  double handlerMillis = 0;  // in NextFrame itself, the program's part of the frame
  const int interval = o.frameSpeed * 100000 / 6000;
  const int giveUpFrame = o.timeoutSeconds * 1000 / std::max(interval, 1);
  host.setEventHandler<>(control, "NextFrame", [&](REALobject self) {
    ++frame;
    gWatch.frameStart.resize(static_cast<size_t>(frame) + 1);
    gWatch.frameStart[frame] = Now();
    PostMessageW(window, kFrameTimed, static_cast<WPARAM>(frame), 0);
    // The view drifts right and sways up and down, as in the window surface's demo; everything
    // keeps its place in the view unless it moves.
    const int32_t scrollX = host.getProperty<int32_t>(self, "ScrollX");
    const int32_t scrollY = host.getProperty<int32_t>(self, "ScrollY");
    const int32_t sx = 2, sy = (frame / 60) % 2 == 0 ? 1 : -1;
    const int32_t x = host.getProperty<int32_t>(player.get(), "X") - scrollX;
    const int32_t y = host.getProperty<int32_t>(player.get(), "Y") - scrollY;
    if (frame == 1) firstX = x, firstY = y;
    lastX = x;
    lastY = y;
    if (x != expectX || y != expectY) ++offCourse;
    int dx = 0, dy = 0;
    for (int k = 0; k < 4; ++k) {
      if (!host.callMethod<bool>(self, "KeyTest", kArrows[k].keyCode)) continue;
      if (seen[k].frames++ == 0) seen[k].first = frame;
      seen[k].last = frame;
      dx += kStep * kArrows[k].dx;
      dy += kStep * kArrows[k].dy;
    }
    expectX = std::clamp(x + dx, 0, kWidth - kSpriteSize);
    expectY = std::clamp(y + dy, 0, kHeight - kSpriteSize);
    host.setProperty<int32_t>(player.get(), "X", scrollX + sx + expectX);
    host.setProperty<int32_t>(player.get(), "Y", scrollY + sy + expectY);
    for (Mover& m : movers) {
      m.x += m.dx;
      m.y += m.dy;
      if (m.x < 0 || m.x > kWidth - kSpriteSize) m.dx = -m.dx, m.x += 2 * m.dx;
      if (m.y < 0 || m.y > kHeight - kSpriteSize) m.dy = -m.dy, m.y += 2 * m.dy;
      host.setProperty<int32_t>(m.sprite.get(), "X", scrollX + sx + m.x);
      host.setProperty<int32_t>(m.sprite.get(), "Y", scrollY + sy + m.y);
      if (m.hitFrames > 0 && --m.hitFrames == 0)
        host.setProperty<ObjectRef>(m.sprite.get(), "Image", pictures[2 * m.group]);
    }
    host.callMethod<void>(self, "Scroll", sx, sy);
    handlerMillis +=
        1000.0 * static_cast<double>(Now() - gWatch.frameStart[frame]) / gWatch.frequency;
    if (frame >= giveUpFrame) {
      gaveUp = true;
      host.callMethod<void>(self, "Stop");
    }
  });

  host.clearWindowCopies(control);
  Say("running\n");
  const DWORD runStart = GetTickCount();
  host.callMethod<void>(control, "Run");
  const DWORD runMillis = GetTickCount() - runStart;
  const bool buttonDownAtEnd = LeftButtonDown();
  const size_t copies = host.windowCopies(control).size();

  std::string keys;
  for (int k = 0; k < 4; ++k) {
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %d", k ? ", " : "", kArrows[k].name, seen[k].frames);
    keys += part;
    if (seen[k].frames > 0) {
      std::snprintf(part, sizeof part, " (frames %d-%d)", seen[k].first, seen[k].last);
      keys += part;
    }
  }
  Say("keys: %s, of %d frames\n", keys.c_str(), frame);
  Say("scene: %d sprites in two collision groups, %d collisions raised; the view scrolled to "
      "(%d, %d)\n",
      static_cast<int>(movers.size()), host.eventCalls(control, "Collision"),
      host.getProperty<int32_t>(control, "ScrollX"), host.getProperty<int32_t>(control, "ScrollY"));
  Say("player: in the view from (%d, %d) to (%d, %d), moved (%+d, %+d); %s\n", firstX, firstY,
      lastX, lastY, lastX - firstX, lastY - firstY,
      offCourse == 0 ? "in every frame where the keys seen had put it"
                     : (std::to_string(offCourse) + " frames found it elsewhere").c_str());
  if (gaveUp) {
    Say("run: gave up after %d frames (%lu ms) without a click\n", frame, runMillis);
  } else {
    Say("run: ended by a click after %d frames (%lu ms); left button %s when Run returned\n", frame,
        runMillis, buttonDownAtEnd ? "down" : "up");
  }
  // The message posted by the last frame is still to come.
  host.pumpMessagesUntil([] { return false; }, 300);
  double mean = 0, worst = 0;
  for (double ms : gWatch.frameMillis) {
    mean += ms;
    worst = std::max(worst, ms);
  }
  const double timed = static_cast<double>(gWatch.frameMillis.size());
  if (timed > 0) mean /= timed;
  Say("frame time: mean %.3f ms, worst %.3f ms over %d frames, from NextFrame to the loop's next "
      "message (%.3f ms of it in NextFrame's own work); %.1f copies into the window per frame\n",
      mean, worst, static_cast<int>(timed), frame > 0 ? handlerMillis / frame : 0.0,
      frame > 0 ? static_cast<double>(copies) / frame : 0.0);

  const hostsim::WindowImage shown = host.windowImage(control);
  const hostsim::WindowImage sent = host.windowImageSent(control);
  int differing = 0, firstDifference = -1;
  for (size_t i = 0; i < shown.pixels.size() && i < sent.pixels.size(); ++i) {
    if (shown.pixels[i] == sent.pixels[i]) continue;
    if (differing++ == 0) firstDifference = static_cast<int>(i);
  }
  const bool same = shown.pixels.size() == sent.pixels.size() && differing == 0;
  if (same) {
    Say("pixels: the window shows the frame the surface sent (%d x %d)\n", shown.width,
        shown.height);
  } else {
    Say("pixels: the window differs from the frame the surface sent in %d pixels, first at "
        "(%d, %d): 0x%06X shown, 0x%06X sent\n",
        differing, firstDifference % std::max(shown.width, 1),
        firstDifference / std::max(shown.width, 1), shown.pixels[firstDifference],
        sent.pixels[firstDifference]);
  }
  const std::string picture = o.out + "/flipbook-window.png";
  const bool written = WriteStoredPng(picture, shown);
  Say("picture: %s%s\n", picture.c_str(), written ? "" : " could not be written");
  if (!o.screenshot.empty()) {
    Say("screenshot: waiting for %s\n", o.screenshot.c_str());
    if (!host.pumpMessagesUntil([&] { return FileExists(o.screenshot); }, 30000))
      Say("screenshot: none came\n");
  }

  for (Mover& m : movers) host.callMethod<void>(m.sprite.get(), "Close");
  movers.clear();
  host.callMethod<void>(player.get(), "Close");
  player = nullptr;
  host.closeControl(control);
  host.clearEventHandler(control, "NextFrame");
  host.clearEventHandler(control, "Collision");
  host.clearEventHandler(control, "PaintTile");
  surface = nullptr;
  backdrop = nullptr;
  pictures.clear();
  playerPicture = nullptr;
  const std::string problems = host.problemReport();
  // The library's shared tile picture lives as long as the library: the one reference kept.
  std::vector<const void*> kept;
  for (const hostsim::LedgerEntry& e : host.outstanding()) {
    if (e.what.find("Picture 64x64") == 0 && e.where.find("via newPicture") != std::string::npos)
      kept.push_back(e.handle);
  }
  const std::string ledger = host.ledgerReport(kept);
  Say("problems: %s\n", problems.empty() ? "none" : problems.c_str());
  Say("ledger: %s\n", ledger.empty() ? "balanced (the shared tile picture kept)" : ledger.c_str());
  return !gaveUp && offCourse == 0 && same && written && problems.empty() && ledger.empty() ? 0 : 1;
}

#endif

}  // namespace plughost
