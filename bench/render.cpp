// Frames of the sprite surface, beside one plain memcpy of a 640 x 480 x 4-byte frame in the
// same run: a 640 x 480 surface at depth 32 with a backdrop, N sprites of 32 x 32 (opaque discs
// with white corners) sharing 4 pictures, a share of them moving 1 to 3 pixels per frame. Each
// frame is one Update (the frame's render and its copy to the window surface). After the runs it
// prints each scene's ratio to the frame copy and its target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_sim.h"
#include "sprite_records.h"

namespace {

using hostsim::ObjectRef;

constexpr int32_t kWidth = 640, kHeight = 480, kSprite = 32;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;
constexpr const char* kBaseline = "FrameCopy";

hostsim::Host* gHost = nullptr;

void FrameCopy(benchmark::State& state) {
  std::vector<char> from(kFrameBytes, 'x'), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

ObjectRef Disc(uint32_t rgb) {
  ObjectRef p = gHost->newPicture(kSprite, kSprite, 32);
  gHost->fillPicture(p.get(), 0, 0, kSprite, kSprite, 0xFFFFFF);
  for (int32_t y = 0; y < kSprite; ++y) {
    const int32_t dy = 2 * y + 1 - kSprite;
    int32_t half = 0;
    while ((2 * half + 2) * (2 * half + 2) + dy * dy <= kSprite * kSprite) ++half;
    gHost->fillPicture(p.get(), kSprite / 2 - half, y, 2 * half, 1, rgb);
  }
  return p;
}

// percentMoving of n sprites move each frame.
void Frames(benchmark::State& state, int n, int percentMoving) {
  ObjectRef surface = gHost->newInstance("SpriteSurface");
  gHost->openControl(surface.get());
  gHost->setControlBounds(surface.get(), 0, 0, kWidth, kHeight);
  gHost->setProperty<int32_t>(surface.get(), "Depth", 32);
  ObjectRef backdrop = gHost->newPicture(64, 64, 32);
  gHost->fillPicture(backdrop.get(), 0, 0, 64, 64, 0x204060);
  gHost->fillPicture(backdrop.get(), 0, 0, 32, 32, 0x406080);
  gHost->setProperty(surface.get(), "Backdrop", backdrop);
  ObjectRef pictures[4] = {Disc(0xC03020), Disc(0x20C030), Disc(0x3020C0), Disc(0xC0C020)};
  std::mt19937 random(7);
  std::vector<ObjectRef> sprites;
  std::vector<flipbook::SpriteRecord*> records;
  for (int i = 0; i < n; ++i) {
    sprites.push_back(
        gHost->callMethod<ObjectRef>(surface.get(), "NewSprite", pictures[i % 4],
                                     static_cast<int32_t>(random() % (kWidth - kSprite)),
                                     static_cast<int32_t>(random() % (kHeight - kSprite))));
    records.push_back(
        reinterpret_cast<flipbook::SpriteRecord*>(gHost->instanceData(sprites.back().get())));
  }
  gHost->redrawControl(surface.get());
  gHost->callMethod<void>(surface.get(), "Update");
  const int moving = n * percentMoving / 100;
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 0; k < moving; ++k) {
      flipbook::SpriteRecord* s = records[percentMoving == 100 ? k : random() % n];
      const int32_t dx = static_cast<int32_t>(random() % 7) - 3;
      const int32_t dy = static_cast<int32_t>(random() % 7) - 3;
      s->X = std::clamp(s->X + (dx == 0 ? 1 : dx), 0, kWidth - kSprite);
      s->Y = std::clamp(s->Y + (dy == 0 ? -1 : dy), 0, kHeight - kSprite);
    }
    state.ResumeTiming();
    gHost->callMethod<void>(surface.get(), "Update");
  }
  gHost->closeControl(surface.get());
}

struct Target {
  std::string name;
  double most;  // times the frame copy
};

const Target kTargets[] = {
    {"Frames/200/10", 2.5},
    {"Frames/1000/10", 15.0},
    {"Frames/1000/100", 35.0},
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto base = times_.find(kBaseline);
    if (base == times_.end() || Median(base->second) <= 0) return;
    std::printf("\nper frame, as multiples of one %zu-byte frame copy (medians of runs):\n",
                kFrameBytes);
    for (const auto& [name, times] : times_) {
      if (name == kBaseline) continue;
      std::string target = "";
      for (const Target& t : kTargets) {
        if (name == t.name)
          target = "  (target at most " + std::to_string(t.most).substr(0, 4) + ")";
      }
      std::printf("  %-20s %7.2f%s\n", name.c_str(), Median(times) / Median(base->second),
                  target.c_str());
    }
  }

 private:
  // Of every repetition: the machine is shared, and a median shrugs off a busy moment.
  static double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
  }
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  hostsim::Host host;
  gHost = &host;
  if (!host.load(hostsim::Host::PluginPath("flipbook"))) {
    std::fprintf(stderr, "%s", host.problemReport().c_str());
    return 1;
  }
  benchmark::RegisterBenchmark(kBaseline, FrameCopy);
  for (int n : {50, 200, 1000}) {
    for (int percent : {10, 100}) {
      benchmark::RegisterBenchmark(
          ("Frames/" + std::to_string(n) + "/" + std::to_string(percent)).c_str(),
          [n, percent](benchmark::State& s) { Frames(s, n, percent); });
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
