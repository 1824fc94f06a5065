// Every GDI object the layer and the host make is deleted again: no DC outlives an operation, no
// bitmap outlives its owner. Native only: the stand-in counts its objects, Wine offers no count.
#include "drawing_probe.h"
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

}  // namespace
