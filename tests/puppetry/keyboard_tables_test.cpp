// The key-code conversions against the US layout's tables as measured on Win32: through the
// module for every code its methods can ask about, and the platform's own answers for the codes
// beyond. On the win32 build this checks the measurements; natively, the stand-in.
#include <sstream>

#include "fixtures.h"
#include "puppetry_fixture.h"
#include "win32_api.h"

namespace puppetry_test {
namespace {

// The rows of a CSV fixture below its header, every cell read as hex.
std::vector<std::vector<uint32_t>> HexRows(const char* csv) {
  std::vector<std::vector<uint32_t>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<uint32_t> cells;
    std::istringstream cellsIn(line);
    for (std::string cell; std::getline(cellsIn, cell, ',');)
      cells.push_back(static_cast<uint32_t>(std::stoul(cell, nullptr, 16)));
    rows.push_back(cells);
  }
  return rows;
}

using KeyboardTablesTest = PuppetryTest;

TEST_F(KeyboardTablesTest, VirtualKeyForEveryCharacter) {
  // char (decimal), headless answer, X11 answer.
  const bool display = SystemHasDisplay();
  std::istringstream in(fixtures::kVkKeyScanCsv);
  std::string line;
  std::getline(in, line);
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream cells(line);
    std::string character, answer;
    std::getline(cells, character, ',');
    std::getline(cells, answer, ',');
    if (display) std::getline(cells, answer, ',');
    const int32_t c = std::stoi(character);
    const auto expected = static_cast<uint16_t>(std::stoul(answer, nullptr, 16));
    SCOPED_TRACE(c);
    EXPECT_EQ(static_cast<uint16_t>(VkKeyScanA(static_cast<CHAR>(c))), expected);
    int32_t virtualKey = -1, shift = -1, control = -1, alt = -1;
    const bool typed = Call<bool>("WinVirtualKeyForASCII", c, &virtualKey, &shift, &control, &alt);
    EXPECT_EQ(typed, expected != 0xFFFF);
    EXPECT_EQ(virtualKey, typed ? expected & 0xFF : 0);
    EXPECT_EQ(shift, typed ? (expected >> 8) & 1 : 0);
    EXPECT_EQ(control, typed ? (expected >> 9) & 1 : 0);
    EXPECT_EQ(alt, typed ? (expected >> 10) & 1 : 0);
    ++checked;
  }
  EXPECT_EQ(checked, 256);
}

TEST_F(KeyboardTablesTest, ConversionsForEveryCodeBelow256) {
  // code, then map types 0 to 3 headless, then the X11 columns.
  const auto rows = HexRows(fixtures::kMapVirtualKeyCsv);
  ASSERT_EQ(rows.size(), 256u);
  const size_t first = SystemHasDisplay() ? 5 : 1;
  for (const auto& row : rows) {
    const auto code = static_cast<int32_t>(row[0]);
    SCOPED_TRACE(code);
    EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToScanCode", code), static_cast<int32_t>(row[first]));
    EXPECT_EQ(Call<int32_t>("WinScanCodeToVirtualKeyCode", code),
              static_cast<int32_t>(row[first + 1]));
    EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToCharCode", code),
              static_cast<int32_t>(row[first + 2]));
    EXPECT_EQ(MapVirtualKeyA(row[0], MAPVK_VSC_TO_VK_EX), row[first + 3]);
  }
}

// From 256 up only extended scan codes map, and only from scan codes to keys. With an X display
// Wine knows no extended scan codes there: every code maps as its low byte does.
TEST_F(KeyboardTablesTest, CodesFrom256UpMapOnlyAsExtendedScanCodes) {
  std::vector<uint32_t> toKey(0x10000, 0), toSidedKey(0x10000, 0);
  const bool display = SystemHasDisplay();
  if (display) {
    const auto low = HexRows(fixtures::kMapVirtualKeyCsv);
    for (UINT code = 256; code < 0x10000; ++code) {
      toKey[code] = low[code & 0xFF][6];
      toSidedKey[code] = low[code & 0xFF][8];
    }
  } else {
    for (const auto& row : HexRows(fixtures::kMapVirtualKeyExtendedCsv)) {
      toKey[row[0]] = row[1];
      toSidedKey[row[0]] = row[2];
    }
  }
  int mismatches = 0;
  for (UINT code = 256; code < 0x10000; ++code) {
    const UINT answers[4] = {
        MapVirtualKeyA(code, MAPVK_VK_TO_VSC), MapVirtualKeyA(code, MAPVK_VSC_TO_VK),
        MapVirtualKeyA(code, MAPVK_VK_TO_CHAR), MapVirtualKeyA(code, MAPVK_VSC_TO_VK_EX)};
    const UINT expected[4] = {0, toKey[code], 0, toSidedKey[code]};
    for (int type = 0; type < 4; ++type) {
      if (answers[type] != expected[type] && ++mismatches <= 10) {
        ADD_FAILURE() << "MapVirtualKeyA(0x" << std::hex << code << ", " << type << ") = 0x"
                      << answers[type] << ", measured 0x" << expected[type];
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The module hands codes over whole, so these reach the platform as they are.
  EXPECT_EQ(Call<int32_t>("WinScanCodeToVirtualKeyCode", 0xE01D), 0x11);
  EXPECT_EQ(Call<int32_t>("WinScanCodeToVirtualKeyCode", 0xE04B), 0x25);
  EXPECT_EQ(Call<int32_t>("WinScanCodeToVirtualKeyCode", 0x11E), display ? 0x41 : 0);
  EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToScanCode", 0x141), 0);
  EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToScanCode", 0x10041), 0);
  EXPECT_EQ(Call<int32_t>("WinScanCodeToVirtualKeyCode", 0x1E01D), display ? 0x11 : 0);
  EXPECT_EQ(Call<int32_t>("WinVirtualKeyCodeToCharCode", -1), 0);
}

}  // namespace
}  // namespace puppetry_test
