// Two or more builds of the flipbook plug-in side by side in one process, on the frames scene of
// bench_render: each build draws the same frames in its own host, in batches that take turns, so
// that whatever else the machine does meanwhile slows every build alike. For changes too small
// to tell apart in separate runs of bench_render on a shared machine.
//
//   compare_builds N PERCENT FRAMES ROUNDS PLUGIN...
//
// With "onward" or "back-and-forth" for PERCENT, the batches are the scrolls of bench_scroll
// instead, over N sprites that stay where they are.
//
// Prints for each build the fastest and the median batch (per frame, and as multiples of one
// 640 x 480 x 4-byte frame copy timed between the batches), and the median over the rounds of
// its time over the first build's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flipbook_scene.h"
#include "host_sim.h"

namespace {

struct Build {
  std::string path;
  std::unique_ptr<hostsim::Host> host;
  std::unique_ptr<flipbook_bench::MovingSprites> scene;
  std::vector<double> times;  // per frame, of each batch
};

double Microseconds() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Least(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s N PERCENT FRAMES ROUNDS PLUGIN...\n", argv[0]);
    return 2;
  }
  const bool onward = std::strcmp(argv[2], "onward") == 0;
  const bool scrolls = onward || std::strcmp(argv[2], "back-and-forth") == 0;
  const int n = std::atoi(argv[1]), percent = scrolls ? 0 : std::atoi(argv[2]);
  const int frames = std::max(1, std::atoi(argv[3])), rounds = std::max(1, std::atoi(argv[4]));
  std::vector<Build> builds(static_cast<size_t>(argc - 5));
  for (size_t i = 0; i < builds.size(); ++i) {
    Build& b = builds[i];
    b.path = argv[5 + i];
    b.host = std::make_unique<hostsim::Host>();
    if (!b.host->load(b.path)) {
      std::fprintf(stderr, "%s: %s", b.path.c_str(), b.host->problemReport().c_str());
      return 1;
    }
    b.scene = std::make_unique<flipbook_bench::MovingSprites>(*b.host, n, percent);
  }
  auto batch = [frames, scrolls, onward](Build& b) {
    b.host->makeCurrent();
    if (scrolls) {
      for (int f = 0; f < frames; ++f) {
        const int32_t dx = onward || f % 2 == 0 ? 10 : -10;
        b.host->callMethod<void>(b.scene->surface.get(), "Scroll", dx, int32_t{0});
      }
      return;
    }
    for (int f = 0; f < frames; ++f) {
      b.scene->Move();
      b.host->callMethod<void>(b.scene->surface.get(), "Update");
    }
  };
  for (Build& b : builds) batch(b);  // every build's caches and allocations settle first
  std::vector<char> from(flipbook_bench::kFrameBytes, 'x'), to(flipbook_bench::kFrameBytes);
  std::vector<double> copies;
  for (int round = 0; round < rounds; ++round) {
    constexpr int kCopies = 100;
    const double start = Microseconds();
    for (int c = 0; c < kCopies; ++c) {
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    copies.push_back((Microseconds() - start) / kCopies);
    // Every other round in the reverse order: neither build always follows the other.
    for (size_t k = 0; k < builds.size(); ++k) {
      Build& b = builds[round % 2 == 0 ? k : builds.size() - 1 - k];
      const double began = Microseconds();
      batch(b);
      b.times.push_back((Microseconds() - began) / frames);
    }
  }
  const double copy = Median(copies);
  std::printf("%s/%d/%s, %d a batch, %d rounds; frame copy (F) median %.1f us\n",
              scrolls ? "Scroll" : "Frames", n, argv[2], frames, rounds, copy);
  for (Build& b : builds) {
    std::vector<double> ratios;
    for (size_t r = 0; r < b.times.size(); ++r) ratios.push_back(b.times[r] / builds[0].times[r]);
    std::printf("  %-48s fastest %8.1f us %6.2f F   median %8.1f us %6.2f F   to the first %.3f\n",
                b.path.c_str(), Least(b.times), Least(b.times) / copy, Median(b.times),
                Median(b.times) / copy, Median(ratios));
  }
  std::fflush(stdout);
  // Each host ends as the current one, the last made first: it hands over to the one before.
  for (auto b = builds.rbegin(); b != builds.rend(); ++b) {
    b->host->makeCurrent();
    b->host->closeControl(b->scene->surface.get());
    b->scene.reset();
    b->host.reset();
  }
  return 0;
}
