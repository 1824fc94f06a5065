// Frames of the sprite surface, beside one plain memcpy of a 640 x 480 x 4-byte frame in the
// same run: a 640 x 480 surface at depth 32 with a backdrop, N sprites of 32 x 32 (opaque discs
// with white corners) sharing 4 pictures, a share of them moving 1 to 3 pixels per frame. Each
// frame is one Update (the frame's render and its copy to the window surface). After the runs it
// prints each scene's ratio to the frame copy and its target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "flipbook_scene.h"
#include "host_sim.h"
#include "sprite_records.h"

namespace {

using flipbook_bench::Disc;
using flipbook_bench::kHeight;
using flipbook_bench::kSprite;
using flipbook_bench::kWidth;
using hostsim::ObjectRef;

hostsim::Host* gHost = nullptr;

// v moved by d within 0 ... most, turned back at either end.
int32_t Bounce(int32_t v, int32_t d, int32_t most) {
  const int32_t moved = v + d;
  return moved < 0 || moved > most ? v - d : moved;
}

// percentMoving of n sprites move each frame.
void Frames(benchmark::State& state, int n, int percentMoving) {
  ObjectRef surface = flipbook_bench::SceneSurface(*gHost);
  ObjectRef pictures[4] = {Disc(*gHost, 0xC03020), Disc(*gHost, 0x20C030), Disc(*gHost, 0x3020C0),
                           Disc(*gHost, 0xC0C020)};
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
  // The moves of a cycle of frames, drawn beforehand: a frame then only writes them, which costs
  // less than pausing the timer around drawing them would.
  struct Move {
    flipbook::SpriteRecord* sprite;
    int32_t dx, dy;
  };
  const int moving = n * percentMoving / 100;
  constexpr int kHalfCycle = 128;
  std::vector<Move> moves;
  for (int frame = 0; frame < kHalfCycle; ++frame) {
    for (int k = 0; k < moving; ++k) {
      flipbook::SpriteRecord* s = records[percentMoving == 100 ? k : random() % n];
      // 1 to 3 pixels either way, each way as likely.
      auto step = [&random] {
        const auto d = static_cast<int32_t>(1 + random() % 3);
        return random() % 2 == 0 ? d : -d;
      };
      const int32_t dx = step();
      moves.push_back({s, dx, step()});
    }
  }
  // The second half of the cycle takes the first one's moves back, last first, so that every
  // sprite ends a cycle about where it began it and the scene stays as spread as it started,
  // however many frames a run draws. A cycle that only repeated its moves would carry each
  // sprite the same way every time, until the sprites crowd along the edges: after a few
  // thousand frames they overlap many times more, and a scene's cost would depend on how many
  // frames its run drew.
  for (size_t k = moves.size(); k-- > 0;)
    moves.push_back({moves[k].sprite, -moves[k].dx, -moves[k].dy});
  size_t next = 0;
  for (auto _ : state) {
    for (int k = 0; k < moving; ++k, ++next) {
      const Move& m = moves[next % moves.size()];
      m.sprite->X = Bounce(m.sprite->X, m.dx, kWidth - kSprite);
      m.sprite->Y = Bounce(m.sprite->Y, m.dy, kHeight - kSprite);
    }
    gHost->callMethod<void>(surface.get(), "Update");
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
  benchmark::Initialize(&argc, argv);
  flipbook_bench::RatioReporter reporter(
      "per frame", {{"Frames/200/10", 2.5}, {"Frames/1000/10", 8.0}, {"Frames/1000/100", 12.0}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
