// USER32: the keyboard layout, which is always US here, as on Win32 without a display driver.
#include <algorithm>
#include <map>
#include <mutex>

#include "module_table.h"
#include "standin_control.h"
#include "user32_internal.h"
#include "user32_keyboard_tables.h"

namespace {

// Answers questions about the keyboard layout from fixed tables, with a few settings made by tests
// laid on top. LayoutState holds those settings; the functions in the standin namespace write them
// and the Win32 calls read them, both under its lock. MapVirtualKeyA looks at the dead keys before
// the table, while VkKeyScanA reads constant data only and takes no lock.
struct LayoutState {
  std::mutex lock;
  std::u16string name = u"00000409";
  bool fails = false;
  std::map<UINT, uint16_t> deadKeys;  // virtual key -> character
};

constexpr UINT kDeadKeyMark = 0x80000000;

LayoutState& Layout() {
  static LayoutState* state = new LayoutState;
  return *state;
}

}  // namespace

BOOL WINAPI GetKeyboardLayoutNameW(LPWSTR name) {
  LayoutState& state = Layout();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.fails || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copies at most 8 units and writes no terminator, so the next line must add it; the caller's
  // buffer needs room for 9.
  const size_t count = state.name.copy(name, KL_NAMELENGTH - 1);
  name[count] = 0;
  return TRUE;
}

SHORT WINAPI VkKeyScanA(CHAR character) {
  // Where char is signed, byte 0xE9 would be index -23; the cast makes it 233.
  return static_cast<SHORT>(standin::kVkKeyScanUS[static_cast<unsigned char>(character)]);
}

UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType) {
  // Map types beyond 3 are not part of the subset.
  if (mapType > MAPVK_VSC_TO_VK_EX) return 0;
  if (mapType == MAPVK_VK_TO_CHAR) {
    LayoutState& state = Layout();
    std::lock_guard<std::mutex> guard(state.lock);
    auto dead = state.deadKeys.find(code);
    if (dead != state.deadKeys.end()) return kDeadKeyMark | dead->second;
  }
  if (code < 256) return standin::kMapVirtualKeyUS[code][mapType];
  if (code > 0xFFFF || (mapType != MAPVK_VSC_TO_VK && mapType != MAPVK_VSC_TO_VK_EX)) return 0;
  const standin::ExtendedScanCode* begin = standin::kExtendedScanCodesUS;
  const standin::ExtendedScanCode* end = begin + standin::kExtendedScanCodeCountUS;
  // The binary search needs the table sorted by ascending code. It stops at the first entry not
  // below `code`, which may be a different one, hence the equality check that follows.
  const auto* found = std::lower_bound(
      begin, end, code, [](const standin::ExtendedScanCode& e, UINT c) { return e.code < c; });
  if (found == end || found->code != code) return 0;
  return mapType == MAPVK_VSC_TO_VK ? found->scanToKey : found->scanToSidedKey;
}

namespace standin {

void SetKeyboardLayoutName(const std::u16string& name) {
  LayoutState& state = Layout();
  std::lock_guard<std::mutex> guard(state.lock);
  state.name = name;
  state.fails = false;
}

void FailKeyboardLayoutName() {
  LayoutState& state = Layout();
  std::lock_guard<std::mutex> guard(state.lock);
  state.fails = true;
}

void SetDeadKey(int virtualKey, uint16_t character) {
  LayoutState& state = Layout();
  std::lock_guard<std::mutex> guard(state.lock);
  state.deadKeys[static_cast<UINT>(virtualKey)] = character;
}

void ResetKeyboard() {
  LayoutState& state = Layout();
  std::lock_guard<std::mutex> guard(state.lock);
  state.name = u"00000409";
  state.fails = false;
  state.deadKeys.clear();
}

}  // namespace standin
