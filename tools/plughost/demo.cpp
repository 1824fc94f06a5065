// plughost demo flipbook: a scene on a sprite surface, run by the surface's own frame loop, with
// the window written out as pictures and one line of figures.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "plughost.h"
#include "test_environment.h"

namespace plughost {
namespace {

using hostsim::Host;
using hostsim::ObjectRef;
using Clock = std::chrono::steady_clock;

// The control's bounds, the PNG size and the limits at which sprites bounce all use these two
// sizes, so they have to change together.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct DemoOptions {
  std::string out = ".";
  int frames = 300;
  int sprites = 200;
  int depth = 32;
};

// The control's window as 8-bit RGB rows, written as a PNG.
bool WritePng(Host& host, REALobject control, const std::string& path) {
  // Binary mode matters on Windows, where text mode would alter each 0x0A byte of the picture.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero and leads
  // into the cleanup. The null checks come first because png_jmpbuf needs a valid png.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(kWidth * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t rgb = host.windowPixel(control, x, y);
      // The pixel is 0xRRGGBB and the casts keep the low 8 bits: 0xD03030 gives D0, 30, 30.
      row[x * 3] = static_cast<png_byte>(rgb >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(rgb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only at the close, so a failure there means the picture is
  // incomplete.
  return std::fclose(file) == 0;
}

// A sprite and its motion, kept relative to the view so that scrolling does not affect the
// bouncing. The group is 0 or 1 and indexes the pictures; the sprite's own Group property is one
// higher.
struct Mover {
  ObjectRef sprite;
  int vx, vy;  // position in the view
  int dx, dy;
  int group;
  int hitFrames;  // frames left showing the hit picture
};

}  // namespace

// Returns 2 for bad arguments, 1 when the plug-in does not load, a picture cannot be written or
// the host reports problems, and 0 otherwise.
int Demo(const std::vector<std::string>& args) {
  if (WantsWindow(args)) return DemoWindow(args);
  if (args.empty() || args[0] != "flipbook") {
    std::fputs(
        "usage: plughost demo flipbook [--out DIR] [--frames N] [--sprites N] "
        "[--depth 8|16|32]\n",
        stderr);
    return 2;
  }
  DemoOptions o;
  // Options come in pairs: a name and its value.
  for (size_t i = 1; i < args.size(); i += 2) {
    const std::string& a = args[i];
    // A last option without a value leaves this null, and it is then reported as a bad option.
    const char* next = i + 1 < args.size() ? args[i + 1].c_str() : nullptr;
    bool ok = next != nullptr;
    if (ok && a == "--out") {
      o.out = next;
    } else if (ok && a == "--frames") {
      // With at least 2 frames, the halfway frame number is 1 or more, so NextFrame can capture
      // it.
      ok = ParseWhole(next, 2, 1000000, &o.frames);
    } else if (ok && a == "--sprites") {
      ok = ParseWhole(next, 0, 100000, &o.sprites);
    } else if (ok && a == "--depth") {
      // The range alone would let 24 through, so the three depths are also compared one by one.
      ok = ParseWhole(next, 8, 32, &o.depth) && (o.depth == 8 || o.depth == 16 || o.depth == 32);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "plughost demo: bad option %s\n", a.c_str());
      return 2;
    }
  }

  testenv::Environment environment;
  Host host;
  if (!host.load(ResolvePluginPath("flipbook"))) {
    std::fprintf(stderr, "plughost demo: %s\n", host.problemReport().c_str());
    return 1;
  }
  ObjectRef surface = host.newInstance("SpriteSurface");
  // A borrowed pointer: surface holds the reference and must stay set until the control is closed.
  REALobject control = surface.get();
  host.setControlBounds(control, 0, 0, kWidth, kHeight);

  ObjectRef backdrop = Backdrop(host);
  const ObjectRef pictures[2][2] = {
      {Disc(host, 0xD03030, 0x801010), Disc(host, 0xFFD040, 0xB08000)},
      {Disc(host, 0x3070E0, 0x103080), Disc(host, 0x40E0A0, 0x008050)},
  };

  // The program's events: tiles with a visible grid and a mark per tile, sprites moved and
  // bounced in NextFrame, the hit picture on collision.
  PaintGrid(host, control);

  std::vector<Mover> movers;
  // A fixed seed gives the same starting positions and speeds on every run.
  uint32_t seed = 12345;
  auto random = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken. The result runs from 0 to n - 1.
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };

  int frame = 0;
  std::vector<double> frameMillis;
  double cellsCopied = 0;
  bool pictureFailed = false;
  auto capture = [&](int number) {
    const std::string path = o.out + "/flipbook-frame-" + std::to_string(number) + ".png";
    if (!WritePng(host, control, path)) pictureFailed = true;
  };
  // The loop takes one message after each frame's drawing: work posted from NextFrame runs as
  // soon as the frame is on the window, which times the frame and counts what it copied.
  auto endFrame = [&](Clock::time_point start) {
    frameMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    for (const hostsim::WindowCopy& c : host.windowCopies(control)) {
      // Counts the 128-pixel cells a copy spans, rounding up: a width of 128 is one cell and 129
      // is two. A copy of the full 640 by 480 window counts 5 × 4 = 20.
      cellsCopied += static_cast<double>(((c.width + 127) / 128) * ((c.height + 127) / 128));
    }
    // Emptied after counting, or the next frame would add these copies again.
    host.clearWindowCopies(control);
  };

  host.setEventHandler<>(control, "NextFrame", [&](REALobject self) {
    // What the window shows now is the previous frame.
    if (frame == 1 || frame == o.frames / 2) capture(frame);
    ++frame;
    const Clock::time_point start = Clock::now();
    // The start time is captured by value because this work runs after the handler has returned.
    // endFrame lives in Demo and outlasts the loop, so a reference will do.
    environment.postWork([&endFrame, start] { endFrame(start); });
    const int32_t scrollX = host.getProperty<int32_t>(self, "ScrollX");
    const int32_t scrollY = host.getProperty<int32_t>(self, "ScrollY");
    // The view drifts right and sways up and down.
    const int32_t sx = 2, sy = (frame / 60) % 2 == 0 ? 1 : -1;
    for (Mover& m : movers) {
      m.vx += m.dx;
      m.vy += m.dy;
      // Turning back adds the new step twice, once to undo the move and once to go the other way.
      // From 1 with a step of -3 the sprite reaches -2, then the step becomes 3 and the position
      // 4.
      if (m.vx < 0 || m.vx > kWidth - kSpriteSize) m.dx = -m.dx, m.vx += 2 * m.dx;
      if (m.vy < 0 || m.vy > kHeight - kSpriteSize) m.dy = -m.dy, m.vy += 2 * m.dy;
      // The scroll position was read before Scroll is called below, so this frame's shift is added
      // here. With ScrollX 100, a shift of 2 and vx 50, X is 152, which is 50 in a view starting
      // at 102.
      host.setProperty<int32_t>(m.sprite.get(), "X", scrollX + sx + m.vx);
      host.setProperty<int32_t>(m.sprite.get(), "Y", scrollY + sy + m.vy);
      // The normal picture is set once, when the count reaches zero. Sprites already at zero are
      // left alone.
      if (m.hitFrames > 0 && --m.hitFrames == 0) {
        host.setProperty<ObjectRef>(m.sprite.get(), "Image", pictures[m.group][0]);
      }
    }
    host.callMethod<void>(self, "Scroll", sx, sy);
    if (frame >= o.frames) host.callMethod<void>(self, "Stop");
  });

  host.setEventHandler<REALobject, REALobject>(
      control, "Collision", [&](REALobject, REALobject s1, REALobject s2) {
        for (Mover& m : movers) {
          if (m.sprite.get() != s1 && m.sprite.get() != s2) continue;
          // The picture changes on the first hit only. Later hits just restart the count of 10
          // frames, so sprites that keep colliding keep the hit picture.
          if (m.hitFrames == 0) {
            host.setProperty<ObjectRef>(m.sprite.get(), "Image", pictures[m.group][1]);
          }
          m.hitFrames = 10;
        }
      });

  host.openControl(control);
  host.setProperty<int32_t>(control, "Depth", o.depth);
  host.setProperty<ObjectRef>(control, "Backdrop", backdrop);
  host.setProperty<int32_t>(control, "FrameSpeed", 1);
  host.setProperty<bool>(control, "ClickToStop", false);

  for (int i = 0; i < o.sprites; ++i) {
    Mover m;
    m.group = i % 2;
    m.vx = random(kWidth - kSpriteSize);
    m.vy = random(kHeight - kSpriteSize);
    // Speeds are 1 to 3 pixels a frame in either direction and never 0, so every sprite moves on
    // both axes.
    m.dx = (random(2) == 0 ? -1 : 1) * (1 + random(3));
    m.dy = (random(2) == 0 ? -1 : 1) * (1 + random(3));
    m.hitFrames = 0;
    m.sprite = host.callMethod<ObjectRef>(control, "NewSprite", pictures[m.group][0], m.vx, m.vy);
    // If no sprite comes back, the demo goes on with those made so far, and the printed count is
    // taken from movers.
    if (m.sprite.get() == nullptr) break;
    host.setProperty<int32_t>(m.sprite.get(), "Group", m.group + 1);
    movers.push_back(std::move(m));
  }
  host.redrawControl(control);

  const Clock::time_point runStart = Clock::now();
  host.callMethod<void>(control, "Run");
  // Returns once the loop has ended, which NextFrame brings about by calling Stop at the last
  // frame.
  const double runMillis =
      std::chrono::duration<double, std::milli>(Clock::now() - runStart).count();
  // NextFrame captures only frames before the current one, so the last is written here, and once
  // more below under a fixed name.
  capture(frame);
  const std::string finalPath = o.out + "/flipbook.png";
  if (!WritePng(host, control, finalPath)) pictureFailed = true;

  const int collisions = host.eventCalls(control, "Collision");
  double mean = 0, worst = 0;
  for (double ms : frameMillis) {
    mean += ms;
    worst = std::max(worst, ms);
  }
  // The averages divide by the frames endFrame timed rather than by the frame counter, and are
  // left at 0 when there were none.
  const double timed = static_cast<double>(frameMillis.size());
  if (timed > 0) mean /= timed;
  std::printf(
      "flipbook demo: %d frames in %.0f ms (%d sprites, depth %d), frame time mean %.3f ms, "
      "worst %.3f ms, %.1f dirty cells copied per frame, %d collisions raised\n",
      frame, runMillis, static_cast<int>(movers.size()), o.depth, mean, worst,
      timed > 0 ? cellsCopied / timed : 0.0, collisions);
  std::printf("pictures: %s/flipbook.png and flipbook-frame-{1,%d,%d}.png\n", o.out.c_str(),
              o.frames / 2, frame);

  // Sprites are closed and their references dropped while the control is still open. The control
  // and the surface follow, and the problem report is read last so that it covers the closing too.
  for (Mover& m : movers) host.callMethod<void>(m.sprite.get(), "Close");
  movers.clear();
  host.closeControl(control);
  surface = nullptr;
  if (pictureFailed) {
    std::fprintf(stderr, "plughost demo: could not write the pictures in %s\n", o.out.c_str());
    return 1;
  }
  const std::string problems = host.problemReport();
  if (!problems.empty()) {
    std::fprintf(stderr, "plughost demo: %s\n", problems.c_str());
    return 1;
  }
  return 0;
}

}  // namespace plughost
