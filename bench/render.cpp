// Frames of the sprite surface, beside one plain memcpy of a 640 x 480 x 4-byte frame in the
// same run: a 640 x 480 surface at depth 32 with a backdrop, N sprites of 32 x 32 (opaque discs
// with white corners) sharing 4 pictures, a share of them moving 1 to 3 pixels per frame. Each
// frame is one Update (the frame's render and its copy to the window surface). After the runs it
// prints each scene's ratio to the frame copy and its target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "flipbook_scene.h"
#include "host_sim.h"

namespace {

hostsim::Host* gHost = nullptr;

// percentMoving of n sprites move each frame.
void Frames(benchmark::State& state, int n, int percentMoving) {
  flipbook_bench::MovingSprites scene(*gHost, n, percentMoving);
  for (auto _ : state) {
    scene.Move();
    gHost->callMethod<void>(scene.surface.get(), "Update");
  }
  gHost->closeControl(scene.surface.get());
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
  for (int n : {50, 200, 1000}) {
    for (int percent : {0, 10, 100}) {
      auto* b = benchmark::RegisterBenchmark(
          ("Frames/" + std::to_string(n) + "/" + std::to_string(percent)).c_str(),
          [n, percent](benchmark::State& s) { Frames(s, n, percent); });
      // A set number of frames instead of a time, for counts (of instructions, say) that do not
      // depend on the machine's speed.
      if (const char* frames = std::getenv("BENCH_FRAMES")) b->Iterations(std::atoll(frames));
    }
  }
  std::vector<char*> args = bench_medians::InTurns(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  flipbook_bench::RatioReporter reporter(
      "per frame", {{"Frames/200/10", 2.5}, {"Frames/1000/10", 8.0}, {"Frames/1000/100", 12.0}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
