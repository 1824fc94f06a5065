// The GDI slice's test-facing state: who is told about BitBlt calls. Never included by plug-in
// code; the simulated host uses it to count what reaches a window surface.
#pragma once

#include "win32_standin.h"

#define STANDIN_GDI_CONTROL __attribute__((visibility("default")))

namespace standin {

// Called at the start of every BitBlt into a watched DC with the DC and the rectangle as asked
// (before clipping), whatever the rest of the call then does. Copies between other DCs, the bulk
// of all drawing, cost no call. One observer at a time; null removes it. It is called with GDI's
// lock held and must not call GDI itself.
using BitBltObserver = void (*)(void* context, HDC destination, int x, int y, int width,
                                int height);
STANDIN_GDI_CONTROL void SetBitBltObserver(BitBltObserver observer, void* context);
// Marks a memory DC as one whose copies the observer hears of, or no longer; until it is deleted.
// False for a handle that is no live DC.
STANDIN_GDI_CONTROL bool SetBitBltWatched(HDC dc, bool watched);

// GDI objects alive now (bitmaps and DCs, the stock bitmap not counted), so that a test can see
// that everything made was deleted.
STANDIN_GDI_CONTROL int LiveGdiObjects();

}  // namespace standin
