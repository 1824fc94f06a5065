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
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "flipbook_scene.h"
#include "host_sim.h"

namespace {

using flipbook_bench::Disc;
using flipbook_bench::kHeight;
using flipbook_bench::kSprite;
using flipbook_bench::kWidth;
using hostsim::ObjectRef;

hostsim::Host* gHost = nullptr;

// backAndForth: the calls alternate (10, 0) and (-10, 0); otherwise every call is (10, 0).
void Scroll(benchmark::State& state, int sprites, bool backAndForth) {
  ObjectRef surface = flipbook_bench::SceneSurface(*gHost);
  ObjectRef pictures[4] = {Disc(*gHost, 0xC03020), Disc(*gHost, 0x20C030), Disc(*gHost, 0x3020C0),
                           Disc(*gHost, 0xC0C020)};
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

}  // namespace

int main(int argc, char** argv) {
  hostsim::Host host;
  gHost = &host;
  if (!host.load(hostsim::Host::PluginPath("flipbook"))) {
    std::fprintf(stderr, "%s", host.problemReport().c_str());
    return 1;
  }
  benchmark::RegisterBenchmark(flipbook_bench::kBaseline, flipbook_bench::FrameCopy);
  for (int sprites : {0, 200}) {
    for (bool backAndForth : {false, true}) {
      const std::string name =
          "Scroll/" + std::to_string(sprites) + "/" + (backAndForth ? "back-and-forth" : "onward");
      auto* b = benchmark::RegisterBenchmark(
          name.c_str(),
          [sprites, backAndForth](benchmark::State& s) { Scroll(s, sprites, backAndForth); });
      // A set number of scrolls instead of a time (see bench_render).
      if (const char* frames = std::getenv("BENCH_FRAMES")) b->Iterations(std::atoll(frames));
    }
  }
  std::vector<char*> args = bench_medians::InTurns(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  flipbook_bench::RatioReporter reporter(
      "per Scroll (10, 0)", {{"Scroll/0/onward", 2.5}, {"Scroll/0/back-and-forth", 2.5}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
