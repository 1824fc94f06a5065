// Scroll of the sprite surface, beside one plain memcpy of a 640 x 480 x 4-byte frame in the
// same run: a 640 x 480 view at depth 32 with a backdrop, scrolled by (10, 0) outside the frame
// loop, so that each call moves the tiles' origin and the composed frame in place, refills the
// strip it uncovered and copies the whole view to the window. Going on in one direction, every
// sixth or seventh call also moves the tile buffer by a tile and paints the column that enters;
// going back and forth by 10 never does, which leaves the in-place move and the copy alone. The
// scenes with 200 sprites add the redraw of those the moving edge cuts. After the runs it prints
// each scene's ratio to the frame copy and its target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_sim.h"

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

// backAndForth: the calls alternate (10, 0) and (-10, 0); otherwise every call is (10, 0).
void Scroll(benchmark::State& state, int sprites, bool backAndForth) {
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
  std::vector<ObjectRef> held;
  for (int i = 0; i < sprites; ++i) {
    held.push_back(
        gHost->callMethod<ObjectRef>(surface.get(), "NewSprite", pictures[i % 4],
                                     static_cast<int32_t>(random() % (kWidth - kSprite)),
                                     static_cast<int32_t>(random() % (kHeight - kSprite))));
  }
  gHost->redrawControl(surface.get());
  gHost->callMethod<void>(surface.get(), "Update");
  int32_t dx = 10;
  for (auto _ : state) {
    gHost->callMethod<void>(surface.get(), "Scroll", dx, int32_t{0});
    if (backAndForth) dx = -dx;
  }
  gHost->closeControl(surface.get());
}

struct Target {
  std::string name;
  double most;  // times the frame copy
};

const Target kTargets[] = {
    {"Scroll/0/onward", 2.5},
    {"Scroll/0/back-and-forth", 2.5},
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto base = times_.find(kBaseline);
    if (base == times_.end() || base->second <= 0) return;
    std::printf("\nper Scroll (10, 0), as multiples of one %zu-byte frame copy:\n", kFrameBytes);
    for (const auto& [name, time] : times_) {
      if (name == kBaseline) continue;
      std::string target = "";
      for (const Target& t : kTargets) {
        if (name == t.name)
          target = "  (target at most " + std::to_string(t.most).substr(0, 4) + ")";
      }
      std::printf("  %-26s %7.2f%s\n", name.c_str(), time / base->second, target.c_str());
    }
  }

 private:
  std::map<std::string, double> times_;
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
  for (int sprites : {0, 200}) {
    for (bool backAndForth : {false, true}) {
      const std::string name =
          "Scroll/" + std::to_string(sprites) + "/" + (backAndForth ? "back-and-forth" : "onward");
      benchmark::RegisterBenchmark(name.c_str(), [sprites, backAndForth](benchmark::State& s) {
        Scroll(s, sprites, backAndForth);
      });
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
