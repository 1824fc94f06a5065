// What the sprite surface's benchmarks share: the 640 x 480 scene at depth 32 with a backdrop,
// the 32 x 32 discs with white corners, the frame-copy baseline and a reporter that prints each
// scene's median as a multiple of the baseline's, beside its target.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_sim.h"
#include "medians.h"
#include "sprite_records.h"

namespace flipbook_bench {

using hostsim::ObjectRef;

constexpr int32_t kWidth = 640, kHeight = 480, kSprite = 32;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;
constexpr const char* kBaseline = "FrameCopy";

// The unit: one plain copy of a 640 x 480 x 4-byte frame.
inline void FrameCopy(benchmark::State& state) {
  std::vector<char> from(kFrameBytes, 'x'), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// An opaque disc of one colour on white: the corners are transparent.
inline ObjectRef Disc(hostsim::Host& host, uint32_t rgb) {
  ObjectRef p = host.newPicture(kSprite, kSprite, 32);
  host.fillPicture(p.get(), 0, 0, kSprite, kSprite, 0xFFFFFF);
  for (int32_t y = 0; y < kSprite; ++y) {
    const int32_t dy = 2 * y + 1 - kSprite;
    int32_t half = 0;
    while ((2 * half + 2) * (2 * half + 2) + dy * dy <= kSprite * kSprite) ++half;
    host.fillPicture(p.get(), kSprite / 2 - half, y, 2 * half, 1, rgb);
  }
  return p;
}

// An opened 640 x 480 surface at depth 32 with a two-colour 64 x 64 backdrop.
inline ObjectRef SceneSurface(hostsim::Host& host) {
  ObjectRef surface = host.newInstance("SpriteSurface");
  host.openControl(surface.get());
  host.setControlBounds(surface.get(), 0, 0, kWidth, kHeight);
  host.setProperty<int32_t>(surface.get(), "Depth", 32);
  ObjectRef backdrop = host.newPicture(64, 64, 32);
  host.fillPicture(backdrop.get(), 0, 0, 64, 64, 0x204060);
  host.fillPicture(backdrop.get(), 0, 0, 32, 32, 0x406080);
  host.setProperty(surface.get(), "Backdrop", backdrop);
  return surface;
}

// The frames scene on a SceneSurface: n sprites of four discs at random places, of which
// percentMoving move 1 to 3 pixels either way at each Move. The same seed every time: every run
// and every build draws the same frames.
class MovingSprites {
 public:
  MovingSprites(hostsim::Host& host, int n, int percentMoving) : surface(SceneSurface(host)) {
    const uint32_t colours[4] = {0xC03020, 0x20C030, 0x3020C0, 0xC0C020};
    for (int i = 0; i < 4; ++i) pictures_[i] = Disc(host, colours[i]);
    std::mt19937 random(7);
    std::vector<flipbook::SpriteRecord*> records;
    for (int i = 0; i < n; ++i) {
      sprites_.push_back(
          host.callMethod<ObjectRef>(surface.get(), "NewSprite", pictures_[i % 4],
                                     static_cast<int32_t>(random() % (kWidth - kSprite)),
                                     static_cast<int32_t>(random() % (kHeight - kSprite))));
      records.push_back(
          reinterpret_cast<flipbook::SpriteRecord*>(host.instanceData(sprites_.back().get())));
    }
    host.redrawControl(surface.get());
    host.callMethod<void>(surface.get(), "Update");
    // The moves of a cycle of frames, drawn beforehand: a frame then only writes them, which
    // costs less than pausing the timer around drawing them would.
    moving_ = n * percentMoving / 100;
    constexpr int kHalfCycle = 128;
    for (int frame = 0; frame < kHalfCycle; ++frame) {
      for (int k = 0; k < moving_; ++k) {
        flipbook::SpriteRecord* s = records[percentMoving == 100 ? k : random() % n];
        // 1 to 3 pixels either way, each way as likely.
        auto step = [&random] {
          const auto d = static_cast<int32_t>(1 + random() % 3);
          return random() % 2 == 0 ? d : -d;
        };
        const int32_t dx = step();
        moves_.push_back({s, dx, step()});
      }
    }
    // The second half of the cycle takes the first one's moves back, last first, so that every
    // sprite ends a cycle about where it began it and the scene stays as spread as it started,
    // however many frames a run draws. A cycle that only repeated its moves would carry each
    // sprite the same way every time, until the sprites crowd along the edges: after a few
    // thousand frames they overlap many times more, and a scene's cost would depend on how many
    // frames its run drew.
    for (size_t k = moves_.size(); k-- > 0;)
      moves_.push_back({moves_[k].sprite, -moves_[k].dx, -moves_[k].dy});
  }

  // One frame's moves; the caller then updates the surface.
  void Move() {
    for (int k = 0; k < moving_; ++k, ++next_) {
      const Step& m = moves_[next_ % moves_.size()];
      m.sprite->X = Bounce(m.sprite->X, m.dx, kWidth - kSprite);
      m.sprite->Y = Bounce(m.sprite->Y, m.dy, kHeight - kSprite);
    }
  }

  ObjectRef surface;

 private:
  // v moved by d within 0 ... most, turned back at either end.
  static int32_t Bounce(int32_t v, int32_t d, int32_t most) {
    const int32_t moved = v + d;
    return moved < 0 || moved > most ? v - d : moved;
  }
  struct Step {
    flipbook::SpriteRecord* sprite;
    int32_t dx, dy;
  };
  ObjectRef pictures_[4];
  std::vector<ObjectRef> sprites_;
  std::vector<Step> moves_;
  size_t next_ = 0;
  int moving_ = 0;
};

struct Target {
  std::string name;
  double most;  // times the frame copy
};

// After the runs, each scene's median time as a multiple of the baseline's median.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string what, std::vector<Target> targets)
      : what_(std::move(what)), targets_(std::move(targets)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    times_.Add(runs);
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double base = times_.Of(kBaseline);
    if (base <= 0) return;
    std::printf("\n%s, as multiples of one %zu-byte frame copy (medians of runs):\n", what_.c_str(),
                kFrameBytes);
    for (const std::string& name : times_.Names()) {
      if (name == kBaseline) continue;
      std::string target = "";
      for (const Target& t : targets_) {
        if (name == t.name)
          target = "  (target at most " + std::to_string(t.most).substr(0, 4) + ")";
      }
      std::printf("  %-26s %7.2f%s\n", name.c_str(), times_.Of(name) / base, target.c_str());
    }
  }

 protected:
  bench_medians::MedianTimes times_{true};

 private:
  std::string what_;
  std::vector<Target> targets_;
};

}  // namespace flipbook_bench
