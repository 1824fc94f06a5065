// Failure runs, in the manner of SQLite's out-of-memory tests: a scenario runs again and again
// with the 1st, 2nd, 3rd ... event of one failure point failing, until a run completes without
// meeting the failure. Every run has a fresh host and ends checked: no exception came out of
// the plug-in, the host recorded no problem but those the scenario says the failure explains,
// and its ledger is balanced. The scenario checks the
// rest itself, after disarm(): that its objects are still usable and give the answers a failure
// there allows. Natively the sanitizers watch every run as well.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host_sim.h"
#include "test_environment.h"

namespace testenv {

// What the runs make fail.
struct FailureTarget {
  enum class Kind { Allocation, Call, Service };
  Kind kind = Kind::Allocation;
  std::string name;  // the Win32 function or the host service
  // How many events fail from the chosen one on; negative: every one after it as well.
  int count = 1;

  // Every allocation the plug-ins make (Environment::failAllocations).
  static FailureTarget Allocations(int count = 1) { return {Kind::Allocation, "", count}; }
  // A Win32 function of failable_calls.h, as the plug-ins call it (Environment::failCalls).
  static FailureTarget Call(std::string function, int count = 1) {
    return {Kind::Call, std::move(function), count};
  }
  // A host service or global method (hostsim::Host::failService).
  static FailureTarget Service(std::string service, int count = 1) {
    return {Kind::Service, std::move(service), count};
  }
  std::string describe() const;
};

// One run of a scenario.
class FailureRun {
 public:
  FailureRun(Environment& environment, hostsim::Host& host, const FailureTarget& target, int nth)
      : environment_(environment), host_(host), target_(target), nth_(nth) {}

  hostsim::Host& host() { return host_; }
  Environment& environment() { return environment_; }
  int nth() const { return nth_; }

  // Loads a plug-in into the run's host ("folderscope"); false, with a test failure, if it
  // cannot be loaded.
  bool load(std::string_view plugin);
  // The part under test begins: from here the nth event of the target fails.
  void arm();
  // The part under test ends: nothing fails any more.
  void disarm();
  // Whether the planned failure has happened.
  bool met() const;

 private:
  int events() const;

  Environment& environment_;
  hostsim::Host& host_;
  const FailureTarget& target_;
  int nth_;
  bool armed_ = false;
  int given_ = 0;      // failures given before the run was armed
  int failures_ = -1;  // failures given while armed, once disarmed
};

struct FailureScenario {
  FailureScenario(std::string scenarioName, std::function<void(FailureRun&)> scenario)
      : name(std::move(scenarioName)), run(std::move(scenario)) {}

  std::string name;
  // The scenario. What it makes goes before it returns; what stays (a plug-in's shared picture)
  // it names in `kept`.
  std::function<void(FailureRun&)> run;
  std::function<std::vector<const void*>(hostsim::Host&)> kept;
  // A host problem that the failure explains (none unless set).
  std::function<bool(const std::string& problem)> explained;
  hostsim::Settings settings;  // of each run's host
};

// Runs the scenario with the 1st, 2nd, 3rd ... event of the target failing, until a run does not
// meet its failure, and answers the number of runs that met it: the scenario's failure points
// for that target. Each failure is reported with the scenario, the target and the run.
int RunWithEachFailure(Environment& environment, const FailureScenario& scenario,
                       const FailureTarget& target);

}  // namespace testenv
