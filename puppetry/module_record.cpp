// The RemoteControlZVK module: 66 shared methods, registered in this order with exactly these
// declarations. The two with setters stand last, so that hosts older than 2006.0, which cannot
// take them, are handed the first 64 only.
#include <iterator>

#include "registration.h"
#include "remote_control.h"
#include "value_helpers.h"

namespace puppetry {
namespace {

using hostbinding::Fn;
using hostbinding::MethodRecord;
using hostbinding::ModuleRecord;
using hostbinding::Text;
using hostbinding::Word;

// Each row of the table ends with this same value as its fourth field, so a change here reaches
// all 66 methods at once. A method that needs a different value has to spell it out in its own
// row.
constexpr Word kFlags = 4;
// Length of the leading part of the table whose second field is 0 in each row: indexes 0 to 63. It
// is tied to the row order by hand. If a method without a setter is inserted ahead of the last
// two, this has to become 65; left at 64, older hosts would lose the method that slid to index 64,
// although they could have taken it.
constexpr Word kMethodsWithoutSetters = 64;
// The lower bound is inclusive: 2006.0 itself gets the methods with setters, while 2005.5 does
// not.
constexpr double kSettersFrom = 2006.0;

// A row holds the function's address, the setter's address or 0, the declaration the host is
// given, and the flags. Nothing here compares a declaration with the C++ signature beside it, so
// the two must be kept in step by hand: same argument order, int32_t for integer and Boolean,
// double for double, a pointer for byref. Several functions may share one declared name and differ
// only in parameters. The four WinPressKey rows take (integer, integer, boolean), (integer,
// integer), (integer, boolean) and (integer), so a changed type could make two of them collide. A
// setter takes the declared arguments first and the assigned value last.
MethodRecord gMethods[] = {
    {Fn(&WinForegroundProcessID), 0, Text("WinForegroundProcessID as integer"), kFlags},
    {Fn(&MacForegroundProcessID), 0, Text("MacForegroundProcessID as integer"), kFlags},
    {Fn(&WinCurrentProcessID), 0, Text("WinCurrentProcessID as integer"), kFlags},
    {Fn(&MacCurrentProcessID), 0, Text("MacCurrentProcessID as integer"), kFlags},
    {Fn(&WinFrontWindowTitle), 0, Text("WinFrontWindowTitle as string"), kFlags},
    {Fn(&MacProcessCount), 0, Text("MacProcessCount as integer"), kFlags},
    {Fn(&MacCurrentProcessName), 0, Text("MacCurrentProcessName as string"), kFlags},
    {Fn(&MacProcessName), 0, Text("MacProcessName(index as integer) as string"), kFlags},
    {Fn(&MouseClick), 0, Text("MouseClick(x as integer, y as integer, down as boolean) as boolean"),
     kFlags},
    {Fn(&MoveMouse), 0, Text("MoveMouse(x as integer, y as integer) as boolean"), kFlags},
    {Fn(&PressShiftKey), 0, Text("PressShiftKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&PressControlKey), 0, Text("PressControlKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&PressOptionKey), 0, Text("PressOptionKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&LinuxPressShiftKey), 0, Text("LinuxPressShiftKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&LinuxPressControlKey), 0, Text("LinuxPressControlKey(keydown as boolean) as boolean"),
     kFlags},
    {Fn(&LinuxPressOptionKey), 0, Text("LinuxPressOptionKey(keydown as boolean) as boolean"),
     kFlags},
    {Fn(&LinuxMoveMouse), 0, Text("LinuxMoveMouse(x as integer, y as integer) as boolean"), kFlags},
    {Fn(&LinuxMousePositionX), 0, Text("LinuxMousePositionX as integer"), kFlags},
    {Fn(&LinuxMousePositionY), 0, Text("LinuxMousePositionY as integer"), kFlags},
    {Fn(&LinuxConvertCase), 0,
     Text("LinuxConvertCase(keysymbol as integer, byref lowerSymbol as integer, byref "
          "upperSymbol as integer) as boolean"),
     kFlags},
    {Fn(&LinuxKeySymbolToKeyName), 0,
     Text("LinuxKeySymbolToKeyName(keysymbol as integer) as string"), kFlags},
    {Fn(&LinuxKeySymbolToKeyCode), 0,
     Text("LinuxKeySymbolToKeyCode(keysymbol as integer) as integer"), kFlags},
    {Fn(&LinuxKeyCodeToKeySymbol), 0,
     Text("LinuxKeyCodeToKeySymbol(keycode as integer, index as integer) as integer"), kFlags},
    {Fn(&LinuxKeyNameToKeySymbol), 0, Text("LinuxKeyNameToKeySymbol(keyname as string) as integer"),
     kFlags},
    {Fn(&LinuxSupported), 0, Text("LinuxSupported as boolean"), kFlags},
    {Fn(&LinuxPressKey), 0,
     Text("LinuxPressKey(Keycode as integer, ButtonDown as boolean) as boolean"), kFlags},
    {Fn(&LinuxPressAndReleaseKey), 0, Text("LinuxPressKey(Keycode as integer) as boolean"), kFlags},
    {Fn(&LinuxMouseClick), 0,
     Text("LinuxMouseClick(ButtonID as integer, ButtonDown as boolean) as boolean"), kFlags},
    {Fn(&MacKeyboardName), 0, Text("MacKeyboardName as string"), kFlags},
    {Fn(&MacKeyboardLocalizedName), 0, Text("MacKeyboardLocalizedName as string"), kFlags},
    {Fn(&MacMoveMouse), 0, Text("MacMoveMouse(x as double, y as double) as boolean"), kFlags},
    {Fn(&MacMouseClickOneButton), 0,
     Text("MacMouseClick(x as double, y as double, updateMouseCursorPosition as boolean, "
          "MouseButton1 as boolean) as boolean"),
     kFlags},
    {Fn(&MacMouseClickTwoButtons), 0,
     Text("MacMouseClick(x as double, y as double, updateMouseCursorPosition as boolean, "
          "MouseButton1 as boolean, MouseButton2 as boolean) as boolean"),
     kFlags},
    {Fn(&MacMouseClickThreeButtons), 0,
     Text("MacMouseClick(x as double, y as double, updateMouseCursorPosition as boolean, "
          "MouseButton1 as boolean, MouseButton2 as boolean, MouseButton3 as boolean) as "
          "boolean"),
     kFlags},
    {Fn(&MacMouseWheel), 0, Text("MacMouseWheel(wheel1 as integer) as boolean"), kFlags},
    {Fn(&MacMouseWheelTwoAxes), 0,
     Text("MacMouseWheel(wheel1 as integer, wheel2 as integer) as boolean"), kFlags},
    {Fn(&MacPressKey), 0,
     Text("MacPressKey(keychar as integer, virtualkey as integer, keydown as boolean) as "
          "boolean"),
     kFlags},
    {Fn(&MacPressAndReleaseKey), 0,
     Text("MacPressKey(keychar as integer, virtualkey as integer) as boolean"), kFlags},
    {Fn(&MacPressShiftKey), 0, Text("MacPressShiftKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&MacPressCommandKey), 0, Text("MacPressCommandKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&MacPressControlKey), 0, Text("MacPressControlKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&MacPressOptionKey), 0, Text("MacPressOptionKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&MacMousePositionX), 0, Text("MacMousePositionX as integer"), kFlags},
    {Fn(&MacMousePositionY), 0, Text("MacMousePositionY as integer"), kFlags},
    {Fn(&MacDisplayNameForKeyCode), 0,
     Text("MacDisplayNameForKeyCode(keycode as integer) as string"), kFlags},
    {Fn(&MacDescriptionForKeyCode), 0,
     Text("MacDescriptionForKeyCode(keycode as integer) as string"), kFlags},
    {Fn(&MacTextForKeyCode), 0,
     Text("MacTextForKeyCode(keycode as integer, KeyAction as integer, ModifierState as "
          "integer) as string"),
     kFlags},
    {Fn(&WinPressShiftKey), 0, Text("WinPressShiftKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&WinPressControlKey), 0, Text("WinPressControlKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&WinPressOptionKey), 0, Text("WinPressOptionKey(keydown as boolean) as boolean"), kFlags},
    {Fn(&WinKeyIsDown), 0, Text("WinKeyIsDown(virtualkey as integer) as boolean"), kFlags},
    {Fn(&WinKeyboardName), 0, Text("WinKeyboardName as string"), kFlags},
    {Fn(&WinMouseClickThreeButtons), 0,
     Text("WinMouseClick(x as integer, y as integer, AbsolutePosition as boolean, MouseButton1 "
          "as boolean, MouseButton2 as boolean, MouseButton3 as boolean) as boolean"),
     kFlags},
    {Fn(&WinMouseClickTwoButtons), 0,
     Text("WinMouseClick(x as integer, y as integer, AbsolutePosition as boolean, MouseButton1 "
          "as boolean, MouseButton2 as boolean) as boolean"),
     kFlags},
    {Fn(&WinMouseClickOneButton), 0,
     Text("WinMouseClick(x as integer, y as integer, AbsolutePosition as boolean, MouseButton1 "
          "as boolean) as boolean"),
     kFlags},
    {Fn(&WinMoveMouse), 0, Text("WinMoveMouse(x as integer, y as integer) as boolean"), kFlags},
    {Fn(&WinPressKey), 0,
     Text("WinPressKey(virtualkey as integer, ScanCode as integer, keydown as boolean) as "
          "boolean"),
     kFlags},
    {Fn(&WinPressAndReleaseKey), 0,
     Text("WinPressKey(virtualkey as integer, ScanCode as integer) as boolean"), kFlags},
    {Fn(&WinPressScanCode), 0,
     Text("WinPressKey(ScanCode as integer, keydown as boolean) as boolean"), kFlags},
    {Fn(&WinPressAndReleaseScanCode), 0, Text("WinPressKey(ScanCode as integer) as boolean"),
     kFlags},
    {Fn(&WinVirtualKeyForASCII), 0,
     Text("WinVirtualKeyForASCII(Character as integer, byref VirtualKeyCode as integer, Byref "
          "ShiftKey as boolean, byref ControlKey as Boolean, byref AltKey as boolean) as "
          "boolean"),
     kFlags},
    {Fn(&WinVirtualKeyCodeToScanCode), 0,
     Text("WinVirtualKeyCodeToScanCode(VirtualKeyCode as integer) as integer"), kFlags},
    {Fn(&WinScanCodeToVirtualKeyCode), 0,
     Text("WinScanCodeToVirtualKeyCode(ScanCode as integer) as integer"), kFlags},
    {Fn(&WinVirtualKeyCodeToCharCode), 0,
     Text("WinVirtualKeyCodeToCharCode(VirtualKeyCode as integer) as integer"), kFlags},
    {Fn(&MacProcessVisible), Fn(&SetMacProcessVisible),
     Text("MacProcessVisible(index as integer) as boolean"), kFlags},
    {Fn(&MacFrontProcessName), Fn(&SetMacFrontProcessName), Text("MacFrontProcessName as string"),
     kFlags},
};
// Stops the build when a row is lost or added without this number being changed too. It checks the
// count alone: swapped rows, or a setter placed before index 64, still compile, and so does a
// kMethodsWithoutSetters that no longer fits the table.
static_assert(std::size(gMethods) == 66);

// The record starts without the table's address and with the full count; PluginRegister sets both
// before the host is given the record. It has static storage, as the table does, so the addresses
// handed over stay valid after PluginRegister returns.
ModuleRecord gModule = {
    hostabi::kRecordVersion, Text("RemoteControlZVK"), 0, std::size(gMethods), {},
};

}  // namespace
}  // namespace puppetry

// Completes the module record and hands it to the host, in that order: table address, then the
// count this host can take, then registration. It stands outside the puppetry namespace, so the
// using directive is what lets it reach the table and the record, which are private to this source
// file.
void PluginRegister() {
  using namespace puppetry;
  // The record carries the table's address as a plain Word, so the element type is lost here.
  // Whoever reads it back has to assume MethodRecord rows laid end to end, and the count set next
  // is the only limit on how far to read.
  gModule.methods = reinterpret_cast<hostbinding::Word>(gMethods);
  // The table itself is never shortened; an older host is simply told a smaller count. Version
  // 2005.5 gives 64, so indexes 64 and 65, MacProcessVisible and MacFrontProcessName, go
  // unannounced, getters included. Version 2006.0 gives 66. This works only because the rows with
  // setters are the last ones, since a count can cut off nothing but the tail.
  gModule.methodCount = hostbinding::CachedHostVersion() < kSettersFrom ? kMethodsWithoutSetters
                                                                        : std::size(gMethods);
  // Has to stay the last step: the host receives the record's address, and a record passed on
  // earlier would still lack its table and might announce too many methods.
  hostbinding::RegisterModuleRecord(&gModule);
}
