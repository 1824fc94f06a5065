// Collision detection: which pairs the groups allow, rectangles and then masks, the order of
// the events, and passes that survive what their events do to sprites, groups, pictures and the
// control itself.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "flipbook_fixture.h"

namespace flipbook_test {
namespace {

constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

class FlipbookCollisions : public FlipbookTest {
 protected:
  using Names = std::map<REALobject, char>;

  // A small surface whose Collision event has an implementation when it opens. The event
  // records the pair and then runs `during_`, when set.
  ObjectRef CollidingSurface() {
    ObjectRef surface = host_.newInstance("SpriteSurface");
    host_.setControlBounds(surface.get(), 0, 0, 100, 100);
    host_.setEventHandler<REALobject, REALobject>(
        surface.get(), "Collision", [this](REALobject control, REALobject s1, REALobject s2) {
          raised_.push_back({s1, s2});
          if (during_) during_(control, s1, s2);
        });
    host_.openControl(surface.get());
    return surface;
  }
  void Done(ObjectRef& surface) {
    during_ = nullptr;
    host_.clearEventHandler(surface.get(), "Collision");
    CloseSurface(surface);
  }

  void Frame(const ObjectRef& surface) { host_.callMethod<void>(surface.get(), "Update"); }

  // A sprite showing `picture` at (x, y), then put in `group`.
  ObjectRef Member(const ObjectRef& surface, const ObjectRef& picture, int32_t group, int32_t x = 0,
                   int32_t y = 0) {
    ObjectRef sprite = NewSprite(surface, picture, x, y);
    host_.setProperty<int32_t>(sprite.get(), "Group", group);
    return sprite;
  }

  // The pairs raised since the last call, s1 then s2, as "RQ RP QP".
  std::string Raised(const Names& names) {
    std::string out;
    for (const auto& [s1, s2] : raised_) {
      if (!out.empty()) out += ' ';
      out += names.count(s1) ? names.at(s1) : '?';
      out += names.count(s2) ? names.at(s2) : '?';
    }
    raised_.clear();
    return out;
  }

  // A member is held by the tester as well as by the surface's list (and by the test).
  bool IsMember(const ObjectRef& sprite) { return host_.refCount(sprite.get()) == 3; }

  std::vector<std::pair<REALobject, REALobject>> raised_;
  std::function<void(REALobject control, REALobject s1, REALobject s2)> during_;
};

TEST_F(FlipbookCollisions, GroupsDecideWhichPairsAreTested) {
  struct Case {
    int32_t first, second;
    bool collide;
  };
  const Case cases[] = {
      {3, 3, false},                  // one positive group never collides with itself
      {3, 4, true},  {-1, -1, true},  // a negative group does
      {-3, 3, true}, {0, 3, false},   // group 0 is no member
      {0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << "/" << c.second);
    ObjectRef surface = CollidingSurface();
    ObjectRef picture = Picture(10, 10, kRed);
    ObjectRef a = Member(surface, picture, c.first, 0, 0);
    ObjectRef b = Member(surface, picture, c.second, 5, 5);
    EXPECT_EQ(IsMember(a), c.first != 0);
    EXPECT_EQ(IsMember(b), c.second != 0);
    Frame(surface);
    EXPECT_EQ(Raised({{a.get(), 'a'}, {b.get(), 'b'}}), c.collide ? "ba" : "");
    Done(surface);
  }
}

TEST_F(FlipbookCollisions, RectanglesThenMasksDecideEachPair) {
  struct Case {
    int32_t x, y;            // of the second sprite; the first is at (0, 0)
    int32_t firstWhiteFrom;  // the first picture's columns from here on are white
    int32_t secondWhiteTo;   // the second picture's columns before this are white
    bool collide;
  };
  const Case cases[] = {
      {10, 0, 10, 0, false},  // edges that touch share no pixel
      {9, 0, 10, 0, true},   {0, 10, 10, 0, false},
      {0, 9, 10, 0, true},   {-9, -9, 10, 0, true},  // one corner pixel
      {9, 0, 9, 0, false},                           // the first's column 9 is white
      {9, 0, 10, 1, false},                          // the second's column 0 is white
      {5, 0, 5, 0, false},                           // the overlap is white in the first picture
      {4, 0, 5, 0, true},    {3, 0, 5, 2, false},    // each is white where the other is opaque
      {3, 0, 5, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y << " white from "
                                      << c.firstWhiteFrom << " to " << c.secondWhiteTo);
    ObjectRef surface = CollidingSurface();
    ObjectRef first = Picture(10, 10, kRed);
    host_.fillPicture(first.get(), c.firstWhiteFrom, 0, 10 - c.firstWhiteFrom, 10, kWhite);
    ObjectRef second = Picture(10, 10, kRed);
    host_.fillPicture(second.get(), 0, 0, c.secondWhiteTo, 10, kWhite);
    ObjectRef a = Member(surface, first, 1, 0, 0);
    ObjectRef b = Member(surface, second, 2, c.x, c.y);
    Frame(surface);
    EXPECT_EQ(Raised({{a.get(), 'a'}, {b.get(), 'b'}}), c.collide ? "ba" : "");
    Done(surface);
  }
}

TEST_F(FlipbookCollisions, SpritesCollideWhereverTheyAreInTheWorld) {
  struct Case {
    int32_t ax, ay, bx, by;
    bool collide;
  };
  const Case cases[] = {
      {5000, -7000, 5005, -6995, true},      // far outside the view
      {-40000, 90000, -39991, 90009, true},  // beyond 16 bits
      {32760, 0, 32765, 0, true},            // right edges past 32767
      {0, 0, 65536, 0, false},               // 65536 apart, equal in 16 bits
      {0, -65536, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ax << "," << c.ay << " " << c.bx << "," << c.by);
    ObjectRef surface = CollidingSurface();
    ObjectRef picture = Picture(10, 10, kRed);
    ObjectRef a = Member(surface, picture, 1, c.ax, c.ay);
    ObjectRef b = Member(surface, picture, 2, c.bx, c.by);
    Frame(surface);
    EXPECT_EQ(Raised({{a.get(), 'a'}, {b.get(), 'b'}}), c.collide ? "ba" : "");
    Done(surface);
  }
}

TEST_F(FlipbookCollisions, EventsComePairByPairFromTheLastToJoin) {
  ObjectRef surface = CollidingSurface();
  ObjectRef picture = Picture(10, 10, kRed);
  ObjectRef p = Member(surface, picture, 1);
  ObjectRef q = Member(surface, picture, 2);
  ObjectRef r = Member(surface, picture, 3);
  // Joining order, not drawing order.
  host_.setProperty<int32_t>(p.get(), "Priority", 10);
  const Names names = {{p.get(), 'P'}, {q.get(), 'Q'}, {r.get(), 'R'}};
  Frame(surface);
  EXPECT_EQ(Raised(names), "RQ RP QP");
  // Another non-zero group keeps the place; leaving and coming back joins last.
  host_.setProperty<int32_t>(p.get(), "Group", 4);
  Frame(surface);
  EXPECT_EQ(Raised(names), "RQ RP QP");
  host_.setProperty<int32_t>(q.get(), "Group", 0);
  host_.setProperty<int32_t>(q.get(), "Group", 2);
  Frame(surface);
  EXPECT_EQ(Raised(names), "QR QP RP");
  // A member without a picture is skipped on both sides.
  host_.setProperty<ObjectRef>(r.get(), "Image", nullptr);
  Frame(surface);
  EXPECT_EQ(Raised(names), "QP");
  Done(surface);
}

TEST_F(FlipbookCollisions, ASpriteClosedByItsEventLivesOnUntilThePassEnds) {
  struct Case {
    bool closeFirst;  // s1 of the first event, else its s2
    std::string raised;
  };
  const Case cases[] = {{true, "RQ QP"}, {false, "RQ RP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raised);
    ObjectRef surface = CollidingSurface();
    ObjectRef picture = Picture(10, 10, kRed);
    // Only the surface holds the sprites, so a pass that let go of one too early would touch
    // freed memory.
    const REALobject p = Member(surface, picture, 1).get();
    const REALobject q = Member(surface, picture, 2).get();
    const REALobject r = Member(surface, picture, 3).get();
    REALobject closed = nullptr;
    during_ = [&](REALobject, REALobject s1, REALobject s2) {
      if (closed != nullptr) return;
      closed = c.closeFirst ? s1 : s2;
      host_.callMethod<void>(closed, "Close");
      EXPECT_TRUE(host_.isLiveObject(closed));
    };
    Frame(surface);
    EXPECT_EQ(Raised({{p, 'P'}, {q, 'Q'}, {r, 'R'}}), c.raised);
    EXPECT_FALSE(host_.isLiveObject(closed));
    Done(surface);
  }
}

TEST_F(FlipbookCollisions, APassSurvivesWhatItsEventsDo) {
  // P, Q and R in groups 1, 2 and 3 overlap; the action runs inside the pass's first event,
  // (R, Q). N is a sprite an action makes.
  struct World {
    ObjectRef surface, other, p, q, r, n;
  };
  struct Case {
    const char* name;
    std::function<void(World&)> action;
    std::string raised, next;
  };
  ObjectRef red = Picture(10, 10, kRed), white = Picture(10, 10, kWhite);
  const Case cases[] = {
      {"a new sprite waits for the next pass", [&](World& w) { w.n = Member(w.surface, red, 4); },
       "RQ RP QP", "NR NQ NP RQ RP QP"},
      {"s2's new group counts at once",
       [&](World& w) { host_.setProperty<int32_t>(w.p.get(), "Group", 3); }, "RQ QP", "RQ QP"},
      {"s1's new group counts from its next turn",
       [&](World& w) { host_.setProperty<int32_t>(w.r.get(), "Group", 2); }, "RQ RP QP", "RP QP"},
      {"a sprite put in group 0 takes no further part",
       [&](World& w) { host_.setProperty<int32_t>(w.p.get(), "Group", 0); }, "RQ", "RQ"},
      {"s1 put in group 0 keeps its turn, then leaves",
       [&](World& w) { host_.setProperty<int32_t>(w.r.get(), "Group", 0); }, "RQ RP QP", "QP"},
      {"s1 without a picture ends its turn",
       [&](World& w) { host_.setProperty<ObjectRef>(w.r.get(), "Image", nullptr); }, "RQ QP", "QP"},
      {"s1's new picture is the one tested",
       [&](World& w) { host_.setProperty(w.r.get(), "Image", white); }, "RQ QP", "QP"},
      {"s2 moved to another surface leaves the pass",
       [&](World& w) { host_.callMethod<void>(w.other.get(), "Attach", w.q); }, "RQ RP", "RP"},
      {"s1 moved to another surface ends its turn",
       [&](World& w) { host_.callMethod<void>(w.other.get(), "Attach", w.r); }, "RQ QP", "QP"},
      {"a frame run by the event tests nothing more", [&](World& w) { Frame(w.surface); },
       "RQ RP QP", "RQ RP QP"},
      {"closing the control ends the pass", [&](World& w) { host_.closeControl(w.surface.get()); },
       "RQ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.surface = CollidingSurface();
    w.other = NewSurface();
    // R shows a picture of its own, so that taking it away destroys its bitmap mid-pass.
    w.p = Member(w.surface, red, 1);
    w.q = Member(w.surface, red, 2);
    w.r = Member(w.surface, Picture(10, 10, kRed), 3);
    bool acted = false;
    during_ = [&](REALobject, REALobject, REALobject) {
      if (acted) return;
      acted = true;
      c.action(w);
    };
    Frame(w.surface);
    const Names names = {{w.p.get(), 'P'}, {w.q.get(), 'Q'}, {w.r.get(), 'R'}, {w.n.get(), 'N'}};
    EXPECT_EQ(Raised(names), c.raised);
    Frame(w.surface);
    EXPECT_EQ(Raised(names), c.next);
    CloseSurface(w.other);
    Done(w.surface);
  }
}

TEST_F(FlipbookCollisions, NoTesterWithoutACollisionImplementationAtOpen) {
  ObjectRef surface = NewSurface();
  ObjectRef picture = Picture(10, 10, kRed);
  ObjectRef a = Member(surface, picture, 1);
  ObjectRef b = Member(surface, picture, 2);
  host_.setEventHandler<REALobject, REALobject>(surface.get(), "Collision",
                                                [this](REALobject, REALobject s1, REALobject s2) {
                                                  raised_.push_back({s1, s2});
                                                });
  host_.setProperty<int32_t>(a.get(), "Group", 3);
  Frame(surface);
  EXPECT_EQ(Surface(surface)->Collisions, nullptr);
  EXPECT_EQ(Raised({}), "");
  Done(surface);

  // A tester made at open raises nothing once the implementation is gone.
  surface = CollidingSurface();
  a = Member(surface, picture, 1);
  b = Member(surface, picture, 2);
  host_.clearEventHandler(surface.get(), "Collision");
  Frame(surface);
  EXPECT_NE(Surface(surface)->Collisions, nullptr);
  EXPECT_EQ(Raised({}), "");
  CloseSurface(surface);
}

class FlipbookCollisionsInTheDesigner : public FlipbookCollisions {
 protected:
  FlipbookCollisionsInTheDesigner() : FlipbookCollisions() {
    host_.settings().compiledApplication = false;
  }
};

TEST_F(FlipbookCollisionsInTheDesigner, OpenMakesNoTester) {
  ObjectRef surface = CollidingSurface();
  EXPECT_EQ(Surface(surface)->Collisions, nullptr);
  Done(surface);
}

TEST_F(FlipbookCollisions, MoreThan32767MembersAreAllTested) {
  // Four members with pictures, at places in the set that 16-bit counters could not reach; the
  // others have no picture, so that only the pairs of these four are looked at closely.
  constexpr int32_t kMembers = 32770;
  const int32_t shown[] = {0, 32767, 32768, 32769};
  ObjectRef surface = CollidingSurface();
  ObjectRef picture = Picture(10, 10, kRed);
  Names names;
  for (int32_t i = 0, next = 0; i < kMembers; ++i) {
    ObjectRef sprite = host_.newInstance("Sprite");
    host_.setProperty<int32_t>(sprite.get(), "Group", -1);
    if (next < 4 && i == shown[next]) {
      host_.setProperty(sprite.get(), "Image", picture);
      names[sprite.get()] = static_cast<char>('a' + next++);
    }
    host_.callMethod<void>(surface.get(), "Attach", sprite);
  }
  Frame(surface);
  EXPECT_EQ(Raised(names), "dc db da cb ca ba");
  Done(surface);
}

}  // namespace
}  // namespace flipbook_test
