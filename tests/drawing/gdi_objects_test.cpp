// Every GDI object the layer and the host make is deleted again: no DC outlives an operation, no
// bitmap outlives its owner. Native only: the stand-in counts its objects, Wine offers no count.
#include <vector>

#include "drawing_probe.h"
#include "gdi_support.h"
#include "standin_gdi32_control.h"

namespace {

TEST(GdiObjects, NoneOutliveTheirOwners) {
  const int before = standin::LiveGdiObjects();
  {
    drawing::Probe probe;
    hostsim::Host& host = probe.host();
    {
      hostsim::ObjectRef control = host.newInstance("ProbeCanvas");
      host.setEventHandler<REALobject, int32_t, int32_t>(
          control.get(), "PaintTile", [&](REALobject, REALobject g, int32_t, int32_t) {
            host.fillGraphics(g, 0, 0, 8, 8, 0x00FF00);
          });
      hostsim::ObjectRef picture = probe.picture(
          70, 40, 32, [](int x, int y) { return (x + y) % 5 ? 0x123456u : 0xFFFFFFu; });
      const int during = standin::LiveGdiObjects();
      for (int depth : {8, 16, 24, 32}) {
        const int32_t sprite = probe.pictureBitmap(picture, depth, true);
        const int32_t frame = probe.blank(200, 150, depth);
        probe.drawBitmap(sprite, 0, 0, 70, 40, frame, 10, 10);
        probe.drawTiled(sprite, -5, 7, 200, 150, frame, 0, 0);
        probe.scroll(frame, 10, -3);
        probe.opaqueAt(sprite, 3, 3);
        host.callGlobal<void>("ProbeRenderTile", frame, control, 0, 0, 64, 64);
        const int32_t t = host.callGlobal<int32_t>("ProbeNewWindowTarget", control);
        host.callGlobal<void>("ProbeDrawToWindow", frame, 0, 0, 200, 150, t, 0, 0);
        host.callGlobal<void>("ProbeDeleteTarget", t);
        probe.destroy(sprite);
        probe.destroy(frame);
      }
      // What the operations left is the host's: the tile picture and the window, each a bitmap
      // with the DC that holds it.
      EXPECT_EQ(standin::LiveGdiObjects(), during + 4);
    }
    probe.expectClean();
  }
  EXPECT_EQ(standin::LiveGdiObjects(), before);
}

// When the handle table is full the next object is refused with a null handle; every handle given
// out before names its object, the last one too, and the table takes objects again once some go.
TEST(GdiObjects, FullTableRefusesWithNull) {
  const int before = standin::LiveGdiObjects();
  std::vector<HDC> dcs;
  for (HDC dc; (dc = CreateCompatibleDC(nullptr)) != nullptr;) {
    dcs.push_back(dc);
    ASSERT_LT(dcs.size(), size_t{1} << 20) << "no limit";
  }
  EXPECT_EQ(CreateBitmap(1, 1, 1, 1, nullptr), nullptr);
  size_t named = 0;
  for (HDC dc : dcs) named += GetObjectType(dc) == OBJ_MEMDC ? 1 : 0;
  EXPECT_EQ(named, dcs.size());
  EXPECT_EQ(GetCurrentObject(dcs.back(), OBJ_BITMAP), GetCurrentObject(dcs.front(), OBJ_BITMAP));
  for (HDC dc : dcs) EXPECT_TRUE(DeleteDC(dc));
  HDC again = CreateCompatibleDC(nullptr);
  EXPECT_NE(again, nullptr);
  DeleteDC(again);
  EXPECT_EQ(standin::LiveGdiObjects(), before);
}

// Copies into a window, which the stand-in may join into longer ones (the cells of a row as one
// copy), end as they would one by one, whatever comes between them: copies beside, above and
// apart, from another bitmap, from a 1-bit one under colours that change, the source drawn on,
// read, or deleted between.
enum class Step {
  kCell,
  kCellFromOther,
  kMonoCell,
  kColours,
  kDrawOnSource,
  kReadWindow,
  kDeleteOther
};

struct CellStep {
  Step step;
  int x, y, width, height, sx, sy;
};

std::vector<uint8_t> CopyCells(const std::vector<CellStep>& steps, bool settle) {
  constexpr int kWidth = 300, kHeight = 200;
  gdi_test::Dib window(kWidth, kHeight, 32), frame(kWidth, kHeight, 24);
  auto* other = new gdi_test::Dib(kWidth, kHeight, 24);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      frame.setRaw(x, y, static_cast<uint32_t>(x * 7919 + y * 104729) & 0xFFFFFF);
      other->setRaw(x, y, static_cast<uint32_t>(x * 31 + y * 977) & 0xFFFFFF);
    }
  std::vector<uint8_t> maskBits(static_cast<size_t>(kWidth + 15) / 16 * 2 * kHeight);
  for (size_t i = 0; i < maskBits.size(); ++i) maskBits[i] = static_cast<uint8_t>(i * 37 % 251);
  HBITMAP mono = CreateBitmap(kWidth, kHeight, 1, 1, maskBits.data());
  gdi_test::MemoryDC windowDc(window.bitmap);
  standin::SetBitBltWatched(windowDc.get(), true);
  for (const CellStep& c : steps) {
    switch (c.step) {
      case Step::kCell:
      case Step::kCellFromOther:
      case Step::kMonoCell: {
        HBITMAP source = c.step == Step::kCell            ? frame.bitmap
                         : c.step == Step::kCellFromOther ? other->bitmap
                                                          : mono;
        gdi_test::MemoryDC from(source);
        BitBlt(windowDc.get(), c.x, c.y, c.width, c.height, from.get(), c.sx, c.sy, SRCCOPY);
        break;
      }
      case Step::kColours:
        SetTextColor(windowDc.get(), RGB(c.x, c.y, 7));
        SetBkColor(windowDc.get(), RGB(c.y, 9, c.x));
        break;
      case Step::kDrawOnSource: {
        gdi_test::MemoryDC from(other->bitmap), to(frame.bitmap);
        BitBlt(to.get(), c.x, c.y, c.width, c.height, from.get(), c.sx, c.sy, SRCCOPY);
        break;
      }
      case Step::kReadWindow:
        GetPixel(windowDc.get(), c.x, c.y);
        break;
      case Step::kDeleteOther:
        delete other;
        other = nullptr;
        break;
    }
    if (settle) GdiFlush();
  }
  standin::SetBitBltWatched(windowDc.get(), false);
  delete other;
  DeleteObject(mono);
  std::vector<uint8_t> bytes;
  for (int y = 0; y < kHeight; ++y)
    bytes.insert(bytes.end(), window.row(y), window.row(y) + 4 * kWidth);
  return bytes;
}

TEST(GdiObjects, CopiesIntoAWindowEndAsTheyWouldOneByOne) {
  using S = Step;
  const struct {
    const char* name;
    std::vector<CellStep> steps;
  } cases[] = {
      {"a row of cells, the last one cut",
       {{S::kCell, 0, 0, 128, 128, 0, 0},
        {S::kCell, 128, 0, 128, 128, 128, 0},
        {S::kCell, 256, 0, 44, 128, 256, 0}}},
      {"two rows, a gap in the first",
       {{S::kCell, 0, 0, 128, 128, 0, 0},
        {S::kCell, 256, 0, 44, 128, 256, 0},
        {S::kCell, 0, 128, 128, 72, 0, 128},
        {S::kCell, 128, 128, 128, 72, 128, 128}}},
      {"clipped on every side",
       {{S::kCell, -20, -10, 128, 128, -20, -10},
        {S::kCell, 108, -10, 128, 128, 108, -10},
        {S::kCell, 236, -10, 128, 300, 236, -10}}},
      {"beside on the window, apart in the source",
       {{S::kCell, 0, 0, 100, 50, 0, 0},
        {S::kCell, 100, 0, 100, 50, 150, 0},
        {S::kCell, 200, 0, 100, 50, 200, 10}}},
      {"rows of different heights",
       {{S::kCell, 0, 0, 100, 50, 0, 0}, {S::kCell, 100, 0, 100, 60, 100, 0}}},
      {"from two bitmaps",
       {{S::kCell, 0, 0, 100, 50, 0, 0},
        {S::kCellFromOther, 100, 0, 100, 50, 100, 0},
        {S::kCell, 200, 0, 100, 50, 200, 0}}},
      {"the source drawn on between",
       {{S::kCell, 0, 0, 100, 50, 0, 0},
        {S::kDrawOnSource, 0, 0, 300, 200, 0, 0},
        {S::kCell, 100, 0, 100, 50, 100, 0}}},
      {"the window read between",
       {{S::kCell, 0, 0, 100, 50, 0, 0},
        {S::kReadWindow, 5, 5, 0, 0, 0, 0},
        {S::kCell, 100, 0, 100, 50, 100, 0}}},
      {"the source deleted after its copy",
       {{S::kCellFromOther, 0, 0, 100, 50, 0, 0},
        {S::kDeleteOther, 0, 0, 0, 0, 0, 0},
        {S::kCell, 100, 0, 100, 50, 100, 0}}},
      {"a 1-bit source under colours that change",
       {{S::kColours, 10, 20, 0, 0, 0, 0},
        {S::kMonoCell, 0, 0, 100, 50, 0, 0},
        {S::kColours, 200, 100, 0, 0, 0, 0},
        {S::kMonoCell, 100, 0, 100, 50, 100, 0},
        {S::kMonoCell, 200, 0, 100, 50, 200, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CopyCells(c.steps, false), CopyCells(c.steps, true));
  }
}

}  // namespace
