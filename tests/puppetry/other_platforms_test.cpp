// The methods named for the other two platforms answer false, 0 or nil here, send nothing and
// change nothing, byref arguments and assignments included.
#include <functional>

#include "puppetry_fixture.h"

namespace puppetry_test {
namespace {

using OtherPlatformsTest = PuppetryTest;

// Every row runs against the same module and environment. Sent input is looked at once, after all
// of them, so that check covers the whole table but does not tell which call sent something.
TEST_F(OtherPlatformsTest, AnswerFalseZeroOrNilAndSendNothing) {
  // Used only after the loop: the rows' lambdas capture nothing, so none of them can reach a
  // string made here.
  StringRef name = host_.makeString("space");
  struct Case {
    // Printed when the row fails. The method really called is the one named in the lambda, so the
    // two must be changed together.
    const char* call;
    // The calls differ in return type and arguments. Each lambda turns its own kind of nothing
    // (false, 0 or nil) into true, so one loop can check them all.
    std::function<bool(Module&)> answersNothing;
  };
  // A method that can be called with fewer arguments gets a row for each count used: MacMouseClick
  // with four, five and six, LinuxPressKey with two and one. LinuxConvertCase is not here because
  // it has byref outputs to watch, and assignments to the last two methods have a test of their
  // own.
  const Case cases[] = {
      {"MacForegroundProcessID",
       [](Module& m) { return m.call<int32_t>("MacForegroundProcessID") == 0; }},
      {"MacCurrentProcessID",
       [](Module& m) { return m.call<int32_t>("MacCurrentProcessID") == 0; }},
      {"MacProcessCount", [](Module& m) { return m.call<int32_t>("MacProcessCount") == 0; }},
      {"MacCurrentProcessName",
       [](Module& m) { return m.call<StringRef>("MacCurrentProcessName").isNil(); }},
      {"MacProcessName(0)",
       [](Module& m) { return m.call<StringRef>("MacProcessName", 0).isNil(); }},
      {"LinuxPressShiftKey(true)",
       [](Module& m) { return !m.call<bool>("LinuxPressShiftKey", true); }},
      {"LinuxPressControlKey(true)",
       [](Module& m) { return !m.call<bool>("LinuxPressControlKey", true); }},
      {"LinuxPressOptionKey(false)",
       [](Module& m) { return !m.call<bool>("LinuxPressOptionKey", false); }},
      {"LinuxMoveMouse(5, 5)", [](Module& m) { return !m.call<bool>("LinuxMoveMouse", 5, 5); }},
      {"LinuxMousePositionX",
       [](Module& m) { return m.call<int32_t>("LinuxMousePositionX") == 0; }},
      {"LinuxMousePositionY",
       [](Module& m) { return m.call<int32_t>("LinuxMousePositionY") == 0; }},
      {"LinuxKeySymbolToKeyName(65)",
       [](Module& m) { return m.call<StringRef>("LinuxKeySymbolToKeyName", 65).isNil(); }},
      {"LinuxKeySymbolToKeyCode(65)",
       [](Module& m) { return m.call<int32_t>("LinuxKeySymbolToKeyCode", 65) == 0; }},
      {"LinuxKeyCodeToKeySymbol(38, 0)",
       [](Module& m) { return m.call<int32_t>("LinuxKeyCodeToKeySymbol", 38, 0) == 0; }},
      {"LinuxKeyNameToKeySymbol(nil)",
       [](Module& m) {
         // The nil string is written as a typed null so that the call template deduces a
         // REALstring argument and not nullptr_t.
         return m.call<int32_t>("LinuxKeyNameToKeySymbol", REALstring{nullptr}) == 0;
       }},
      {"LinuxSupported", [](Module& m) { return !m.call<bool>("LinuxSupported"); }},
      {"LinuxPressKey(38, true)",
       [](Module& m) { return !m.call<bool>("LinuxPressKey", 38, true); }},
      {"LinuxPressKey(38)", [](Module& m) { return !m.call<bool>("LinuxPressKey", 38); }},
      {"LinuxMouseClick(1, true)",
       [](Module& m) { return !m.call<bool>("LinuxMouseClick", 1, true); }},
      {"MacKeyboardName", [](Module& m) { return m.call<StringRef>("MacKeyboardName").isNil(); }},
      {"MacKeyboardLocalizedName",
       [](Module& m) { return m.call<StringRef>("MacKeyboardLocalizedName").isNil(); }},
      {"MacMoveMouse(1.5, 2.5)", [](Module& m) { return !m.call<bool>("MacMoveMouse", 1.5, 2.5); }},
      {"MacMouseClick(1.0, 2.0, true, true)",
       [](Module& m) { return !m.call<bool>("MacMouseClick", 1.0, 2.0, true, true); }},
      {"MacMouseClick(1.0, 2.0, true, true, true)",
       [](Module& m) { return !m.call<bool>("MacMouseClick", 1.0, 2.0, true, true, true); }},
      {"MacMouseClick(1.0, 2.0, true, true, true, true)",
       [](Module& m) { return !m.call<bool>("MacMouseClick", 1.0, 2.0, true, true, true, true); }},
      {"MacMouseWheel(3)", [](Module& m) { return !m.call<bool>("MacMouseWheel", 3); }},
      {"MacMouseWheel(3, -3)", [](Module& m) { return !m.call<bool>("MacMouseWheel", 3, -3); }},
      {"MacPressKey(97, 0, true)",
       [](Module& m) { return !m.call<bool>("MacPressKey", 97, 0, true); }},
      {"MacPressKey(97, 0)", [](Module& m) { return !m.call<bool>("MacPressKey", 97, 0); }},
      {"MacPressShiftKey(true)", [](Module& m) { return !m.call<bool>("MacPressShiftKey", true); }},
      {"MacPressCommandKey(true)",
       [](Module& m) { return !m.call<bool>("MacPressCommandKey", true); }},
      {"MacPressControlKey(true)",
       [](Module& m) { return !m.call<bool>("MacPressControlKey", true); }},
      {"MacPressOptionKey(true)",
       [](Module& m) { return !m.call<bool>("MacPressOptionKey", true); }},
      {"MacMousePositionX", [](Module& m) { return m.call<int32_t>("MacMousePositionX") == 0; }},
      {"MacMousePositionY", [](Module& m) { return m.call<int32_t>("MacMousePositionY") == 0; }},
      {"MacDisplayNameForKeyCode(0)",
       [](Module& m) { return m.call<StringRef>("MacDisplayNameForKeyCode", 0).isNil(); }},
      {"MacDescriptionForKeyCode(0)",
       [](Module& m) { return m.call<StringRef>("MacDescriptionForKeyCode", 0).isNil(); }},
      {"MacTextForKeyCode(0, 0, 0)",
       [](Module& m) { return m.call<StringRef>("MacTextForKeyCode", 0, 0, 0).isNil(); }},
      {"MacProcessVisible(0)", [](Module& m) { return !m.call<bool>("MacProcessVisible", 0); }},
      {"MacFrontProcessName",
       [](Module& m) { return m.call<StringRef>("MacFrontProcessName").isNil(); }},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide those after it.
  for (const Case& c : cases) EXPECT_TRUE(c.answersNothing(module_)) << c.call;
  // The same method as the nil row above, now with a real string: the answer must be 0 for both.
  EXPECT_EQ(Call<int32_t>("LinuxKeyNameToKeySymbol", name), 0);
  // Holds for the table and for the call just made, so it has to stay last.
  EXPECT_TRUE(environment_.sentInput().empty());
}

// The start values differ from each other, from 0 and from the two cases of 0x61 (0x61 and 0x41).
// Clearing the outputs would show as much as filling them.
TEST_F(OtherPlatformsTest, ConvertCaseLeavesItsOutputsAlone) {
  int32_t lower = 123, upper = -456;
  EXPECT_FALSE(Call<bool>("LinuxConvertCase", 0x61, &lower, &upper));
  EXPECT_EQ(lower, 123);
  EXPECT_EQ(upper, -456);
}

// What the host calls when a program assigns to MacProcessVisible(index) or MacFrontProcessName.
TEST_F(OtherPlatformsTest, AssignmentsAreTakenAndIgnored) {
  // The setters are taken from the registry as bare addresses and called directly, since the
  // fixture's Call reaches a method by name and passes arguments, not an assigned value.
  const hostsim::ModuleInfo* module = host_.registry().findModule(kModule);
  ASSERT_NE(module, nullptr);
  // Must stop the test on failure, because the two lines below index the vector. The count of 66
  // needs a host of version 2006.0 or later; older ones get 64 records and have no index 64 or 65.
  ASSERT_EQ(module->methods.size(), 66u);
  const hostsim::MethodInfo& visible = module->methods[64];
  const hostsim::MethodInfo& frontName = module->methods[65];
  // The names are checked before the casts: calling a setter through the wrong function type would
  // be undefined behaviour.
  ASSERT_EQ(visible.declaration.name, "MacProcessVisible");
  ASSERT_EQ(frontName.declaration.name, "MacFrontProcessName");
  // The index comes first and the assigned boolean last, as a 32-bit integer, so setVisible(0, 1)
  // stands for MacProcessVisible(0) = true.
  auto setVisible = reinterpret_cast<void (*)(int32_t, int32_t)>(visible.setter);
  auto setFrontName = reinterpret_cast<void (*)(REALstring)>(frontName.setter);
  setVisible(0, 1);
  // An index below zero must be taken as quietly as a valid one.
  setVisible(-1, 0);
  // This StringRef holds the string's one reference, which is what the count of 1 below refers to.
  StringRef finder = host_.makeString("Finder");
  setFrontName(finder.get());
  // Assigning nil must not make the setter touch a string that is not there.
  setFrontName(nullptr);
  EXPECT_EQ(host_.refCount(finder.get()), 1);  // neither kept nor released
  // Index 0 was set to true above and still reads false, so the assignment was not stored.
  EXPECT_FALSE(Call<bool>("MacProcessVisible", 0));
  EXPECT_TRUE(Call<StringRef>("MacFrontProcessName").isNil());
}

}  // namespace
}  // namespace puppetry_test
