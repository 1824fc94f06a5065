// What the frame-loop side of the test environment shares between its files on each build.
#pragma once

#include <cstdint>

namespace testenv {

// The thread message whose dispatch runs a test's work; its wParam names the work. Far above the
// messages an application defines for itself.
inline constexpr uint32_t kWorkMessage = 0x8000 + 0x7E57;  // WM_APP + ...

// The frame-loop settings back to their defaults and queued work dropped; part of an
// environment's start and end.
void ResetFrameControls();

}  // namespace testenv
