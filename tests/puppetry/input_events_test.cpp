// The input methods: which records each call hands to SendInput, in which order, and what it
// answers, also when the system takes nothing.
#include <climits>
#include <functional>

#include "puppetry_fixture.h"
#include "win32_api.h"

namespace puppetry_test {
namespace {

// The two sets share values: 0x2 is kKeyUp on a key record but kLeftDown on a mouse record, and
// 0x8 is kScanCode or kRightDown. A flag therefore means something only with the kind of record it
// is put in, Key or Mouse.
constexpr uint32_t kKeyUp = 0x2, kScanCode = 0x8;
constexpr uint32_t kMove = 0x1, kLeftDown = 0x2, kLeftUp = 0x4, kRightDown = 0x8, kRightUp = 0x10,
                   kMiddleDown = 0x20, kMiddleUp = 0x40, kAbsolute = 0x8000;

// One row of the table that Cases() returns. The last three fields have defaults, so most rows
// stop after sent; a row for another screen size has to spell out answer first, because the fields
// are filled in order.
struct InputCase {
  // Used only as the trace text of a failed check. The call that really runs is the lambda in run,
  // so the two have to be changed together.
  const char* call;  // as a host program writes it
  // A lambda per row, because the forms differ in the number and types of their arguments and no
  // single signature would fit them all.
  std::function<bool(Module&)> run;
  // Compared as a whole list, so a missing, extra or reordered record fails the row. An empty list
  // means that SendInput must not have been reached at all.
  std::vector<InputRecord> sent;
  bool answer = true;
  int screenWidth = 1920, screenHeight = 1080;
};

// In the WinPressKey rows the C++ type of the second argument separates the forms: (0x41, 0x1E) is
// a virtual key with its scan code, while (0x1E, true) is a scan code with a direction. Writing 1
// for true would ask for the other form. Forms without a direction expect two records, down and
// then up.
std::vector<InputCase> Cases() {
  // The click rows pin down when kMove is set. With three, four or five arguments a negative
  // coordinate alone does not set it: (-5, 0) sends no move, but (3, -2) does because 3 is
  // positive. With six arguments anything other than (0, 0) sets it, so (-5, 0) moves there. For
  // WinMoveMouse, x = 1919 on 1920 pixels gives 1919 × 65536 ÷ 1920 = 65501.87, cut to 65501, plus
  // 1 = 65502; x = -1 gives -34.13, cut to -34, plus 1 = -33.
  return {
      // The four forms of WinPressKey.
      {"WinPressKey(&h41, 0, true)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x41, 0, true); },
       {Key(0x41, 0, 0)}},
      {"WinPressKey(&h41, &h1E, false)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x41, 0x1E, false); },
       {Key(0x41, 0x1E, kKeyUp)}},
      {"WinPressKey(&h41, &h1E)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x41, 0x1E); },
       {Key(0x41, 0x1E, 0), Key(0x41, 0x1E, kKeyUp)}},
      {"WinPressKey(&h1E, true)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x1E, true); },
       {Key(0, 0x1E, kScanCode)}},
      {"WinPressKey(&h1E, false)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x1E, false); },
       {Key(0, 0x1E, kScanCode | kKeyUp)}},
      {"WinPressKey(&h1E)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x1E); },
       {Key(0, 0x1E, kScanCode), Key(0, 0x1E, kScanCode | kKeyUp)}},
      // Codes are cut to the 16 bits of their fields.
      {"WinPressKey(&h10041, &h2001E, true)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x10041, 0x2001E, true); },
       {Key(0x41, 0x1E, 0)}},
      {"WinPressKey(-1, -2, false)",
       [](Module& m) { return m.call<bool>("WinPressKey", -1, -2, false); },
       {Key(0xFFFF, 0xFFFE, kKeyUp)}},
      {"WinPressKey(&h1001E)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x1001E); },
       {Key(0, 0x1E, kScanCode), Key(0, 0x1E, kScanCode | kKeyUp)}},
      // Modifier keys, with and without the platform prefix.
      {"WinPressShiftKey(true)",
       [](Module& m) { return m.call<bool>("WinPressShiftKey", true); },
       {Key(0x10, 0, 0)}},
      {"WinPressControlKey(false)",
       [](Module& m) { return m.call<bool>("WinPressControlKey", false); },
       {Key(0x11, 0, kKeyUp)}},
      {"WinPressOptionKey(true)",
       [](Module& m) { return m.call<bool>("WinPressOptionKey", true); },
       {Key(0x12, 0, 0)}},
      {"PressShiftKey(false)",
       [](Module& m) { return m.call<bool>("PressShiftKey", false); },
       {Key(0x10, 0, kKeyUp)}},
      {"PressControlKey(true)",
       [](Module& m) { return m.call<bool>("PressControlKey", true); },
       {Key(0x11, 0, 0)}},
      {"PressOptionKey(true)",
       [](Module& m) { return m.call<bool>("PressOptionKey", true); },
       {Key(0x12, 0, 0)}},
      // WinMouseClick: positions unchanged, a move only where the form asks for one, and every
      // button of the form either pressed or released.
      {"WinMouseClick(100, 200, false, true)",
       [](Module& m) { return m.call<bool>("WinMouseClick", 100, 200, false, true); },
       {Mouse(100, 200, kMove | kLeftDown)}},
      {"WinMouseClick(0, 0, true, true, false, false)",
       [](Module& m) { return m.call<bool>("WinMouseClick", 0, 0, true, true, false, false); },
       {Mouse(0, 0, kAbsolute | kLeftDown | kRightUp | kMiddleUp)}},
      {"WinMouseClick(-5, 0, false, false)",
       [](Module& m) { return m.call<bool>("WinMouseClick", -5, 0, false, false); },
       {Mouse(-5, 0, kLeftUp)}},
      {"WinMouseClick(-5, 0, false, false, false, false)",
       [](Module& m) { return m.call<bool>("WinMouseClick", -5, 0, false, false, false, false); },
       {Mouse(-5, 0, kMove | kLeftUp | kRightUp | kMiddleUp)}},
      {"WinMouseClick(-5, 0, false, false, false)",
       [](Module& m) { return m.call<bool>("WinMouseClick", -5, 0, false, false, false); },
       {Mouse(-5, 0, kLeftUp | kRightUp)}},
      {"WinMouseClick(0, -1, false, true, true, true)",
       [](Module& m) { return m.call<bool>("WinMouseClick", 0, -1, false, true, true, true); },
       {Mouse(0, -1, kMove | kLeftDown | kRightDown | kMiddleDown)}},
      {"WinMouseClick(3, -2, true, true, true)",
       [](Module& m) { return m.call<bool>("WinMouseClick", 3, -2, true, true, true); },
       {Mouse(3, -2, kAbsolute | kMove | kLeftDown | kRightDown)}},
      {"WinMouseClick(0, 7, true, false)",
       [](Module& m) { return m.call<bool>("WinMouseClick", 0, 7, true, false); },
       {Mouse(0, 7, kAbsolute | kMove | kLeftUp)}},
      // MouseClick is always absolute.
      {"MouseClick(10, 20, true)",
       [](Module& m) { return m.call<bool>("MouseClick", 10, 20, true); },
       {Mouse(10, 20, kAbsolute | kMove | kLeftDown)}},
      {"MouseClick(0, 0, false)",
       [](Module& m) { return m.call<bool>("MouseClick", 0, 0, false); },
       {Mouse(0, 0, kAbsolute | kLeftUp)}},
      {"MouseClick(-3, 0, true)",
       [](Module& m) { return m.call<bool>("MouseClick", -3, 0, true); },
       {Mouse(-3, 0, kAbsolute | kLeftDown)}},
      // WinMoveMouse: pixels scaled by 65536 over the screen, truncated toward zero, plus 1.
      {"WinMoveMouse(0, 0)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 0, 0); },
       {Mouse(1, 1, kAbsolute | kMove)}},
      {"WinMoveMouse(1919, 1079)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 1919, 1079); },
       {Mouse(65502, 65476, kAbsolute | kMove)}},
      {"WinMoveMouse(960, 540)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 960, 540); },
       {Mouse(32769, 32769, kAbsolute | kMove)}},
      {"WinMoveMouse(1920, 0)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 1920, 0); },
       {Mouse(65537, 1, kAbsolute | kMove)}},
      {"WinMoveMouse(1000, 500)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 1000, 500); },
       {Mouse(34134, 30341, kAbsolute | kMove)}},
      {"WinMoveMouse(143, 47)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 143, 47); },
       {Mouse(4882, 2853, kAbsolute | kMove)}},
      {"WinMoveMouse(-1, 0)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", -1, 0); },
       {Mouse(-33, 1, kAbsolute | kMove)}},
      {"MoveMouse(960, 540)",
       [](Module& m) { return m.call<bool>("MoveMouse", 960, 540); },
       {Mouse(32769, 32769, kAbsolute | kMove)}},
      {"WinMoveMouse(512, 384) on 1024 x 768",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 512, 384); },
       {Mouse(32769, 32769, kAbsolute | kMove)},
       true,
       1024,
       768},
      // Far off the screen the coordinates stop at the ends of their range instead of wrapping.
      {"WinMoveMouse(40000, -40000) on 1 x 1",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 40000, -40000); },
       {Mouse(INT32_MAX, INT32_MIN, kAbsolute | kMove)},
       true,
       1,
       1},
      {"WinMoveMouse(INT32_MAX, INT32_MIN)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", INT32_MAX, INT32_MIN); },
       {Mouse(INT32_MAX, INT32_MIN, kAbsolute | kMove)}},
      {"WinMoveMouse(32767, -32768) on 65535 x 65535",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 32767, -32768); },
       {Mouse(32768, -32767, kAbsolute | kMove)},
       true,
       65535,
       65535},
      // A screen without pixels: nothing to move to, so nothing is sent.
      {"WinMoveMouse(10, 10) on 0 x 1080",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 10, 10); },
       {},
       false,
       0,
       1080},
      {"WinMoveMouse(10, 10) on 1920 x 0",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 10, 10); },
       {},
       false,
       1920,
       0},
      {"WinMoveMouse(0, 0) on 0 x 0",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 0, 0); },
       {},
       false,
       0,
       0},
      {"MoveMouse(0, 0) on -1 x 768",
       [](Module& m) { return m.call<bool>("MoveMouse", 0, 0); },
       {},
       false,
       -1,
       768},
  };
}

using InputEventsTest = PuppetryTest;

// All rows run against the fixture's one module and environment, so each row first resets what the
// row before it left behind. The checks are EXPECT, which lets the remaining rows run after a
// failure.
TEST_F(InputEventsTest, EachCallSendsItsRecordsAndAnswers) {
  for (const InputCase& c : Cases()) {
    SCOPED_TRACE(c.call);
    environment_.clearSentInput();
    // Set for every row, the default size included; otherwise a row after the 1024 x 768 one would
    // be scaled by the wrong screen.
    environment_.setScreenSize(c.screenWidth, c.screenHeight);
    EXPECT_EQ(c.run(module_), c.answer);
    EXPECT_EQ(environment_.sentInput(), c.sent);
  }
}

// When the system takes nothing: false, and no key-up follows a key-down that was not taken.
struct RefusalCase {
  const char* call;
  std::function<bool(Module&)> run;
  // 0 refuses the first event; 1 lets a key-down through and refuses the key-up that follows it.
  int acceptedCalls;  // SendInput calls taken before the refusals begin
  // The refused attempt is logged too, as a record whose last argument is false, and it must be
  // the final one. The injected failures in failure_test.cpp differ here: a call failed that way
  // leaves no record, hence the nth() - 1 there.
  std::vector<InputRecord> sent;
};

TEST_F(InputEventsTest, AnswersFalseWhenTheSystemTakesNothing) {
  const RefusalCase cases[] = {
      {"WinPressKey(&h41, 0, true)",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x41, 0, true); },
       0,
       {Key(0x41, 0, 0, false)}},
      {"WinPressKey(&h41, 0) refused at once",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x41, 0); },
       0,
       {Key(0x41, 0, 0, false)}},
      {"WinPressKey(&h41, 0) refused on the key-up",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x41, 0); },
       1,
       {Key(0x41, 0, 0), Key(0x41, 0, kKeyUp, false)}},
      {"WinPressKey(&h1E) refused at once",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x1E); },
       0,
       {Key(0, 0x1E, kScanCode, false)}},
      {"WinPressKey(&h1E) refused on the key-up",
       [](Module& m) { return m.call<bool>("WinPressKey", 0x1E); },
       1,
       {Key(0, 0x1E, kScanCode), Key(0, 0x1E, kScanCode | kKeyUp, false)}},
      {"PressShiftKey(true)",
       [](Module& m) { return m.call<bool>("PressShiftKey", true); },
       0,
       {Key(0x10, 0, 0, false)}},
      {"WinMouseClick(1, 2, true, true)",
       [](Module& m) { return m.call<bool>("WinMouseClick", 1, 2, true, true); },
       0,
       {Mouse(1, 2, kAbsolute | kMove | kLeftDown, false)}},
      {"WinMoveMouse(0, 0)",
       [](Module& m) { return m.call<bool>("WinMoveMouse", 0, 0); },
       0,
       {Mouse(1, 1, kAbsolute | kMove, false)}},
  };
  // The WinMoveMouse row needs a screen with pixels: without them the method answers false before
  // it sends anything, and the refusal would go untested.
  environment_.setScreenSize(1920, 1080);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.call);
    environment_.clearSentInput();
    // Set again for each row because acceptedCalls differs between rows. It has to come before the
    // call, which may already be refused on its first event.
    environment_.refuseInput(c.acceptedCalls, 100);
    EXPECT_FALSE(c.run(module_));
    EXPECT_EQ(environment_.sentInput(), c.sent);
  }
  // And answers true again once the system takes input.
  environment_.refuseInput(0, 0);
  // The last refused row left its record in the log; with that one kept, the count below would be
  // 3 instead of 2.
  environment_.clearSentInput();
  EXPECT_TRUE(Call<bool>("WinPressKey", 0x1E));
  EXPECT_EQ(environment_.sentInput().size(), 2u);
}

// A Boolean argument counts as true by its low byte alone, as the host hands it over.
TEST_F(InputEventsTest, BooleansCountByTheirLowByte) {
  // The function is fetched from the registered method table and called directly, since a C++ bool
  // passed through Call could not carry values such as 0x100.
  const hostsim::ModuleInfo* module = host_.registry().findModule(kModule);
  ASSERT_NE(module, nullptr);
  const hostsim::MethodInfo* pressShift = nullptr;
  // The loop variable has to stay a reference: pressShift keeps the address of the table's entry,
  // and the address of a copy would dangle after the loop.
  for (const hostsim::MethodInfo& m : module->methods)
    if (m.declaration.name == "PressShiftKey") pressShift = &m;
  ASSERT_NE(pressShift, nullptr);
  // The parameter is declared as a full 32-bit integer so that the upper bytes reach the method as
  // well. The result is read the same way, so the check below demands exactly 1 and not just any
  // nonzero value.
  auto function = reinterpret_cast<int32_t (*)(int32_t)>(pressShift->function);
  // 0x100, 0x7F00 and -256 (0xFFFFFF00) are nonzero but have a zero low byte, so they must release
  // the key; 1 and 0x201 end in 0x01 and must press it.
  for (int32_t keyDown : {0x100, 0x7F00, 1, 0x201, -256}) {
    SCOPED_TRACE(keyDown);
    environment_.clearSentInput();
    EXPECT_EQ(function(keyDown), 1);
    const bool down = (keyDown & 0xFF) != 0;
    EXPECT_EQ(environment_.sentInput(), std::vector<InputRecord>{Key(0x10, 0, down ? 0 : kKeyUp)});
  }
}

// The system takes an absolute coordinate d to the pixel floor(d × extent ÷ 65536); some
// systems round instead. Either way every pixel of every axis must come back as itself.
TEST_F(InputEventsTest, EveryPixelOfTheScreenMapsBackToItself) {
  // 1024 divides 65536 evenly, 64 units to a pixel, while 1366 gives about 47.98 units, so
  // truncation matters there. Each width is at least its height, which the choice of y below
  // relies on.
  const struct {
    int width, height;
  } screens[] = {{1920, 1080}, {1366, 768}, {1024, 768}, {1280, 1024}, {3840, 2160}, {1, 1}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(testing::Message() << screen.width << " x " << screen.height);
    environment_.setScreenSize(screen.width, screen.height);
    int missed = 0;
    for (int x = 0; x < screen.width; ++x) {
      // One pass over the columns also visits every row, because x runs through at least height
      // values. A screen taller than wide would leave its lower rows untested.
      const int y = x % screen.height;
      environment_.clearSentInput();
      ASSERT_TRUE(Call<bool>("WinMoveMouse", x, y));
      const std::vector<InputRecord> sent = environment_.sentInput();
      ASSERT_EQ(sent.size(), 1u);
      const int64_t dx = sent[0].dx, dy = sent[0].dy;
      // For x = 1000 on 1920 pixels dx is 34134, and 34134 × 1920 ÷ 65536 = 1000.02, cut to 1000.
      // Without the added 1, 34133 would give 999.97 and land on pixel 999.
      if (dx * screen.width / 65536 != x || dy * screen.height / 65536 != y) ++missed;
      // The same pixel under rounding: the added 1 overshoots by at most width ÷ 65536 of a pixel,
      // about 0.06 at 3840, well under the half that would tip it to the next one. A pixel wrong
      // under both readings is counted twice.
      if ((dx * screen.width + 32768) / 65536 != x || (dy * screen.height + 32768) / 65536 != y)
        ++missed;
    }
    EXPECT_EQ(missed, 0);
  }
}

// The pointer itself, read back with GetCursorPos after each move to every column and row of
// the screen: on Windows the system's screen (under Wine, the X display's when there is one,
// otherwise 1024 x 768); natively the stand-in's, set to a width that is not a power of two.
TEST_F(InputEventsTest, ThePointerLandsOnEveryColumnAndRow) {
#if !defined(_WIN32)
  environment_.setScreenSize(1366, 768);
#endif
  // Read after the size is set above, so the loop covers the same screen that the method scales
  // by.
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  // This test checks the pointer instead of the log, so the events have to be passed on before the
  // first move.
  environment_.forwardInput(true);
  std::vector<int> missedColumns, missedRows;
  // Runs along the longer axis and holds the shorter one at its last pixel: on 1366 x 768, i =
  // 1000 moves to (1000, 767). Every column and row is met without trying every pair.
  for (int i = 0; i < std::max(width, height); ++i) {
    const int x = std::min(i, width - 1), y = std::min(i, height - 1);
    ASSERT_TRUE(Call<bool>("WinMoveMouse", x, y));
    // Starts outside the screen, so coordinates that were never filled in would count as missed
    // and not pass for pixel 0.
    POINT at{-1, -1};
    ASSERT_TRUE(GetCursorPos(&at));
    // Once i passes the end of an axis its last pixel is visited again and again; the bound on i
    // keeps one bad edge pixel from being listed many times.
    if (at.x != x && i < width) missedColumns.push_back(x);
    if (at.y != y && i < height) missedRows.push_back(y);
    // Nothing here reads the log; clearing it keeps it from growing by a record with each move.
    environment_.clearSentInput();
  }
  EXPECT_EQ(missedColumns.size(), 0u) << "on " << width << " x " << height << ", the first "
                                      << (missedColumns.empty() ? -1 : missedColumns[0]);
  EXPECT_EQ(missedRows.size(), 0u) << "on " << width << " x " << height << ", the first "
                                   << (missedRows.empty() ? -1 : missedRows[0]);
}

}  // namespace
}  // namespace puppetry_test
