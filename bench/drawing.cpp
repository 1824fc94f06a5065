// The drawing layer's copies as the sprite surface makes them, each beside memcpy of the same
// pixel bytes measured in the same run; after the runs it prints each one's median time over
// memcpy's.
// Targets on the stand-in: a same-format SRCCOPY within 2 x memcpy, a masked copy within 4 x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drawing_device.h"
#include "host_sim.h"
#include "medians.h"
#include "registration.h"

// The layer is linked in and attached as a plug-in with nothing to register.
extern "C" void REALPluginMain(HostResolver resolver);
void PluginRegister() {}

namespace {

using flipbook::DrawingDevice;
using flipbook::OffscreenBitmap;

hostsim::Host* gHost = nullptr;
DrawingDevice gDevice;

// Each scene's pixel bytes, for the memcpy it is compared with.
std::map<std::string, size_t>& SceneBytes() {
  static std::map<std::string, size_t> bytes;
  return bytes;
}

template <class F>
void Measure(benchmark::State& state, size_t bytes, F step) {
  for (auto _ : state) step();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void Memcpy(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  // Source and destination 64 bytes apart modulo 4 KiB: copies between addresses that agree in
  // their low 12 bits run several times slower on some processors, which no baseline should.
  const size_t gap = (bytes + 4095) / 4096 * 4096 + 64;
  std::vector<unsigned char> block(gap + bytes + 4096, 0x5A);
  unsigned char* from = block.data();
  unsigned char* to = block.data() + gap;
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
}

hostsim::ObjectRef Picture(int width, int height, bool whiteRing) {
  hostsim::ObjectRef p = gHost->newPicture(width, height, 32);
  gHost->fillPicture(p.get(), 0, 0, width, height, 0x3399FF);
  for (int y = 0; y < height; y += 8) gHost->fillPicture(p.get(), 0, y, width, 3, 0xFFCC66);
  if (whiteRing) {
    gHost->fillPicture(p.get(), 0, 0, width, 2, 0xFFFFFF);
    gHost->fillPicture(p.get(), 0, height - 2, width, 2, 0xFFFFFF);
    gHost->fillPicture(p.get(), 0, 0, 2, height, 0xFFFFFF);
    gHost->fillPicture(p.get(), width - 2, 0, 2, height, 0xFFFFFF);
  }
  return p;
}

int BytesPerPixel(int depth) {
  return depth / 8;
}

void MaskedDrawBitmap(benchmark::State& state, int size, int depth) {
  hostsim::ObjectRef spritePicture = Picture(size, size, true);
  hostsim::ObjectRef backdrop = Picture(256, 256, false);
  OffscreenBitmap* sprite = gDevice.NewPictureBitmap(spritePicture.get(), depth, true);
  OffscreenBitmap* background = gDevice.NewPictureBitmap(backdrop.get(), depth, false);
  Measure(state, static_cast<size_t>(size) * size * BytesPerPixel(depth),
          [&] { gDevice.DrawBitmap(sprite, 0, 0, size, size, background, 50, 60); });
  delete sprite;
  delete background;
}

// The same copy into a 640 x 480 frame of the sprite's depth, as the surface draws it. Rows of
// the 256-pixel picture above lie a power of two apart at 32 bits (1024 bytes), so that the 64
// rows of a copy fall into a few sets of the first-level cache and push one another out between
// copies; a frame's rows (2560 bytes) do not.
void MaskedDrawBitmapIntoFrame(benchmark::State& state, int size, int depth) {
  hostsim::ObjectRef spritePicture = Picture(size, size, true);
  OffscreenBitmap* sprite = gDevice.NewPictureBitmap(spritePicture.get(), depth, true);
  OffscreenBitmap* frame = gDevice.NewBlankBitmap(640, 480, depth);
  Measure(state, static_cast<size_t>(size) * size * BytesPerPixel(depth),
          [&] { gDevice.DrawBitmap(sprite, 0, 0, size, size, frame, 50, 60); });
  delete sprite;
  delete frame;
}

// A 32-bit sprite into a 24-bit frame, as a depth-32 surface draws (its frame and tile buffers
// are blank bitmaps, which keep at most 24 bits); compared with memcpy of the frame bytes written.
void MaskedDrawBitmapInto24(benchmark::State& state, int size) {
  hostsim::ObjectRef spritePicture = Picture(size, size, true);
  OffscreenBitmap* sprite = gDevice.NewPictureBitmap(spritePicture.get(), 32, true);
  OffscreenBitmap* frame = gDevice.NewBlankBitmap(640, 480, 32);
  Measure(state, static_cast<size_t>(size) * size * 3,
          [&] { gDevice.DrawBitmap(sprite, 0, 0, size, size, frame, 50, 60); });
  delete sprite;
  delete frame;
}

// Every call of a masked copy with no pixels to move: the fixed cost that small sprites pay.
void ClippedMaskedDrawBitmap(benchmark::State& state, int depth) {
  hostsim::ObjectRef spritePicture = Picture(32, 32, true);
  hostsim::ObjectRef backdrop = Picture(256, 256, false);
  OffscreenBitmap* sprite = gDevice.NewPictureBitmap(spritePicture.get(), depth, true);
  OffscreenBitmap* background = gDevice.NewPictureBitmap(backdrop.get(), depth, false);
  Measure(state, 1, [&] { gDevice.DrawBitmap(sprite, 0, 0, 32, 32, background, -100, 60); });
  delete sprite;
  delete background;
}

void CopyBitmap(benchmark::State& state, int width, int depth) {
  const int height = width * 3 / 4;
  hostsim::ObjectRef picture = Picture(width, height, false);
  OffscreenBitmap* source = gDevice.NewPictureBitmap(picture.get(), depth, false);
  OffscreenBitmap* dest = gDevice.NewPictureBitmap(picture.get(), depth, false);
  Measure(state, static_cast<size_t>(width) * height * BytesPerPixel(depth),
          [&] { gDevice.DrawBitmap(source, 0, 0, width, height, dest, 0, 0); });
  delete source;
  delete dest;
}

void DrawTiled(benchmark::State& state, int depth) {
  hostsim::ObjectRef backdrop = Picture(64, 64, false);
  OffscreenBitmap* tile = gDevice.NewPictureBitmap(backdrop.get(), depth, false);
  OffscreenBitmap* dest = gDevice.NewBlankBitmap(640, 480, depth);
  Measure(state, size_t{640} * 480 * BytesPerPixel(depth),
          [&] { gDevice.DrawTiled(tile, 10, 20, 640, 480, dest, 0, 0); });
  delete tile;
  delete dest;
}

void ScrollContents(benchmark::State& state, int depth) {
  OffscreenBitmap* frame = gDevice.NewBlankBitmap(640, 480, depth);
  bool right = true;
  Measure(state, size_t{630} * 480 * BytesPerPixel(depth), [&] {
    frame->ScrollContents(right ? 10 : -10, 0);
    right = !right;
  });
  delete frame;
}

void IsOpaqueAt(benchmark::State& state) {
  hostsim::ObjectRef spritePicture = Picture(64, 64, true);
  OffscreenBitmap* sprite = gDevice.NewPictureBitmap(spritePicture.get(), 8, true);
  int16_t x = 0;
  Measure(state, 1, [&] {
    benchmark::DoNotOptimize(sprite->IsOpaqueAt(x, 5));
    x = static_cast<int16_t>((x + 1) & 63);
  });
  delete sprite;
}

// Prints as usual, then each scene's median time over memcpy's median for the same bytes.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    times_.Add(runs);
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\n%-26s %10s %12s %12s %9s\n", "scene", "bytes", "time", "memcpy", "ratio");
    for (const auto& [name, bytes] : SceneBytes()) {
      const double scene = times_.Of(name), copy = times_.Of("memcpy/" + std::to_string(bytes));
      if (scene <= 0 || copy <= 0) continue;
      std::printf("%-26s %10zu %12.1f %12.1f %9.2f\n", name.c_str(), bytes, scene, copy,
                  scene / copy);
    }
  }

 private:
  bench_medians::MedianTimes times_{false};
};

template <class F>
void Scene(const std::string& name, size_t bytes, F run) {
  SceneBytes()[name] = bytes;
  benchmark::RegisterBenchmark(name.c_str(),
                               [run, bytes](benchmark::State& state) { run(state, bytes); });
}

void RegisterAll() {
  std::set<size_t> sizes;
  for (int size : {32, 64})
    for (int depth : {8, 16, 32}) {
      const size_t bytes = static_cast<size_t>(size) * size * BytesPerPixel(depth);
      Scene("MaskedDrawBitmap/" + std::to_string(size) + "/" + std::to_string(depth), bytes,
            [=](benchmark::State& state, size_t) { MaskedDrawBitmap(state, size, depth); });
      Scene("MaskedDrawBitmap/" + std::to_string(size) + "/" + std::to_string(depth) + "/frame",
            bytes, [=](benchmark::State& state, size_t) {
              MaskedDrawBitmapIntoFrame(state, size, depth);
            });
      sizes.insert(bytes);
    }
  for (int size : {32, 64}) {
    const size_t bytes = static_cast<size_t>(size) * size * 3;
    Scene("MaskedDrawBitmap/" + std::to_string(size) + "/32into24", bytes,
          [=](benchmark::State& state, size_t) { MaskedDrawBitmapInto24(state, size); });
    sizes.insert(bytes);
  }
  for (int depth : {8, 32})
    Scene("MaskedDrawBitmap/clipped/" + std::to_string(depth), 1,
          [=](benchmark::State& state, size_t) { ClippedMaskedDrawBitmap(state, depth); });
  for (int width : {64, 640})
    for (int depth : {8, 16, 24}) {
      const size_t bytes = static_cast<size_t>(width) * (width * 3 / 4) * BytesPerPixel(depth);
      Scene("CopyBitmap/" + std::to_string(width) + "/" + std::to_string(depth), bytes,
            [=](benchmark::State& state, size_t) { CopyBitmap(state, width, depth); });
      sizes.insert(bytes);
    }
  for (int depth : {8, 24}) {
    const size_t tiled = size_t{640} * 480 * BytesPerPixel(depth);
    Scene("DrawTiled/640x480/" + std::to_string(depth), tiled,
          [=](benchmark::State& state, size_t) { DrawTiled(state, depth); });
    const size_t scrolled = size_t{630} * 480 * BytesPerPixel(depth);
    Scene("ScrollContents/10/" + std::to_string(depth), scrolled,
          [=](benchmark::State& state, size_t) { ScrollContents(state, depth); });
    sizes.insert(tiled);
    sizes.insert(scrolled);
  }
  Scene("IsOpaqueAt", 1, [](benchmark::State& state, size_t) { IsOpaqueAt(state); });
  sizes.insert(1);
  for (size_t bytes : sizes)  // named memcpy/<bytes>
    benchmark::RegisterBenchmark("memcpy", Memcpy)->Arg(static_cast<int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  hostsim::Host host;
  host.attach(&REALPluginMain);
  gHost = &host;
  RegisterAll();
  std::vector<char*> args = bench_medians::InTurns(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  if (!host.problemReport().empty()) {
    std::fprintf(stderr, "%s", host.problemReport().c_str());
    return 1;
  }
  return 0;
}
