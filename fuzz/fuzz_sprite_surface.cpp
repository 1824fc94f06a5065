// Drives two sprite surfaces through the simulated host with a sequence of operations taken from
// the input: sprites made, moved near and far, given pictures (nil too), priorities and groups,
// attached to the other surface and closed; scrolls by little and by many tiles, tile repaints,
// frames, resizes, redraws and backdrop changes, and Collision events that close sprites, take
// their pictures or change their groups in the middle of a pass. After every frame the window
// must equal the world composed from scratch, wherever the oracle holds, and when the events
// change nothing they must come as the pixel-by-pixel pass of the tests raises them; at the end
// nothing may be reported and every reference must be given back.
//
// The input: one byte of settings (bit 0: surface 0 has a Collision event, bits 1-2 what the
// event does, bit 3: surface 1 has one too), two bytes for surface 0's size, then operations of
// one byte each with their arguments, at most kMaxOperations of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "collision_reference.h"
#include "composition_oracle.h"
#include "fuzz_input.h"
#include "host_sim.h"
#include "sprite_records.h"

namespace {

using composition::Add32;
using composition::Backdrop;
using composition::Model;
using flipbook::SpriteRecord;
using flipbook::SurfaceRecord;
using hostsim::ObjectRef;

constexpr int kMaxOperations = 64;

// Loaded once for the process; every input leaves it as it found it.
hostsim::Host& TheHost() {
  static hostsim::Host* host = [] {
    auto* h = new hostsim::Host();
    if (!h->load(hostsim::Host::PluginPath("flipbook"))) {
      std::fprintf(stderr, "cannot load the plug-in: %s\n", h->problemReport().c_str());
      std::abort();
    }
    return h;
  }();
  return *host;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_sprite_surface: %s\n", what.c_str());
  std::abort();
}

struct Live {
  ObjectRef sprite;
  int surface;
  // Its Priority changed and it has not been drawn since: the oracle does not hold for its
  // surface until it is.
  bool priorityPending;
};

struct View {
  ObjectRef control;
  bool hasBackdrop;  // with none the tiles keep whatever was left in them: nothing to compare
  Backdrop backdrop;
  int32_t builtWidth = -1, builtHeight = -1;  // the size at the last frame or redraw
};

enum class OnCollision { Nothing, CloseSecond, TakeFirstsPicture, UngroupSecond };

class Run {
 public:
  explicit Run(const uint8_t* data, size_t size) : host_(TheHost()), input_(data, size) {}

  void Go() {
    const uint8_t settings = input_.TakeByte();
    onCollision_ = static_cast<OnCollision>((settings >> 1) & 3);
    models_.push_back(composition::MakeModel(host_, 16, 16, 0xC03020, 0));
    models_.push_back(composition::MakeModel(host_, 24, 12, 0x20C030, 1));
    models_.push_back(composition::MakeModel(host_, 40, 40, 0x3020C0, 1));
    models_.push_back(composition::MakeModel(host_, 8, 30, 0xC0C020, 0));
    backdrops_[0] = composition::MakeBackdrop(host_, Backdrop::Squares);
    backdrops_[1] = composition::MakeBackdrop(host_, Backdrop::Wide);

    const int16_t width = static_cast<int16_t>(8 + input_.TakeByte() % 120);
    const int16_t height = static_cast<int16_t>(8 + input_.TakeByte() % 90);
    Open(0, (settings & 1) != 0, 0, 0, width, height, 37, -21);
    Open(1, (settings & 8) != 0, 5, 7, 72, 48, -70, 5);

    for (int step = 0; step < kMaxOperations && !input_.Empty(); ++step) Operation(step);

    for (View& v : views_) {
      host_.clearEventHandler(v.control.get(), "PaintTile");
      host_.clearEventHandler(v.control.get(), "Collision");
      host_.closeControl(v.control.get());
      v.control = nullptr;
    }
    live_.clear();
    models_.clear();
    backdrops_[0] = backdrops_[1] = nullptr;
    CheckHost();
  }

 private:
  void Open(int i, bool withCollisions, int16_t left, int16_t top, int16_t width, int16_t height,
            int32_t scrollX, int32_t scrollY) {
    View& v = views_[i];
    v.control = host_.newInstance("SpriteSurface");
    host_.setControlBounds(v.control.get(), left, top, width, height);
    if (withCollisions) {
      host_.setEventHandler<REALobject, REALobject>(
          v.control.get(), "Collision",
          [this](REALobject, REALobject s1, REALobject s2) { Collided(s1, s2); });
    }
    host_.openControl(v.control.get());
    host_.setProperty<int32_t>(v.control.get(), "Depth", 32);
    host_.setProperty<int32_t>(v.control.get(), "ScrollX", scrollX);
    host_.setProperty<int32_t>(v.control.get(), "ScrollY", scrollY);
    host_.setProperty(v.control.get(), "Backdrop", backdrops_[0]);
    v.hasBackdrop = true;
    v.backdrop = Backdrop::Squares;
    composition::PaintBars(host_, v.control);
    Redraw(i);
  }

  // What the program's Collision event does, chosen once per input.
  void Collided(REALobject s1, REALobject s2) {
    raised_.push_back({s1, s2});
    switch (onCollision_) {
      case OnCollision::Nothing:
        break;
      case OnCollision::CloseSecond:
        for (size_t i = 0; i < live_.size(); ++i) {
          if (live_[i].sprite.get() != s2) continue;
          host_.callMethod<void>(s2, "Close");
          live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
        break;
      case OnCollision::TakeFirstsPicture:
        host_.setProperty(s1, "Image", ObjectRef());
        break;
      case OnCollision::UngroupSecond:
        host_.setProperty<int32_t>(s2, "Group", 0);
        break;
    }
  }

  int Pick(int n) { return input_.TakeByte() % n; }
  int32_t Signed8() { return static_cast<int8_t>(input_.TakeByte()); }
  SurfaceRecord* Record(int i) { return composition::RecordOf(host_, views_[i].control); }
  SpriteRecord* Record(const Live& l) {
    return reinterpret_cast<SpriteRecord*>(host_.instanceData(l.sprite.get()));
  }

  ObjectRef Picture() {
    const int p = Pick(5);
    return p == 4 ? ObjectRef() : models_[p].picture;
  }

  Live* AnySprite() {
    if (live_.empty()) return nullptr;
    return &live_[Pick(static_cast<int>(live_.size()))];
  }

  void Operation(int step) {
    const uint8_t op = input_.TakeByte();
    switch (op % 16) {
      case 0: {  // a new sprite around the view, wherever scrolling has taken it
        const int on = Pick(2);
        const SurfaceRecord* s = Record(on);
        ObjectRef picture = Picture();
        const int32_t x = Add32(s->ScrollX, 2 * Signed8());
        const int32_t y = Add32(s->ScrollY, 2 * Signed8());
        ObjectRef sprite =
            host_.callMethod<ObjectRef>(views_[on].control.get(), "NewSprite", picture, x, y);
        if (!sprite) Fail("NewSprite gave nil");
        host_.setProperty<int32_t>(sprite.get(), "Priority", nextPriority_++);
        // Most sprites join a collision group (-2 to 2 in turn), so that passes have pairs.
        host_.setProperty<int32_t>(sprite.get(), "Group",
                                   static_cast<int32_t>(live_.size() % 5) - 2);
        live_.push_back({sprite, on, false});
        break;
      }
      case 1: {  // a small move
        Live* l = AnySprite();
        if (l == nullptr) break;
        const SpriteRecord* r = Record(*l);
        MoveTo(*l, Add32(r->X, Signed8() / 4), Add32(r->Y, Signed8() / 4));
        break;
      }
      case 2: {  // anywhere: near the view, or any 32-bit position
        Live* l = AnySprite();
        if (l == nullptr) break;
        if (Pick(4) == 0) {
          MoveTo(*l, input_.TakeInt32(), input_.TakeInt32());
        } else {
          const SurfaceRecord* s = Record(l->surface);
          MoveTo(*l, Add32(s->ScrollX, 3 * Signed8()), Add32(s->ScrollY, 3 * Signed8()));
        }
        break;
      }
      case 3: {
        Live* l = AnySprite();
        if (l == nullptr) break;
        host_.setProperty(l->sprite.get(), "Image", Picture());
        // A picture change draws it again.
        l->priorityPending = false;
        break;
      }
      case 4: {  // a new priority: unused so far, or one that may be taken
        Live* l = AnySprite();
        if (l == nullptr) break;
        const int32_t priority = Pick(2) == 0 ? nextPriority_++ : Pick(8);
        host_.setProperty<int32_t>(l->sprite.get(), "Priority", priority);
        l->priorityPending = true;
        break;
      }
      case 5: {
        Live* l = AnySprite();
        if (l == nullptr) break;
        host_.setProperty<int32_t>(l->sprite.get(), "Group", Pick(5) - 2);
        break;
      }
      case 6: {  // to the other surface, or again to its own
        Live* l = AnySprite();
        if (l == nullptr) break;
        if (Pick(4) != 0) l->surface = 1 - l->surface;
        host_.callMethod<void>(views_[l->surface].control.get(), "Attach", l->sprite);
        break;
      }
      case 7: {
        if (live_.empty()) break;
        const size_t i = static_cast<size_t>(Pick(static_cast<int>(live_.size())));
        ObjectRef sprite = live_[i].sprite;
        live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        host_.callMethod<void>(sprite.get(), "Close");
        break;
      }
      case 8: {  // within a tile or two, sometimes along one axis only
        const int on = Pick(2);
        const int axes = Pick(3);
        const int32_t dx = axes == 1 ? 0 : Signed8();
        const int32_t dy = axes == 2 ? 0 : Signed8();
        host_.callMethod<void>(views_[on].control.get(), "Scroll", dx, dy);
        break;
      }
      case 9: {  // across many tiles, up to 2^24 pixels; far from the 32-bit world's edge
        const int on = Pick(2);
        const int32_t dx = input_.TakeInt32() % (1 << 24);
        const int32_t dy = Pick(2) == 0 ? 0 : input_.TakeInt32() % (1 << 24);
        host_.callMethod<void>(views_[on].control.get(), "Scroll", dx, dy);
        break;
      }
      case 10: {  // a tile in or near the view, or under a sprite
        const int on = Pick(2);
        const SurfaceRecord* s = Record(on);
        int32_t column = composition::TileOf(s->ScrollX) + Pick(6) - 2;
        int32_t row = composition::TileOf(s->ScrollY) + Pick(5) - 2;
        Live* l = AnySprite();
        if (l != nullptr && l->surface == on && Pick(2) == 0) {
          column = composition::TileOf(Add32(Record(*l)->X, Pick(16)));
          row = composition::TileOf(Add32(Record(*l)->Y, Pick(8)));
        }
        host_.callMethod<void>(views_[on].control.get(), "PaintTile", column, row);
        break;
      }
      case 11:
        Frame(Pick(2), step, op);
        break;
      case 12: {  // sizes from nothing to a few 128-pixel cells
        const int on = Pick(2);
        const hostabi::HostRect r = host_.controlBounds(views_[on].control.get());
        const auto width = static_cast<int16_t>(Pick(160));
        const auto height = static_cast<int16_t>(Pick(136));
        host_.setControlBounds(views_[on].control.get(), r.left, r.top, width, height);
        // A window that grows is repainted by the system where it grew, as the host's redraw
        // of the control: a frame rendered while the control was smaller (by Scroll, which
        // renders at the buffers' size) copied only what the control showed then.
        if (width > r.right - r.left || height > r.bottom - r.top) Redraw(on);
        break;
      }
      case 13: {
        const int on = Pick(2);
        const int which = Pick(3);
        View& v = views_[on];
        host_.setProperty(v.control.get(), "Backdrop",
                          which == 2 ? ObjectRef() : backdrops_[which]);
        v.hasBackdrop = which != 2;
        v.backdrop = which == 1 ? Backdrop::Wide : Backdrop::Squares;
        // The buffers are made again, every sprite drawn anew.
        if (v.hasBackdrop) PrioritiesSettled(on);
        break;
      }
      case 14:
        Frame(0, step, op);
        Frame(1, step, op);
        break;
      case 15:
        Redraw(Pick(2));
        break;
    }
  }

  void MoveTo(Live& l, int32_t x, int32_t y) {
    host_.setProperty<int32_t>(l.sprite.get(), "X", x);
    host_.setProperty<int32_t>(l.sprite.get(), "Y", y);
  }

  void PrioritiesSettled(int on) {
    for (Live& l : live_) {
      if (l.surface == on) l.priorityPending = false;
    }
  }

  // Before a frame or a redraw: a new size makes the buffers again, and every sprite is drawn.
  void NoteSize(int on) {
    View& v = views_[on];
    const hostabi::HostRect r = host_.controlBounds(v.control.get());
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (width != v.builtWidth || height != v.builtHeight) PrioritiesSettled(on);
    v.builtWidth = width;
    v.builtHeight = height;
  }

  void Redraw(int on) {
    NoteSize(on);
    host_.redrawControl(views_[on].control.get());
  }

  void Frame(int on, int step, uint8_t op) {
    NoteSize(on);
    // Events that change nothing leave the pass to raise what the pixel-by-pixel pass raises
    // over the members as they are now.
    const SurfaceRecord* s = Record(on);
    const bool checked = onCollision_ == OnCollision::Nothing && s->Collisions != nullptr;
    const collision_reference::Pairs expected =
        checked ? collision_reference::Pass(s, collision_reference::Members(s))
                : collision_reference::Pairs();
    // A sprite that the frame finds moved or resized since it was last drawn is drawn again;
    // one moved away and back before the frame is not.
    for (Live& l : live_) {
      const SpriteRecord* r = Record(l);
      const int32_t w = r->Bitmap ? r->Bitmap->width : r->LastWidth;
      const int32_t h = r->Bitmap ? r->Bitmap->height : r->LastHeight;
      if (l.surface == on && (r->Changed || r->X != r->LastX || r->Y != r->LastY ||
                              w != r->LastWidth || h != r->LastHeight)) {
        l.priorityPending = false;
      }
    }
    raised_.clear();
    host_.callMethod<void>(views_[on].control.get(), "Update");
    if (checked && raised_ != expected) {
      Fail("surface " + std::to_string(on) + " after operation " + std::to_string(step) +
           ": the pass raised " + std::to_string(raised_.size()) + " events, the pixel-by-pixel " +
           "pass " + std::to_string(expected.size()) + ", or others, or in another order");
    }
    if (!OracleHolds(on)) return;
    const std::string difference =
        composition::Compare(host_, views_[on].control, models_, views_[on].backdrop);
    if (!difference.empty()) {
      Fail("surface " + std::to_string(on) + " after operation " + std::to_string(step) +
           " (byte " + std::to_string(op) + "): " + difference);
    }
  }

  // The oracle's conditions: a backdrop, priorities distinct among the sprites that show, and
  // none changed since its sprite was last drawn.
  bool OracleHolds(int on) {
    if (!views_[on].hasBackdrop) return false;
    for (const Live& l : live_) {
      if (l.surface == on && l.priorityPending) return false;
    }
    const std::vector<SpriteRecord*> listed = composition::Listed(host_, views_[on].control);
    for (size_t i = 1; i < listed.size(); ++i) {
      if (listed[i]->Priority == listed[i - 1]->Priority) return false;
    }
    return true;
  }

  // Nothing reported, and every reference given back but the library's shared tile picture.
  void CheckHost() {
    const std::string problems = host_.problemReport();
    if (!problems.empty()) Fail("the host reports: " + problems);
    const std::vector<const void*> kept = composition::KeptTilePictures(host_);
    if (kept.size() > 1) Fail("more than one tile picture kept");
    const std::string ledger = host_.ledgerReport(kept);
    if (!ledger.empty()) Fail("the ledger does not balance:\n" + ledger);
  }

  hostsim::Host& host_;
  fuzzing::FuzzInput input_;  // a byte at a time; zeros once it runs out
  OnCollision onCollision_ = OnCollision::Nothing;
  std::vector<Model> models_;
  ObjectRef backdrops_[2];
  View views_[2];
  std::vector<Live> live_;
  int32_t nextPriority_ = 100;
  collision_reference::Pairs raised_;  // by the frame under way
};

}  // namespace

// The plug-in is loaded before the fuzzing starts, so that its coverage counts from the first
// input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size).Go();
  return 0;
}
