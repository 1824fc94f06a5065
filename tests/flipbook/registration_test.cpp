// What the host sees of the plug-in: the version gate, the new objects' values, the shared
// click field and the bounds accessors.
#include <string>

#include "flipbook_fixture.h"

namespace flipbook_test {
namespace {

// Each row starts its own host with the row's version, mode and withheld services, then looks at
// what the plug-in registered. The threshold is 2008.01 for a compiled application and 5.9 for the
// development environment.
TEST(FlipbookVersionGate, RegistersBothOrNeitherByVersionAndMode) {
  struct Case {
    double version;
    bool compiledApplication;
    std::set<std::string> withheld;
    bool registered;
  };
  // With REALinRuntime withheld, compiledApplication no longer counts: 2007.0 registers because it
  // passes 5.9, though a compiled application would need 2008.01.
  const Case cases[] = {
      {2008.01, true, {}, true},
      {2008.01, false, {}, true},
      {2010.0, true, {}, true},
      {2008.0, true, {}, false},  // a compiled application below 2008.01
      {2008.0, false, {}, true},  // the development environment from 5.9
      {5.9, true, {}, false},
      {5.9, false, {}, true},
      {5.8, false, {}, false},
      {0.0, false, {}, false},
      // Without the version service the host counts as version 0.
      {2010.0, false, {"REALGetRBVersion"}, false},
      {2010.0, true, {"REALGetRBVersion"}, false},
      // Without REALinRuntime the host counts as the development environment.
      {2007.0, true, {"REALinRuntime"}, true},
      {5.0, true, {"REALinRuntime"}, false},
      {2010.0, true, {"REALGetRBVersion", "REALinRuntime"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.version << (c.compiledApplication ? " app" : " IDE")
                                      << " withheld " << c.withheld.size());
    hostsim::Settings settings;
    settings.version = c.version;
    settings.compiledApplication = c.compiledApplication;
    settings.withheld = c.withheld;
    hostsim::Host host(settings);
    // The load must succeed even on a host that is refused its classes. This fatal check ends the
    // test at the first failure, leaving later rows unrun.
    ASSERT_TRUE(host.load(hostsim::Host::PluginPath("flipbook"))) << host.problemReport();
    EXPECT_EQ(host.registry().pluginVersion, 9);
    const hostsim::Registry& r = host.registry();
    EXPECT_EQ(r.findClass("Sprite") != nullptr, c.registered);
    EXPECT_EQ(r.findClass("SpriteSurface") != nullptr, c.registered);
    // Classes and controls are counted together, so a third registration in either list fails here
    // even when both names above are found.
    EXPECT_EQ(r.classes.size() + r.controls.size(), c.registered ? 2u : 0u);
    EXPECT_TRUE(r.modules.empty());
    EXPECT_TRUE(r.globalMethods.empty());
    EXPECT_EQ(host.problemReport(), "");
  }
}

using FlipbookRegistration = FlipbookTest;

TEST_F(FlipbookRegistration, NewObjectsStartWithTheirDefaults) {
  ObjectRef surface = host_.newInstance("SpriteSurface");
  EXPECT_TRUE(host_.getProperty<bool>(surface.get(), "ClickToStop"));
  EXPECT_TRUE(host_.getProperty<bool>(surface.get(), "ClickToClose"));
  EXPECT_EQ(host_.getProperty<int32_t>(surface.get(), "Depth"), 8);
  EXPECT_EQ(host_.getProperty<int32_t>(surface.get(), "FrameSpeed"), 0);
  EXPECT_EQ(host_.getProperty<int32_t>(surface.get(), "ScrollX"), 0);
  EXPECT_EQ(host_.getProperty<int32_t>(surface.get(), "ScrollY"), 0);
  EXPECT_FALSE(host_.getProperty<ObjectRef>(surface.get(), "Backdrop"));
  const SurfaceRecord* s = Surface(surface);
  EXPECT_EQ(s->Control, surface.get());
  EXPECT_EQ(s->TileOriginX, 64);
  EXPECT_EQ(s->TileOriginY, 64);
  EXPECT_EQ(s->Sprites.GrowBy, 64);
  EXPECT_EQ(s->PictureCache.GrowBy, 16);
  EXPECT_EQ(s->Sprites.Capacity, 0);
  EXPECT_FALSE(s->Running);

  ObjectRef sprite = host_.newInstance("Sprite");
  for (const char* name : {"X", "Y", "Priority", "Group", "ScreenX", "ScreenY"}) {
    EXPECT_EQ(host_.getProperty<int32_t>(sprite.get(), name), 0) << name;
  }
  EXPECT_FALSE(host_.getProperty<ObjectRef>(sprite.get(), "Image"));
  const SpriteRecord* r = Sprite(sprite);
  EXPECT_EQ(r->Self, sprite.get());
  EXPECT_EQ(r->Surface, nullptr);
  // The flags do not all start clear: Changed and OnScreen are set and the three after them are
  // not, so a record that is merely zeroed fails here.
  EXPECT_TRUE(r->Changed);
  EXPECT_TRUE(r->OnScreen);
  EXPECT_FALSE(r->WasOnScreen);
  EXPECT_FALSE(r->NeedsErase);
  EXPECT_FALSE(r->NeedsRedraw);
  host_.closeControl(surface.get());
}

// Each write flips the value and is read back under the other name, from the default of true:
// false, true, false. With two separate fields the first read would still see the old true.
TEST_F(FlipbookRegistration, ClickToCloseAndClickToStopAreOneField) {
  ObjectRef surface = host_.newInstance("SpriteSurface");
  host_.setProperty(surface.get(), "ClickToClose", false);
  EXPECT_FALSE(host_.getProperty<bool>(surface.get(), "ClickToStop"));
  host_.setProperty(surface.get(), "ClickToStop", true);
  EXPECT_TRUE(host_.getProperty<bool>(surface.get(), "ClickToClose"));
  host_.setProperty(surface.get(), "ClickToStop", false);
  EXPECT_FALSE(host_.getProperty<bool>(surface.get(), "ClickToClose"));
}

TEST_F(FlipbookRegistration, BoundsAccessorsReadAndMoveTheControl) {
  ObjectRef surface = NewSurface();
  REALobject c = surface.get();
  // Until placed, a control has its default size at (0, 0).
  EXPECT_EQ(host_.getProperty<int32_t>(c, "SurfaceWidth"), 256);
  EXPECT_EQ(host_.getProperty<int32_t>(c, "SurfaceHeight"), 192);
  host_.setControlBounds(c, 10, 20, 300, 200);
  EXPECT_EQ(host_.getProperty<int32_t>(c, "SurfaceLeft"), 10);
  EXPECT_EQ(host_.getProperty<int32_t>(c, "SurfaceTop"), 20);
  EXPECT_EQ(host_.getProperty<int32_t>(c, "SurfaceWidth"), 300);
  EXPECT_EQ(host_.getProperty<int32_t>(c, "SurfaceHeight"), 200);

  struct Case {
    const char* property;
    int32_t value;
    int16_t left, top, width, height;  // afterwards
  };
  // The rows run in order on one control, so each starts from the bounds the row before left; the
  // width of 1 from the third row stays in all later ones. A size of 0 or below is refused, while
  // a position may be negative.
  const Case cases[] = {
      {"SurfaceWidth", 0, 10, 20, 300, 200},    // refused
      {"SurfaceHeight", -5, 10, 20, 300, 200},  // refused
      {"SurfaceWidth", 1, 10, 20, 1, 200},     {"SurfaceHeight", 50, 10, 20, 1, 50},
      {"SurfaceLeft", -20, -20, 20, 1, 50},    {"SurfaceTop", 0, -20, 0, 1, 50},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.property << " " << k.value);
    host_.setProperty<int32_t>(c, k.property, k.value);
    const hostabi::HostRect r = host_.controlBounds(c);
    EXPECT_EQ(r.left, k.left);
    EXPECT_EQ(r.top, k.top);
    // The host's rectangle holds edges, not sizes. After SurfaceLeft is set to -20 the right edge
    // must be -19: a move shifts both edges and keeps the width of 1.
    EXPECT_EQ(r.right - r.left, k.width);
    EXPECT_EQ(r.bottom - r.top, k.height);
  }
  CloseSurface(surface);
}

class FlipbookWithoutBoundsServices : public FlipbookTest {
 protected:
  // Static because its result is the argument for the base class constructor, when there is no
  // constructed fixture yet to call it on.
  static hostsim::Settings Withheld() {
    hostsim::Settings s;
    s.withheld = {"GetControlBounds", "ctlPosSetter"};
    return s;
  }
  FlipbookWithoutBoundsServices() : FlipbookTest(Withheld()) {}
};

TEST_F(FlipbookWithoutBoundsServices, BoundsReadZeroAndSettersDoNothing) {
  ObjectRef surface = NewSurface();
  REALobject c = surface.get();
  // The host places the control itself, so the zeros read below come from the withheld services
  // and not from a control at the origin.
  host_.setControlBounds(c, 10, 20, 300, 200);
  for (const char* name : {"SurfaceLeft", "SurfaceTop", "SurfaceWidth", "SurfaceHeight"}) {
    EXPECT_EQ(host_.getProperty<int32_t>(c, name), 0) << name;
  }
  host_.setProperty<int32_t>(c, "SurfaceWidth", 40);
  // The old right edge is 10 + 300 = 310; had the width of 40 been taken, it would be 50.
  EXPECT_EQ(host_.controlBounds(c).right, 310);
  CloseSurface(surface);
}

}  // namespace
}  // namespace flipbook_test
