// The GDI slice's test-facing state: who is told about BitBlt calls. Never included by plug-in
// code; the simulated host uses it to count what reaches a window surface.
#pragma once

#include "win32_standin.h"

#define STANDIN_GDI_CONTROL __attribute__((visibility("default")))

namespace standin {

// Called at the start of every BitBlt with the destination DC and the rectangle as asked
// (before clipping). One observer at a time; null removes it.
using BitBltObserver = void (*)(void* context, HDC destination, int x, int y, int width,
                                int height);
STANDIN_GDI_CONTROL void SetBitBltObserver(BitBltObserver observer, void* context);

// GDI objects alive now (bitmaps and DCs, the stock bitmap not counted), so that a test can see
// that everything made was deleted.
STANDIN_GDI_CONTROL int LiveGdiObjects();

}  // namespace standin
