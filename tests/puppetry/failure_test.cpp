// The queries that build strings with each allocation, Win32 call and string service they use
// failing in turn, and the input methods with SendInput failing: nil or the right text, false
// exactly when an event was refused, no key-up after a refused key-down, nothing leaked.
#include "failure_runs.h"
#include "puppetry_fixture.h"

namespace puppetry_test {
namespace {

using testenv::FailureRun;
using testenv::FailureScenario;
using testenv::FailureTarget;

TEST(PuppetryFailures, QueriesThatBuildStrings) {
  testenv::Environment environment;
  // A title longer than the builders' own room for a copy, and a short one.
  std::u16string longTitle;
  std::string longText;
  for (int i = 0; i < 1500; ++i) {
    longTitle += static_cast<char16_t>(u'a' + i % 26);
    longText += static_cast<char>('a' + i % 26);
  }
  const struct {
    const char* method;
    std::u16string title;
    std::string expected;
  } cases[] = {{"WinFrontWindowTitle", u"caf\u00E9", "caf\xC3\xA9"},
               {"WinFrontWindowTitle", longTitle, longText},
               {"WinKeyboardName", u"", "00000407"}};
  int allocationPoints = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.expected.size()));
    FailureScenario scenario{
        std::string(c.method) + " of " + std::to_string(c.expected.size()) + " bytes",
        [&](FailureRun& run) {
          if (!run.load("puppetry")) return;
          run.environment().setForegroundWindow(c.title, 1);
          run.environment().setKeyboardLayoutName(u"00000407");
          Module module(run.host());
          run.arm();
          StringRef answer = module.call<StringRef>(c.method);
          run.disarm();
          EXPECT_EQ(TextOf(answer), run.met() ? "(nil)" : c.expected);
          EXPECT_EQ(TextOf(module.call<StringRef>(c.method)), c.expected);
        }};
    for (const FailureTarget& target :
         {FailureTarget::Allocations(), FailureTarget::Allocations(-1),
          FailureTarget::Call("GetWindowTextW"), FailureTarget::Call("GetKeyboardLayoutNameW"),
          FailureTarget::Service("REALBuildString"), FailureTarget::Service("REALConvertString")}) {
      const int points = testenv::RunWithEachFailure(environment, scenario, target);
      if (target.kind == FailureTarget::Kind::Allocation) allocationPoints += points;
      if (target.kind == FailureTarget::Kind::Service) {
        EXPECT_EQ(points, 1);
      }
    }
  }
  // Only the long title's copy is an allocation of the plug-in's own (met once in each mode).
  EXPECT_EQ(allocationPoints, 2);
}

TEST(PuppetryFailures, InputRefused) {
  testenv::Environment environment;
  const struct {
    const char* method;
    int events;  // SendInput calls when none is refused
  } cases[] = {{"WinPressKey", 2}, {"PressShiftKey", 1}, {"MoveMouse", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FailureScenario scenario{c.method, [&](FailureRun& run) {
                               if (!run.load("puppetry")) return;
                               Module module(run.host());
                               const auto call = [&] {
                                 if (c.events == 2) return module.call<bool>(c.method, 0x41, 0x1E);
                                 if (std::string(c.method) == "MoveMouse")
                                   return module.call<bool>(c.method, 10, 20);
                                 return module.call<bool>(c.method, true);
                               };
                               run.environment().clearSentInput();
                               run.arm();
                               const bool answer = call();
                               run.disarm();
                               EXPECT_EQ(answer, !run.met());
                               // A refused key-down is not followed by its key-up.
                               const size_t through = run.environment().sentInput().size();
                               EXPECT_EQ(through,
                                         static_cast<size_t>(run.met() ? run.nth() - 1 : c.events));
                               EXPECT_TRUE(call());
                             }};
    EXPECT_EQ(testenv::RunWithEachFailure(environment, scenario, FailureTarget::Call("SendInput")),
              c.events);
  }
}

}  // namespace
}  // namespace puppetry_test
