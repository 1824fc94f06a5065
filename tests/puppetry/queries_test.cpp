// The process, window and keyboard queries, over the environment's foreground window, key
// states and layout name.
#include "puppetry_fixture.h"
#include "win32_api.h"

namespace puppetry_test {
namespace {

using QueriesTest = PuppetryTest;

// Both methods start from the foreground window, and here there is none to ask. The title must
// then be nil and not an empty string.
TEST_F(QueriesTest, NoForegroundWindowAnswersZeroAndNil) {
  environment_.setNoForegroundWindow();
  EXPECT_EQ(Call<int32_t>("WinForegroundProcessID"), 0);
  EXPECT_TRUE(Call<StringRef>("WinFrontWindowTitle").isNil());
}

// Each row replaces the window of the row before it in the same environment, so an answer
// remembered from an earlier call would fail the next row.
TEST_F(QueriesTest, ForegroundWindowGivesItsProcessAndTitle) {
  struct Case {
    // Given in UTF-16, as Windows holds titles; the module's answer is compared with the UTF-8
    // bytes below. U+1D11E takes two UTF-16 units but a single four-byte sequence in UTF-8, so
    // converting unit by unit would fail.
    std::u16string title;
    uint32_t processId;
    std::string utf8;  // "(nil)" for none
  };
  const Case cases[] = {
      {u"Untitled - Notepad", 4242, "Untitled - Notepad"},
      // Beyond Latin-1 and beyond the Basic Multilingual Plane, as UTF-8.
      {u"caf\u00E9 \u2713 \U0001D11E", 8, "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9D\x84\x9E"},
      {u"x", 0x7FFFFFFC, "x"},
      {u"", 100, "(nil)"},  // an empty title is no title
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    environment_.setForegroundWindow(c.title, c.processId);
    // The id crosses as a signed 32-bit integer. 0x7FFFFFFC still fits as a positive number.
    EXPECT_EQ(Call<int32_t>("WinForegroundProcessID"), static_cast<int32_t>(c.processId));
    StringRef title = Call<StringRef>("WinFrontWindowTitle");
    EXPECT_EQ(TextOf(title), c.utf8);
    // A nil title has no encoding to ask for.
    if (!title.isNil()) {
      EXPECT_EQ(title.encoding(), hostabi::kEncodingUTF8);
    }
  }
}

// GetWindowTextW counts the closing null in the size it is given, so 1999 units are what a buffer
// of 2000 can return.
TEST_F(QueriesTest, LongTitlesComeBackCutTo1999Units) {
  std::u16string title;
  // The letters run through the alphabet, so a lost or shifted character shows. All are ASCII, so
  // units in the title and bytes in the answer count alike.
  for (int i = 0; i < 2500; ++i) title += static_cast<char16_t>(u'a' + i % 26);
  std::string first1999;
  for (int i = 0; i < 1999; ++i) first1999 += static_cast<char>('a' + i % 26);
  // One length below the limit, one at it, one just past it and one far past it.
  for (size_t length : {size_t{1998}, size_t{1999}, size_t{2000}, size_t{2500}}) {
    SCOPED_TRACE(length);
    environment_.setForegroundWindow(title.substr(0, length), 1);
    // substr stops at the end of the string: 1998 gives 1998 letters, while 2000 and 2500 both
    // give the full 1999.
    EXPECT_EQ(TextOf(Call<StringRef>("WinFrontWindowTitle")), first1999.substr(0, length));
  }
}

// The window has a title and the keyboard a name, so nil can only come from the failed string
// build.
TEST_F(QueriesTest, TitleIsNilWhenTheHostCannotBuildIt) {
  hostsim::Settings settings;
  settings.failStringBuilds = true;
  // A second host beside the fixture's, because the setting is given when a host is made. TearDown
  // looks only at host_, so this one needs its own check at the end.
  hostsim::Host host(settings);
  ASSERT_TRUE(host.load(hostsim::Host::PluginPath("puppetry")));
  environment_.setForegroundWindow(u"a title", 1);
  Module module(host);
  EXPECT_TRUE(module.call<StringRef>("WinFrontWindowTitle").isNil());
  EXPECT_TRUE(module.call<StringRef>("WinKeyboardName").isNil());
  ExpectCleanHost(host);
}

// The module is loaded into the test's own process, so both sides must see the same id.
TEST_F(QueriesTest, CurrentProcessIsThisOne) {
  EXPECT_EQ(Call<int32_t>("WinCurrentProcessID"), static_cast<int32_t>(GetCurrentProcessId()));
}

// The steps build on one environment: the default name, another name, an empty one, then a failing
// call. Empty and failed both come back as nil.
TEST_F(QueriesTest, KeyboardNameIsTheLayoutsName) {
  EXPECT_EQ(TextOf(Call<StringRef>("WinKeyboardName")), "00000409");
  environment_.setKeyboardLayoutName(u"00000407");
  EXPECT_EQ(TextOf(Call<StringRef>("WinKeyboardName")), "00000407");
  environment_.setKeyboardLayoutName(u"");
  EXPECT_TRUE(Call<StringRef>("WinKeyboardName").isNil());
  environment_.failKeyboardLayoutName();
  EXPECT_TRUE(Call<StringRef>("WinKeyboardName").isNil());
}

// 0x8000 has the sign bit but not 0x80 and counts as up, so testing for a negative state would be
// wrong here. 0x0001 is only the toggle bit.
TEST_F(QueriesTest, KeyIsDownByBit0x80OfItsState) {
  struct Case {
    uint16_t state;
    bool down;
  };
  const Case cases[] = {{0x0000, false}, {0x0001, false}, {0x0080, true},  {0xFF80, true},
                        {0xFF81, true},  {0x8000, false}, {0x7F7F, false}, {0x00FF, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    environment_.setKeyState(0x41, c.state);
    EXPECT_EQ(Call<bool>("WinKeyIsDown", 0x41), c.down);
  }
  // 0x42 was never set and must read as up while 0x41 is down.
  environment_.setKeyState(0x41, 0xFF80);
  EXPECT_FALSE(Call<bool>("WinKeyIsDown", 0x42));
  EXPECT_TRUE(Call<bool>("WinKeyIsDown", 0x141));  // Win32 reads only the code's low byte
}

// The four outputs are 32-bit slots: every bit of each is written, also on a false answer.
TEST_F(QueriesTest, VirtualKeyForASCIIFillsAllFourOutputs) {
  struct Case {
    int32_t character;
    bool answer;
    int32_t virtualKey, shift, control, alt;
  };
  // For '(' the answer is 0x39 with Shift, the 9 key. A character with no key gives false and four
  // zeros, not untouched outputs.
  const Case cases[] = {
      {'a', true, 0x41, 0, 0, 0},   {'A', true, 0x41, 1, 0, 0},
      {0x141, true, 0x41, 1, 0, 0},  // only the low 8 bits choose the character
      {-191, true, 0x41, 1, 0, 0},   // 0xFFFFFF41
      {'<', true, 0xBC, 1, 0, 0},   {'(', true, 0x39, 1, 0, 0},
      {1, true, 0x41, 0, 1, 0},  // Ctrl+A
      {0, true, 0x32, 1, 1, 0},  // Ctrl+Shift+2
      {31, true, 0xBD, 1, 1, 0},    {13, true, 0x0D, 0, 0, 0},
      {0x80, false, 0, 0, 0, 0},    {0xE9, false, 0, 0, 0, 0},
      {0xFF, false, 0, 0, 0, 0},    {0x1FF, false, 0, 0, 0, 0},
  };
  // The characters whose keys an X display's keyboard gives otherwise (its 102nd key types '<').
  const Case withDisplay[] = {
      {'<', true, 0xE2, 0, 0, 0},
      {'(', false, 0, 0, 0, 0},
      {0, true, 0x40, 0, 1, 0},
      {31, false, 0, 0, 0, 0},
  };
  const bool display = SystemHasDisplay();
  // Taken by copy, so that a row for an X display can replace it below.
  for (Case c : cases) {
    SCOPED_TRACE(c.character);
    for (const Case& other : withDisplay)
      if (display && other.character == c.character) c = other;
    // Two start patterns, because one could hide a partial write. If only the low byte of
    // virtualKey were written, 0x41 would come out as 0xFFFFFF41 from the first and 0x5A5A5A41
    // from the second.
    for (int32_t sentinel : {int32_t{-1}, int32_t{0x5A5A5A5A}}) {
      int32_t virtualKey = sentinel, shift = sentinel, control = sentinel, alt = sentinel;
      EXPECT_EQ(
          Call<bool>("WinVirtualKeyForASCII", c.character, &virtualKey, &shift, &control, &alt),
          c.answer);
      EXPECT_EQ(virtualKey, c.virtualKey);
      EXPECT_EQ(shift, c.shift);
      EXPECT_EQ(control, c.control);
      EXPECT_EQ(alt, c.alt);
    }
  }
}

// MapVirtualKey marks a dead key by setting the top bit of its 32-bit answer, so 0x800000B4 must
// come back as 0xB4. The 0xFFFF case shows that all of the low 16 bits are kept.
TEST_F(QueriesTest, CharCodeDropsTheDeadKeyMark) {
  environment_.setDeadKey(0xBA, 0x00B4);  // an acute accent waiting for its letter
  environment_.setDeadKey(0xDE, 0xFFFF);
  EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToCharCode", 0xBA), 0xB4);
  EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToCharCode", 0xDE), 0xFFFF);
  EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToCharCode", 0x41), 'A');
}

}  // namespace
}  // namespace puppetry_test
