// A host with the sprite surface loaded, and what its tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host_sim.h"
#include "sprite_records.h"

namespace flipbook_test {

using flipbook::SpriteRecord;
using flipbook::SurfaceRecord;
using hostsim::ObjectRef;

class FlipbookTest : public ::testing::Test {
 protected:
  explicit FlipbookTest(hostsim::Settings settings = {}) : host_(settings) {}
  void SetUp() override {
    ASSERT_TRUE(host_.load(hostsim::Host::PluginPath("flipbook"))) << host_.problemReport();
  }
  // Every test ends with nothing reported and every reference given back.
  void TearDown() override {
    EXPECT_EQ(host_.problemReport(), "");
    EXPECT_EQ(host_.ledgerReport(), "");
  }

  // A surface as a window holds it: constructed and opened. Closed by CloseSurface.
  ObjectRef NewSurface() {
    ObjectRef surface = host_.newInstance("SpriteSurface");
    host_.openControl(surface.get());
    return surface;
  }
  void CloseSurface(ObjectRef& surface) {
    host_.closeControl(surface.get());
    surface = nullptr;
  }

  // A picture of one colour.
  ObjectRef Picture(int32_t width, int32_t height, uint32_t rgb, int32_t depth = 32) {
    ObjectRef p = host_.newPicture(width, height, depth);
    host_.fillPicture(p.get(), 0, 0, width, height, rgb);
    return p;
  }

  ObjectRef NewSprite(const ObjectRef& surface, const ObjectRef& image, int32_t x = 0,
                      int32_t y = 0) {
    return host_.callMethod<ObjectRef>(surface.get(), "NewSprite", image, x, y);
  }

  SpriteRecord* Sprite(const ObjectRef& sprite) {
    return reinterpret_cast<SpriteRecord*>(host_.instanceData(sprite.get()));
  }
  SurfaceRecord* Surface(const ObjectRef& surface) {
    return reinterpret_cast<SurfaceRecord*>(host_.instanceData(surface.get()));
  }

  // The surface's sprites in drawing order.
  std::vector<SpriteRecord*> Listed(const ObjectRef& surface) {
    const flipbook::GrowArray& list = Surface(surface)->Sprites;
    std::vector<SpriteRecord*> out;
    for (int32_t i = 0; i < list.InUse; ++i)
      out.push_back(static_cast<SpriteRecord*>(list.Items[i]));
    return out;
  }

  hostsim::Host host_;
};

}  // namespace flipbook_test
