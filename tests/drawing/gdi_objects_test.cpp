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

}  // namespace
