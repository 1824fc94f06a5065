/*
 * Repeats a scenario with the planned failure moved one event further each time. A scenario with
 * three allocations meets its failure in runs 1 to 3, and run 4 goes through without one, so the
 * answer is 3. Each pass builds its own host and FailureRun; the scenario arms the run, and after
 * it is disarmed the loop reads met() and checks the host. Allocation and call failures are
 * planned and counted in the environment, service failures in the host.
 */
#include "failure_runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

namespace testenv {
namespace {

// Enough for any scenario here; a scenario that meets its failure this often never completes.
constexpr int kMostRuns = 20000;

}  // namespace

// The chosen event is part of count, so a count of 3 reads "and 2 after it".
std::string FailureTarget::describe() const {
  std::string what = kind == Kind::Allocation ? std::string("allocation") : name;
  if (count < 0) return what + ", and every one after it";
  if (count > 1) return what + ", and " + std::to_string(count - 1) + " after it";
  return what;
}

bool FailureRun::load(std::string_view plugin) {
  const bool loaded = host_.load(hostsim::Host::PluginPath(plugin));
  EXPECT_TRUE(loaded) << host_.problemReport();
  return loaded;
}

int FailureRun::events() const {
  return target_.kind == FailureTarget::Kind::Service ? host_.serviceFailuresGiven()
                                                      : environment_.failuresGiven();
}

void FailureRun::arm() {
  if (armed_) return;
  armed_ = true;
  // The environment's counter runs on from one run to the next, so its value here is the base that
  // later readings are measured from.
  given_ = events();
  switch (target_.kind) {
    case FailureTarget::Kind::Allocation:
      environment_.failAllocations(nth_, target_.count);
      break;
    case FailureTarget::Kind::Call:
      environment_.failCalls(target_.name, nth_, target_.count);
      break;
    case FailureTarget::Kind::Service:
      host_.failService(target_.name, nth_, target_.count);
      break;
  }
}

// A plan of 0, 0 covers no call. The failures are kept in failures_, so met() gives the same
// answer afterwards.
void FailureRun::disarm() {
  if (!armed_) return;
  armed_ = false;
  switch (target_.kind) {
    case FailureTarget::Kind::Allocation:
      environment_.failAllocations(0, 0);
      break;
    case FailureTarget::Kind::Call:
      environment_.failCalls(target_.name, 0, 0);
      break;
    case FailureTarget::Kind::Service:
      host_.failService(target_.name, 0, 0);
      break;
  }
  failures_ = events() - given_;
}

// A run that was never armed still has failures_ at -1 and counts as not met, which ends the loop.
bool FailureRun::met() const {
  return (armed_ ? events() - given_ : failures_) > 0;
}

int RunWithEachFailure(Environment& environment, const FailureScenario& scenario,
                       const FailureTarget& target) {
  int points = 0;
  for (int nth = 1; nth <= kMostRuns; ++nth) {
    SCOPED_TRACE(scenario.name + ", failing " + target.describe() + " #" + std::to_string(nth));
    const bool failedBefore = ::testing::Test::HasFailure();
    bool met = false;
    {
      hostsim::Host host(scenario.settings);
      FailureRun run(environment, host, target, nth);
      try {
        scenario.run(run);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "an exception came out of the scenario: " << e.what();
      } catch (...) {
        ADD_FAILURE() << "an exception came out of the scenario";
      }
      // Covers a scenario that threw or returned while still armed, so the checks below run
      // without planned failures; after the scenario's own disarm() it does nothing.
      run.disarm();
      met = run.met();
      std::string unexplained;
      for (const std::string& problem : host.problems())
        if (!scenario.explained || !scenario.explained(problem)) unexplained += problem + "\n";
      EXPECT_EQ(unexplained, "");
      EXPECT_EQ(host.ledgerReport(scenario.kept ? scenario.kept(host) : std::vector<const void*>{}),
                "");
    }
    if (!met) {
      std::printf("[ failures ] %s, failing %s: %d failure points\n", scenario.name.c_str(),
                  target.describe().c_str(), points);
      return points;
    }
    ++points;
    // One run that shows a fault is enough to read; the runs after it would repeat it.
    if (!failedBefore && ::testing::Test::HasFailure()) return points;
  }
  ADD_FAILURE() << scenario.name << " still meets its failure after " << kMostRuns << " runs";
  return points;
}

}  // namespace testenv
