// The collision pass of the sprite surface: N members, 32 x 32 opaque discs with white corners,
// placed at random in a 640 x 480 surface, all in group -1 so that every pair is tested; and the
// worst single pair, two 64 x 64 checkerboards that overlap wholly without a common opaque
// pixel, so that every pixel of the common rectangle is looked at, and the same pair with the
// rows meeting shifted.
//
// Each iteration is one TestCollisions of the surface's tester, called through the set the
// plug-in made at open (the Collision event has an implementation), with a plain C function as
// the event: the pass alone, without the NextFrame event and the frame's render that Update adds
// around it. After the runs it prints the time per pass and, for the scenes, the share of pairs
// whose rectangles overlap and the events raised per pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "collision_set.h"
#include "flipbook_scene.h"
#include "host_sim.h"
#include "sprite_records.h"

namespace {

using hostsim::ObjectRef;

using flipbook_bench::kHeight;
using flipbook_bench::kSprite;
using flipbook_bench::kWidth;

hostsim::Host* gHost = nullptr;
int64_t gEvents = 0;

void CountEvent(REALobject, REALobject, REALobject) {
  ++gEvents;
}

ObjectRef Disc(uint32_t rgb) {
  return flipbook_bench::Disc(*gHost, rgb);
}

// A 64 x 64 checkerboard of single pixels; `odd` puts black where the other has white.
ObjectRef Checkerboard(bool odd) {
  ObjectRef p = gHost->newPicture(64, 64, 32);
  gHost->fillPicture(p.get(), 0, 0, 64, 64, 0xFFFFFF);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = (y + (odd ? 1 : 0)) % 2; x < 64; x += 2)
      gHost->fillPicture(p.get(), x, y, 1, 1, 0x000000);
  }
  return p;
}

// A 640 x 480 surface whose tester exists, with the members placed.
class Scene {
 public:
  Scene() {
    surface_ = gHost->newInstance("SpriteSurface");
    gHost->setControlBounds(surface_.get(), 0, 0, kWidth, kHeight);
    gHost->setEventHandler<REALobject, REALobject>(surface_.get(), "Collision",
                                                   [](REALobject, REALobject, REALobject) {});
    gHost->openControl(surface_.get());
    gHost->setProperty<int32_t>(surface_.get(), "Depth", 32);
  }
  ~Scene() {
    gHost->clearEventHandler(surface_.get(), "Collision");
    gHost->closeControl(surface_.get());
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void Add(const ObjectRef& picture, int32_t x, int32_t y) {
    ObjectRef sprite = gHost->callMethod<ObjectRef>(surface_.get(), "NewSprite", picture, x, y);
    gHost->setProperty<int32_t>(sprite.get(), "Group", -1);
    sprites_.push_back(sprite);
  }

  // Whether the plug-in made the tester and every member has its bitmap.
  bool Ready() {
    if (Tester() == nullptr) return false;
    for (const ObjectRef& sprite : sprites_) {
      if (Record(sprite)->Bitmap == nullptr) return false;
    }
    return Tester()->Members.InUse == static_cast<int32_t>(sprites_.size());
  }

  // The tester as the frame loop reaches it, from the surface's record: found once here, since
  // the simulated host's look-up of a control's data is no part of a pass.
  flipbook::CollisionSet* Tester() {
    return reinterpret_cast<flipbook::SurfaceRecord*>(gHost->instanceData(surface_.get()))
        ->Collisions;
  }

  // The share of pairs whose rectangles overlap or touch, which the pixel test then looks at.
  double OverlappingShare() {
    int64_t pairs = 0, overlapping = 0;
    for (size_t i = 0; i < sprites_.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const flipbook::SpriteRecord* a = Record(sprites_[i]);
        const flipbook::SpriteRecord* b = Record(sprites_[j]);
        ++pairs;
        if (a->X <= b->X + kSprite && b->X <= a->X + kSprite && a->Y <= b->Y + kSprite &&
            b->Y <= a->Y + kSprite) {
          ++overlapping;
        }
      }
    }
    return pairs > 0 ? static_cast<double>(overlapping) / static_cast<double>(pairs) : 0;
  }

 private:
  flipbook::SpriteRecord* Record(const ObjectRef& sprite) {
    return reinterpret_cast<flipbook::SpriteRecord*>(gHost->instanceData(sprite.get()));
  }

  ObjectRef surface_;
  std::vector<ObjectRef> sprites_;
};

struct Figures {
  double share = 0;
  double eventsPerPass = 0;
};
std::map<std::string, Figures> gFigures;

void Run(benchmark::State& state, Scene& scene, const std::string& name) {
  if (!scene.Ready()) {
    state.SkipWithError("the surface has no tester, or a member has no bitmap");
    return;
  }
  const double share = scene.OverlappingShare();
  flipbook::CollisionSet* const tester = scene.Tester();
  gEvents = 0;
  for (auto _ : state) tester->TestCollisions(reinterpret_cast<HostFunction>(&CountEvent));
  const double passes = static_cast<double>(state.iterations());
  gFigures[name] = {share, passes > 0 ? static_cast<double>(gEvents) / passes : 0};
}

void Pass(benchmark::State& state, int n) {
  Scene scene;
  ObjectRef pictures[4] = {Disc(0xC03020), Disc(0x20C030), Disc(0x3020C0), Disc(0xC0C020)};
  std::mt19937 random(11);
  for (int i = 0; i < n; ++i) {
    scene.Add(pictures[i % 4], static_cast<int32_t>(random() % (kWidth - kSprite + 1)),
              static_cast<int32_t>(random() % (kHeight - kSprite + 1)));
  }
  Run(state, scene, "Pass/" + std::to_string(n));
}

void WorstPair(benchmark::State& state) {
  Scene scene;
  ObjectRef even = Checkerboard(false), odd = Checkerboard(true);
  scene.Add(even, 100, 100);
  scene.Add(odd, 100, 100);
  Run(state, scene, "WorstPair");
}

// The same boards two pixels apart across: still no common opaque pixel, in a 62 x 64 common
// rectangle whose rows meet shifted by two bits.
void ShiftedPair(benchmark::State& state) {
  Scene scene;
  ObjectRef even = Checkerboard(false), odd = Checkerboard(true);
  scene.Add(even, 100, 100);
  scene.Add(odd, 102, 100);
  Run(state, scene, "ShiftedPair");
}

// The ratios to the frame copy, then for each scene the time per pass, the share of pairs
// whose rectangles overlap and the events raised per pass.
class PassReporter : public flipbook_bench::RatioReporter {
 public:
  PassReporter() : RatioReporter("per pass", {{"Pass/100", 0.5}, {"Pass/500", 5.0}}) {}
  void Finalize() override {
    RatioReporter::Finalize();
    if (const double f = times_.Of(flipbook_bench::kBaseline); f > 0)
      std::printf("\nF, the frame copy: %.2f us\n", f / 1000.0);
    std::printf("\nper pass (CPU time), pairs with overlapping rectangles, events per pass:\n");
    for (const std::string& name : times_.Names()) {
      if (gFigures.count(name) == 0) continue;
      const Figures f = gFigures[name];
      std::printf("  %-12s %12.3f us  %6.2f %%  %8.1f\n", name.c_str(), times_.Of(name) / 1000.0,
                  100.0 * f.share, f.eventsPerPass);
    }
    if (const double worst = times_.Of("WorstPair"); worst > 0)
      std::printf("  WorstPair: %.1f ns (target at most 100 ns)\n", worst);
    if (const double shifted = times_.Of("ShiftedPair"); shifted > 0)
      std::printf("  ShiftedPair: %.1f ns\n", shifted);
  }
};

}  // namespace

int main(int argc, char** argv) {
  hostsim::Host host;
  gHost = &host;
  if (!host.load(hostsim::Host::PluginPath("flipbook"))) {
    std::fprintf(stderr, "%s", host.problemReport().c_str());
    return 1;
  }
  benchmark::RegisterBenchmark(flipbook_bench::kBaseline, flipbook_bench::FrameCopy);
  for (int n : {100, 500}) {
    benchmark::RegisterBenchmark(("Pass/" + std::to_string(n)).c_str(),
                                 [n](benchmark::State& s) { Pass(s, n); });
  }
  benchmark::RegisterBenchmark("WorstPair", WorstPair);
  benchmark::RegisterBenchmark("ShiftedPair", ShiftedPair);
  std::vector<char*> args = bench_medians::InTurns(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  PassReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
