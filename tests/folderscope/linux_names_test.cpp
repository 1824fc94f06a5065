// Listings of what only Linux can hold, made by fixtures/make_linux_names.sh before the tests
// run: names that are not UTF-8, stored attributes that SetFileAttributesW never writes, names
// whose upper-case forms decide the order, and links to /dev, /proc and /sys. The expectations
// are what the find functions give under Wine.
#include <algorithm>
#include <string>
#include <vector>

#include "file_list_fixture.h"
#include "win32_api.h"

namespace folderscope_test {
namespace {

using LinuxNamesTest = FileListTest;

// The Windows path of a part of the fixture (the Linux root is drive Z: on both builds).
std::string FixturePath(const std::string& relative = "") {
  std::string path = std::string("Z:") + LINUX_NAMES_FOLDER;
  if (!relative.empty()) path += "/" + relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

#define R "\xEF\xBF\xBD"  // U+FFFD in UTF-8

TEST_F(LinuxNamesTest, IllFormedUtf8BecomesOneReplacementPerBrokenSequence) {
  ObjectRef list = List(std::optional<std::string>(FixturePath("names")));
  ASSERT_TRUE(OK(list));
  // In the find functions' order: upper-cased UTF-16, U+FFFD after every letter.
  const std::vector<std::string> expected = {
      "c" R R "x",            // E0 80 is taken as one sequence, then AF
      "l" R R R R "x",        // F5 begins nothing: each byte alone
      "m\xED\x9F\xBFx",       // U+D7FF, the last unit before the surrogates, is well formed
      "p" R,                  // a sequence cut short by the end of the name
      "q" R "\xE6\x97\xA5x",  // E6 97 before a new lead byte
      "t" R "\xF0\x9F\x98\x80",
      "u" R "x",
      "va" R "A",     // E0 80 then A
      "vb" R "A",     // C2 then A
      "v" R,          // F0 needs three more bytes: the A goes with it
      "w" R R "x",    // a surrogate: ED A0, then 80
      "y" R R R "x",  // beyond U+10FFFF: F4 90, then 80, 80
      "z" R,
  };
  std::vector<std::string> names;
  for (int32_t i = 0; i < Count(list); ++i) names.push_back(Name(list, i));
  EXPECT_EQ(names, expected);
}

TEST_F(LinuxNamesTest, StoredAttributesCountOnlyAsHexadecimalAfter0x) {
  ObjectRef list = List(std::optional<std::string>(FixturePath("stored")));
  ASSERT_TRUE(OK(list));
  const struct {
    const char* file;
    int32_t attributes;
  } cases[] = {
      {"hex", 0x22},
      {"hex-system", 0x26},
      {"hex-upper-digit", 0x22},  // 0xA: the hidden bit, SYSTEM not
      {"hex-leading-zeros", 0x22},
      {"hex-too-large", 0x26},  // beyond 32 bits: all bits
      {"hex-then-zero", 0x22},  // read up to the zero byte
      {"length-64", 0x22},
      {"length-65", 0x20},  // longer than is read
      {"no-prefix", 0x20},
      {"upper-x", 0x20},
      {"leading-space", 0x20},
      {"newline", 0x20},
      {"trailing-letter", 0x20},
      {"prefix-only", 0x20},
      {"sign", 0x20},
  };
  ASSERT_EQ(Count(list), static_cast<int32_t>(std::size(cases)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const int32_t i = IndexOf(list, c.file);
    ASSERT_GE(i, 0);
    EXPECT_EQ(host().callMethod<int32_t>(list.get(), "WinFileAttributes", i), c.attributes);
    EXPECT_EQ(host().callMethod<bool>(list.get(), "Visible", i), (c.attributes & kHidden) == 0);
  }
}

// Upper-casing by Win32's table, which leaves U+00B5, U+0131, U+017F and the title-case U+01C5
// alone; names of the same text stay in the order the folder gave them (the fixture gives the
// first 1 byte, the second 2).
TEST_F(LinuxNamesTest, OrderFollowsWin32sUpperCaseAndTheFoldersOrderForEqualNames) {
  ObjectRef list = List(std::optional<std::string>(FixturePath("order")));
  ASSERT_TRUE(OK(list));
  const std::vector<std::string> expected = {
      "dup" R,     "dup" R,     "xS",        "xs",        "x\xC2\xB5", "x\xC3\x9F",
      "x\xC4\xB1", "x\xC5\x89", "x\xC5\xBF", "x\xC7\x86", "x\xC7\x85",
  };
  std::vector<std::string> names;
  for (int32_t i = 0; i < Count(list); ++i) names.push_back(Name(list, i));
  EXPECT_EQ(names, expected);
  ASSERT_EQ(Count(list), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(host().callMethod<double>(list.get(), "LogicalDataLength", 0), 1.0);
  EXPECT_EQ(host().callMethod<double>(list.get(), "LogicalDataLength", 1), 2.0);
}

TEST_F(LinuxNamesTest, DevProcAndSysAreLeftOutWhereverTheyAreReached) {
  ObjectRef links = List(std::optional<std::string>(FixturePath("links")));
  ASSERT_TRUE(OK(links));
  std::vector<std::string> names;
  for (int32_t i = 0; i < Count(links); ++i) names.push_back(Name(links, i));
  // A folder merely named proc stays, and so does a folder inside /proc.
  EXPECT_EQ(names, (std::vector<std::string>{"file", "proc", "to-proc-self"}));
  EXPECT_EQ(host().callMethod<int32_t>(links.get(), "WinFileAttributes", 2), 0x411);

  ObjectRef root = List(std::optional<std::string>("Z:\\"));
  ASSERT_TRUE(OK(root));
  for (int32_t i = 0; i < Count(root); ++i) {
    const std::string name = Name(root, i);
    EXPECT_TRUE(name != "dev" && name != "proc" && name != "sys") << name;
  }
  EXPECT_GE(IndexOf(root, "tmp"), 0);

  // The find functions themselves: a pattern that matches only a left-out folder ends the
  // listing at once, and /proc lists without its ".".
  const struct {
    std::u16string pattern;
    DWORD error;
    std::u16string first;
  } cases[] = {
      {u"\\to-proc", ERROR_NO_MORE_FILES, u""},
      {u"\\to-s?s", ERROR_NO_MORE_FILES, u""},
      {u"\\to-nothing*", ERROR_FILE_NOT_FOUND, u""},
      {u"\\to-proc\\*", 0, u".."},
  };
  const std::string links8 = FixturePath("links");
  const std::u16string folder(links8.begin(), links8.end());
  for (const auto& c : cases) {
    const std::u16string path = folder + c.pattern;
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    WIN32_FIND_DATAW data;
    SetLastError(0);
    HANDLE h = FindFirstFileW(reinterpret_cast<LPCWSTR>(path.c_str()), &data);
    if (c.error != 0) {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data.cFileName)), c.first);
      FindClose(h);
    }
  }
}

}  // namespace
}  // namespace folderscope_test
