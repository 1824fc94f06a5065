// Producing frames: the frame loop of Run, one frame at a time through Update, and the keyboard
// snapshot that KeyTest answers from.
#include "frame_loop.h"

#include "collision_set.h"
#include "host_services.h"
#include "renderer.h"
#include "surface_activity.h"
#include "surface_control.h"
#include "win32_api.h"

namespace flipbook {
namespace {

// Key codes (those of the host language) and the virtual key each one reads. Several key codes
// may read one virtual key: both Enter keys read VK_RETURN.
struct KeyRow {
  uint8_t keyCode;
  uint8_t virtualKey;
};

// clang-format off
constexpr KeyRow kKeyMap[] = {
    // Letters.
    {0, 'A'}, {11, 'B'}, {8, 'C'}, {2, 'D'}, {14, 'E'}, {3, 'F'}, {5, 'G'}, {4, 'H'}, {34, 'I'},
    {38, 'J'}, {40, 'K'}, {37, 'L'}, {46, 'M'}, {45, 'N'}, {31, 'O'}, {35, 'P'}, {12, 'Q'},
    {15, 'R'}, {1, 'S'}, {17, 'T'}, {32, 'U'}, {9, 'V'}, {13, 'W'}, {7, 'X'}, {16, 'Y'}, {6, 'Z'},
    // Digits of the main keyboard.
    {29, '0'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'},
    {28, '8'}, {25, '9'},
    // F1 to F15.
    {122, 0x70}, {120, 0x71}, {99, 0x72}, {118, 0x73}, {96, 0x74}, {97, 0x75}, {98, 0x76},
    {100, 0x77}, {101, 0x78}, {109, 0x79}, {103, 0x7A}, {111, 0x7B}, {105, 0x7C}, {107, 0x7D},
    {113, 0x7E},
    // Keypad: digits 0 to 9, multiply, add, subtract, decimal point, divide, enter, clear (Num
    // Lock).
    {82, 0x60}, {83, 0x61}, {84, 0x62}, {85, 0x63}, {86, 0x64}, {87, 0x65}, {88, 0x66},
    {89, 0x67}, {91, 0x68}, {92, 0x69},
    {67, 0x6A}, {69, 0x6B}, {78, 0x6D}, {65, 0x6E}, {75, 0x6F}, {76, 0x0D}, {71, 0x90},
    // Punctuation: - = [ ] \ ; ' , . / and the grave accent.
    {27, 0xBD}, {24, 0xBB}, {33, 0xDB}, {30, 0xDD}, {42, 0xDC}, {41, 0xBA}, {39, 0xDE},
    {43, 0xBC}, {47, 0xBE}, {44, 0xBF}, {50, 0xC0},
    // Return, tab, space, backspace, escape, shift, caps lock, Alt, control.
    {36, 0x0D}, {48, 0x09}, {49, 0x20}, {51, 0x08}, {53, 0x1B}, {56, 0x10}, {57, 0x14},
    {58, 0x12}, {59, 0x11},
    // Help (Insert), home, page up, forward delete, end, page down, left, right, down, up.
    {114, 0x2D}, {115, 0x24}, {116, 0x21}, {117, 0x2E}, {119, 0x23}, {121, 0x22},
    {123, 0x25}, {124, 0x27}, {125, 0x28}, {126, 0x26},
};
// clang-format on

// The longest interval the 32-bit tick count can measure.
constexpr uint32_t kLongestInterval = 0xFFFFFFFFu;

void SnapshotKeys(SurfaceRecord* s) {
  for (uint8_t& byte : s->KeyBits) byte = 0;
  BYTE state[256] = {};
  if (!GetKeyboardState(state)) return;
  for (const KeyRow& row : kKeyMap) {
    if ((state[row.virtualKey] & 0x80) != 0)
      s->KeyBits[row.keyCode / 8] |= static_cast<uint8_t>(1u << (row.keyCode % 8));
  }
}

void BeginFrame(SurfaceRecord* s) {
  // Only Run's frames answer KeyTest from this snapshot; outside Run every KeyTest takes its own,
  // so a frame of Update would read the keyboard for nothing (a round trip to the window system
  // on some systems, the longest step of a frame that draws little).
  if (s->Running) SnapshotKeys(s);
  using NextFrameEvent = void (*)(REALobject control);
  if (HostFunction nextFrame =
          host::GetEventInstance(s->Control, SurfaceEventWord(SurfaceEvent::NextFrame))) {
    reinterpret_cast<NextFrameEvent>(nextFrame)(s->Control);
  }
}

// One frame: keys and NextFrame, the collision pass, drawing. Each step after an event checks
// that the event left the control open.
void ProduceFrame(SurfaceRecord* s, const UnderWay& frame) {
  BeginFrame(s);
  if (frame.Closed()) return;
  RunCollisionPass(s);
  if (frame.Closed()) return;
  Render(s);
}

bool LeftButtonDown() {
  return (static_cast<uint16_t>(GetAsyncKeyState(VK_LBUTTON)) & 0x8000) != 0;
}

// Takes at most one message and dispatches it. A quit request is put back for the
// application's own loop, and ends this one: otherwise the program could never quit while its
// surface runs.
void PumpOneMessage(SurfaceRecord* s) {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
  if (message.message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(message.wParam));
    s->Running = false;
    return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void FrameLoop(SurfaceRecord* s, const UnderWay& frame) {
  s->Running = true;
  const uint32_t interval = FrameInterval(s->FrameSpeed);
  // Time since the last frame started, in unsigned arithmetic, so that the pace holds across
  // the tick count's wrap to 0.
  bool first = true;
  uint32_t lastStart = 0;
  while (s->Running) {
    const uint32_t now = GetTickCount();
    if (first || now - lastStart >= interval) {
      first = false;
      lastStart = now;
      ProduceFrame(s, frame);
      if (frame.Closed()) return;
    }
    PumpOneMessage(s);
    if (frame.Closed()) return;
    if (s->ClickToStop && LeftButtonDown()) s->Running = false;
  }
}

}  // namespace

uint32_t FrameInterval(int32_t frameSpeed) {
  if (frameSpeed <= 0) return 0;
  const int64_t ms = static_cast<int64_t>(frameSpeed) * 100000 / 6000;
  return ms > kLongestInterval ? kLongestInterval : static_cast<uint32_t>(ms);
}

void SurfaceRun(REALobject control) {
  SurfaceRecord* s = SurfaceOf(control);
  if (s == nullptr) return;
  ControlHold hold(control);
  // From the size check on: the PaintTile events of a rebuild there may close the control, and
  // then no loop starts.
  const UnderWay frame(s->Activity, Activity::Frame);
  CheckSize(s);
  if (frame.Closed() || s->Running) return;
  FrameLoop(s, frame);
}

// Also the Close method: neither closes the control.
void SurfaceStop(REALobject control) {
  SurfaceRecord* s = SurfaceOf(control);
  if (s != nullptr) s->Running = false;
}

int32_t SurfaceKeyTest(REALobject control, int32_t keyCode) {
  SurfaceRecord* s = SurfaceOf(control);
  if (s == nullptr || keyCode < 0 || keyCode > 255) return 0;
  // During Run the frame's own snapshot answers; otherwise the keyboard as it is now.
  if (!s->Running) SnapshotKeys(s);
  return (s->KeyBits[keyCode / 8] >> (keyCode % 8)) & 1;
}

void SurfaceUpdate(REALobject control) {
  if (host::GetControlVisible(control) == 0 || host::GetTabPanelVisible(control) == 0) return;
  SurfaceRecord* s = SurfaceOf(control);
  if (s == nullptr) return;
  ControlHold hold(control);
  const UnderWay frame(s->Activity, Activity::Frame);
  CheckSize(s);
  if (frame.Closed()) return;
  ProduceFrame(s, frame);
}

}  // namespace flipbook
