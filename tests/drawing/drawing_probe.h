// The drawing probe loaded into a fresh host, and what the drawing tests share: bitmaps and
// targets held by number, pixels read back as 0xRRGGBB (-1 outside).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_sim.h"
#include "probe_fields.h"
#include "test_environment.h"

namespace drawing {

using hostsim::Host;
using hostsim::ObjectRef;

// Loads the drawing probe into a host of its own and passes test steps on as calls to the
// plug-in's global functions by name. A test builds pictures with picture(), turns them into
// numbered bitmaps, draws between those numbers and reads the result back with pixel(),
// maskPixel() or pixels(). The host is the only state held here: no list of bitmap numbers is
// kept, so a test hands them to destroy() itself. expectClean() comes last, once the test's work
// is done.
class Probe {
 public:
  explicit Probe(hostsim::Settings settings = {})
      : host_(std::make_unique<Host>(std::move(settings))) {
    // A constructor cannot use ASSERT_TRUE, so a failed load is recorded with the host's report
    // and the test still runs on.
    EXPECT_TRUE(host_->load(Host::PluginPath("probe_drawing"))) << host_->problemReport();
  }
  Host& host() { return *host_; }

  // A picture of the depth with every pixel set by `colourAt(x, y)`.
  ObjectRef picture(int32_t width, int32_t height, int32_t depth,
                    const std::function<uint32_t(int, int)>& colourAt) {
    ObjectRef p = host_->newPicture(width, height, depth);
    // One 1 x 1 fill per pixel, so `colourAt` is asked once for each position, row by row; a width
    // or height of zero asks nothing.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) host_->fillPicture(p.get(), x, y, 1, 1, colourAt(x, y));
    return p;
  }
  int32_t pictureBitmap(const ObjectRef& picture, int32_t depth, bool withMask) {
    return host_->callGlobal<int32_t>("ProbeNewPictureBitmap", picture, depth, withMask);
  }
  int32_t blank(int32_t width, int32_t height, int32_t depth) {
    return host_->callGlobal<int32_t>("ProbeNewBlankBitmap", width, height, depth);
  }
  int32_t frame(int32_t width, int32_t height, int32_t depth) {
    return host_->callGlobal<int32_t>("ProbeNewFrameBitmap", width, height, depth);
  }
  void destroy(int32_t bitmap) { host_->callGlobal<void>("ProbeDeleteBitmap", bitmap); }
  int32_t field(int32_t bitmap, probe::Field f) {
    return host_->callGlobal<int32_t>("ProbeBitmapField", bitmap, static_cast<int32_t>(f));
  }
  // Shares ProbePixel with maskPixel(): the last argument, false here and true there, chooses
  // between colours and mask.
  int32_t pixel(int32_t bitmap, int32_t x, int32_t y) {
    return host_->callGlobal<int32_t>("ProbePixel", bitmap, x, y, false);
  }
  int32_t maskPixel(int32_t bitmap, int32_t x, int32_t y) {
    return host_->callGlobal<int32_t>("ProbePixel", bitmap, x, y, true);
  }
  bool opaqueAt(int32_t bitmap, int32_t x, int32_t y) {
    return host_->callGlobal<bool>("ProbeIsOpaqueAt", bitmap, x, y);
  }
  void scroll(int32_t bitmap, int32_t dx, int32_t dy) {
    host_->callGlobal<void>("ProbeScrollContents", bitmap, dx, dy);
  }
  void drawBitmap(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                  int32_t destination, int32_t destX, int32_t destY) {
    host_->callGlobal<void>("ProbeDrawBitmap", source, srcX, srcY, width, height, destination,
                            destX, destY);
  }
  bool beginUnder(int32_t frame) {
    return host_->callGlobal<int32_t>("ProbeBeginUnder", frame) != 0;
  }
  void drawBitmapUnder(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                       int32_t frame, int32_t destX, int32_t destY, int32_t slot) {
    host_->callGlobal<void>("ProbeDrawBitmapUnder", source, srcX, srcY, width, height, frame, destX,
                            destY, slot);
  }
  void endUnder(int32_t frame) { host_->callGlobal<void>("ProbeEndUnder", frame); }
  void drawTiled(int32_t source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                 int32_t destination, int32_t destX, int32_t destY) {
    host_->callGlobal<void>("ProbeDrawTiled", source, srcX, srcY, width, height, destination, destX,
                            destY);
  }
  // Every pixel of a bitmap, row by row.
  std::vector<int32_t> pixels(int32_t bitmap) {
    std::vector<int32_t> out;
    // The size comes from the bitmap itself, so pixel (x, y) ends up at index y * w + x of the
    // result.
    const int32_t w = field(bitmap, probe::kWidth), h = field(bitmap, probe::kHeight);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(pixel(bitmap, x, y));
    return out;
  }

  // What every test ends with: nothing the host could not take, every reference given back
  // apart from the shared tile picture when one was made.
  void expectClean() {
    std::vector<const void*> kept;
    {
      // The inner block ends `tile` before the ledger is read, so this look at the picture is not
      // itself counted as a held reference; only its address goes on into `kept`.
      ObjectRef tile = host_->callGlobal<ObjectRef>("ProbeTilePicture");
      if (tile) kept.push_back(tile.get());
    }
    EXPECT_EQ(host_->problemReport(), "");
    EXPECT_EQ(host_->ledgerReport(kept), "");
  }

 private:
  std::unique_ptr<Host> host_;
};

}  // namespace drawing
