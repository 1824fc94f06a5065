// Each of the four functions with each allocation and each string service failing in turn: the
// answer is nil or the right bytes, never a half-made string, and nothing leaks.
#include <random>

#include "failure_runs.h"
#include "veilbox_fixture.h"

namespace veilbox_test {
namespace {

using testenv::FailureRun;
using testenv::FailureScenario;
using testenv::FailureTarget;

struct Case {
  const char* function;
  int32_t a, b;  // the Integer arguments
  bool cipher;   // (Data, Password, Offset) rather than (source, iStart, iEnd)
};

TEST(VeilboxFailures, EachFunction) {
  testenv::Environment environment;
  std::mt19937 random(17);
  // Longer than 255 bytes, so that byte 0 of a buffer and the byte count differ.
  const std::string data = RandomBytes(random, 300);
  const Case cases[] = {{"Encrypt", 7, 0, true},
                        {"Decrypt", -1, 0, true},
                        {"eCryptEncode", 32, 200, false},
                        {"eCryptDecode", 32, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    std::string expected;
    const auto call = [&](hostsim::Host& host, const StringRef& text) {
      return c.cipher ? host.callGlobal<StringRef>(c.function, text, host.makeString("key"), c.a)
                      : host.callGlobal<StringRef>(c.function, text, c.a, c.b);
    };
    FailureScenario scenario{c.function, [&](FailureRun& run) {
                               hostsim::Host& host = run.host();
                               if (!run.load("veilbox")) return;
                               StringRef text = host.makeString(data);
                               if (expected.empty()) expected = call(host, text).bytes();
                               run.arm();
                               StringRef answer = call(host, text);
                               run.disarm();
                               if (!answer.isNil()) {
                                 EXPECT_EQ(answer.bytes(), expected);
                               }
                               EXPECT_EQ(call(host, text).bytes(), expected);
                             }};
    for (const FailureTarget& target :
         {FailureTarget::Allocations(), FailureTarget::Service("REALBuildString")}) {
      const int points = testenv::RunWithEachFailure(environment, scenario, target);
      // The answer is the one string each function builds.
      if (target.kind == FailureTarget::Kind::Service) {
        EXPECT_EQ(points, 1);
      }
    }
  }
}

}  // namespace
}  // namespace veilbox_test
