// The sprite surface with each allocation, each failable GDI call and each host service it uses
// failing in turn, over a surface's whole life: open, NewSprite, Attach, pictures, Update,
// frames of Run, Scroll, PaintTile and a collision pass with its events. Whatever failed, nothing
// crashes or leaks (references, and natively GDI objects), the drawing layer writes the
// diagnostic of each device context, tile picture or graphics it could not get and nothing
// else, and once nothing fails the surface draws the world as the composition oracle composes it.
#include <algorithm>
#include <map>

#include "composition_oracle.h"
#include "diagnostics.h"
#include "failure_runs.h"
#include "flipbook_fixture.h"
#include "win32_api.h"
#ifndef _WIN32
#include "standin_gdi32_control.h"
#endif

namespace flipbook_test {
namespace {

using composition::Model;
using testenv::FailureRun;
using testenv::FailureScenario;
using testenv::FailureTarget;

int Count(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

int LiveGdiObjects() {
#ifdef _WIN32
  return 0;  // Wine offers no count
#else
  return standin::LiveGdiObjects();
#endif
}

class FlipbookFailures : public ::testing::Test {
 protected:
  // Runs the scenario for every target, adding up each target's failure points.
  void RunAll(const FailureScenario& scenario, const std::vector<FailureTarget>& targets) {
    for (const FailureTarget& target : targets) {
      target_ = &target;
      gdiLeft_.clear();
      points_[target.describe()] += testenv::RunWithEachFailure(environment_, scenario, target);
      // Every run leaves as many GDI objects behind as the one that met no failure: the shared
      // tile picture's, if it was made.
      for (size_t i = 0; i + 1 < gdiLeft_.size(); ++i)
        EXPECT_LE(gdiLeft_[i], gdiLeft_.back()) << target.describe() << " #" << i + 1;
      if (HasFailure()) return;
    }
  }
  int Points(const std::string& target) { return points_[target]; }

  // The failures the run's target gave while it was armed: calls or allocations through the
  // environment, services through the host.
  int FailuresOf(const std::string& name, int environmentGiven, int serviceGiven) const {
    if (target_->name != name) return 0;
    return target_->kind == FailureTarget::Kind::Service ? serviceGiven : environmentGiven;
  }

  // Made before the runs' hosts and gone after them, so no work outlives what it refers to.
  testenv::Environment environment_;
  const FailureTarget* target_ = nullptr;
  std::map<std::string, int> points_;
  std::vector<int> gdiLeft_;
};

std::vector<FailureTarget> Targets() {
  std::vector<FailureTarget> targets = {FailureTarget::Allocations(),
                                        FailureTarget::Allocations(-1)};
  for (const char* call : {"CreateDIBSection", "CreateCompatibleDC", "CreateBitmap", "SelectObject",
                           "BitBlt", "GdiFlush"}) {
    targets.push_back(FailureTarget::Call(call));
    targets.push_back(FailureTarget::Call(call, -1));
  }
  for (const char* service : {"REALGraphicsDC", "REALGetControlGraphics",
                              "pluginPictureGraphicsGetter", "newPicture", "GetEventInstance"}) {
    targets.push_back(FailureTarget::Service(service));
    targets.push_back(FailureTarget::Service(service, -1));
  }
  return targets;
}

TEST_F(FlipbookFailures, ASurfacesLife) {
  FailureScenario scenario{
      "a surface's life", [&](FailureRun& run) {
        hostsim::Host& host = run.host();
        if (!run.load("flipbook")) return;
        std::vector<Model> models;
        models.push_back(composition::MakeModel(host, 16, 16, 0xC03020, 0));
        models.push_back(composition::MakeModel(host, 24, 12, 0x20C030, 1));
        models.push_back(composition::MakeModel(host, 40, 20, 0x3020C0, 1));
        ObjectRef backdrop = composition::MakeBackdrop(host);
        ObjectRef a = host.newInstance("SpriteSurface"), b = host.newInstance("SpriteSurface");
        host.setControlBounds(a.get(), 0, 0, 150, 100);
        host.setControlBounds(b.get(), 0, 0, 70, 50);
        int collisions = 0, frames = 0;
        host.setEventHandler<REALobject, REALobject>(
            a.get(), "Collision", [&](REALobject, REALobject, REALobject) { ++collisions; });
        composition::PaintBars(host, a);
        std::vector<ObjectRef> sprites;
        host.setEventHandler<>(a.get(), "NextFrame", [&](REALobject) {
          ++frames;
          if (!sprites.empty() && sprites[0]) {
            REALobject s = sprites[0].get();
            host.setProperty<int32_t>(s, "X", host.getProperty<int32_t>(s, "X") + 3);
          }
        });
        environment_.clearDebugOutput();
        const int gdiBefore = LiveGdiObjects();
        const int environmentBefore = environment_.failuresGiven();
        const int serviceBefore = host.serviceFailuresGiven();

        run.arm();
        host.openControl(a.get());
        host.openControl(b.get());
        for (const ObjectRef& surface : {a, b}) {
          host.setProperty<int32_t>(surface.get(), "Depth", 32);
          host.setProperty(surface.get(), "Backdrop", backdrop);
          host.redrawControl(surface.get());
        }
        // Three sprites of distinct priorities, two of them touching in different groups; the
        // third made on the other surface and attached here.
        sprites.push_back(
            host.callMethod<ObjectRef>(a.get(), "NewSprite", models[0].picture, 10, 10));
        sprites.push_back(
            host.callMethod<ObjectRef>(a.get(), "NewSprite", models[2].picture, 14, 12));
        sprites.push_back(
            host.callMethod<ObjectRef>(b.get(), "NewSprite", models[0].picture, 60, 40));
        for (size_t i = 0; i < sprites.size(); ++i) {
          if (!sprites[i]) continue;
          host.setProperty<int32_t>(sprites[i].get(), "Priority", static_cast<int32_t>(i));
          host.setProperty<int32_t>(sprites[i].get(), "Group", static_cast<int32_t>(i + 1));
        }
        if (sprites[2]) {
          host.callMethod<void>(a.get(), "Attach", sprites[2]);
          host.setProperty(sprites[2].get(), "Image", models[1].picture);
        }
        host.callMethod<void>(a.get(), "Update");
        // Four frames of Run, back to back: one message is taken after each, the fourth stops it.
        environment_.setTickCount(1000);
        for (int i = 0; i < 3; ++i) environment_.postWork([] {});
        environment_.postWork([&] { host.callMethod<void>(a.get(), "Stop"); });
        host.callMethod<void>(a.get(), "Run");
        host.callMethod<void>(a.get(), "Scroll", 20, -10);
        host.callMethod<void>(a.get(), "PaintTile", 0, 0);
        host.callMethod<void>(a.get(), "Update");
        run.disarm();
        EXPECT_EQ(environment_.pendingWork(), 0);

        // Each diagnostic stands for one failure that the target gave, and nothing else is written.
        const int environmentGiven = environment_.failuresGiven() - environmentBefore;
        const int serviceGiven = host.serviceFailuresGiven() - serviceBefore;
        const std::vector<std::string> written = environment_.debugOutput();
        const int noDC = Count(written, flipbook::kSrcDCIsNil) +
                         Count(written, flipbook::kDestDCIsNil) +
                         Count(written, flipbook::kSelfDCIsNil);
        const int noTile = Count(written, flipbook::kNewTilePicIsNil);
        const int noGraphics = Count(written, flipbook::kGIsNil);
        EXPECT_EQ(noDC, FailuresOf("CreateCompatibleDC", environmentGiven, serviceGiven));
        EXPECT_EQ(noTile, FailuresOf("newPicture", environmentGiven, serviceGiven));
        EXPECT_EQ(noGraphics, noTile + FailuresOf("pluginPictureGraphicsGetter", environmentGiven,
                                                  serviceGiven));
        EXPECT_EQ(static_cast<int>(written.size()), noDC + noTile + noGraphics);

        // Still usable: with every sprite where the program put it, the next frame shows the world.
        // An event the host said had no implementation was not raised, as in a program without it:
        // tiles laid then lack their painting until the program paints them again.
        if (target_->name == "GetEventInstance") host.setProperty(a.get(), "Backdrop", backdrop);
        for (size_t i = 0; i < sprites.size(); ++i) {
          if (!sprites[i]) continue;
          host.callMethod<void>(a.get(), "Attach", sprites[i]);
          host.setProperty(sprites[i].get(), "Image", models[i == 2 ? 1 : i].picture);
        }
        host.callMethod<void>(a.get(), "Update");
        EXPECT_EQ(composition::Compare(host, a, models), "");

        for (const ObjectRef& surface : {a, b}) {
          host.clearEventHandler(surface.get(), "PaintTile");
          host.clearEventHandler(surface.get(), "Collision");
          host.clearEventHandler(surface.get(), "NextFrame");
          host.closeControl(surface.get());
        }
        sprites.clear();
        a = nullptr;
        b = nullptr;
        gdiLeft_.push_back(LiveGdiObjects() - gdiBefore);
      }};
  scenario.kept = [](hostsim::Host& host) { return composition::KeptTilePictures(host); };
  RunAll(scenario, Targets());
  EXPECT_GE(Points("allocation"), 1);
  EXPECT_GE(Points("CreateDIBSection"), 5);
  EXPECT_GE(Points("CreateCompatibleDC"), 1);
  EXPECT_GE(Points("newPicture"), 1);
}

// Two sprites of one picture, the first made while an allocation fails: closing it gives back
// only what it holds, so the picture's bitmap stays for the second, which still shows.
TEST_F(FlipbookFailures, SpritesSharingAPicture) {
  FailureScenario scenario{
      "two sprites of one picture", [&](FailureRun& run) {
        hostsim::Host& host = run.host();
        if (!run.load("flipbook")) return;
        std::vector<Model> models;
        models.push_back(composition::MakeModel(host, 16, 16, 0xC03020, 0));
        ObjectRef backdrop = composition::MakeBackdrop(host);
        ObjectRef a = host.newInstance("SpriteSurface");
        host.setControlBounds(a.get(), 0, 0, 80, 60);
        composition::PaintBars(host, a);
        host.openControl(a.get());
        host.setProperty<int32_t>(a.get(), "Depth", 32);
        host.setProperty(a.get(), "Backdrop", backdrop);
        host.redrawControl(a.get());
        run.arm();
        ObjectRef first = host.callMethod<ObjectRef>(a.get(), "NewSprite", models[0].picture, 5, 5);
        run.disarm();
        ObjectRef second =
            host.callMethod<ObjectRef>(a.get(), "NewSprite", models[0].picture, 30, 20);
        host.callMethod<void>(a.get(), "Update");
        if (first) host.callMethod<void>(first.get(), "Close");
        host.callMethod<void>(a.get(), "Update");
        EXPECT_EQ(composition::Compare(host, a, models), "");
        host.clearEventHandler(a.get(), "PaintTile");
        host.closeControl(a.get());
      }};
  scenario.kept = [](hostsim::Host& host) { return composition::KeptTilePictures(host); };
  RunAll(scenario, {FailureTarget::Allocations()});
  EXPECT_GE(Points("allocation"), 3);  // the list's room, the cache entry and the cache's room
}

// What the layer can never make is no failure to recover from: a surface of Depth 0 has no
// pixels, and its frames do not make its buffers again and again.
TEST_F(FlipbookFailures, NoPixelsIsNoFailure) {
  hostsim::Host host;
  ASSERT_TRUE(host.load(hostsim::Host::PluginPath("flipbook")));
  {
    ObjectRef surface = host.newInstance("SpriteSurface");
    host.setControlBounds(surface.get(), 0, 0, 100, 80);
    host.openControl(surface.get());
    host.setProperty<int32_t>(surface.get(), "Depth", 0);
    ObjectRef picture = host.newPicture(10, 10, 32);
    ObjectRef sprite = host.callMethod<ObjectRef>(surface.get(), "NewSprite", picture, 5, 5);
    host.redrawControl(surface.get());
    // Counted from here (a plan that never fails turns counting on).
    environment_.failCalls("CreateDIBSection", 1 << 30);
    for (int i = 0; i < 3; ++i) host.callMethod<void>(surface.get(), "Update");
    EXPECT_EQ(environment_.calls("CreateDIBSection"), 0);
    environment_.failCalls("CreateDIBSection", 0, 0);
    host.closeControl(surface.get());
  }
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "");
}

}  // namespace
}  // namespace flipbook_test
