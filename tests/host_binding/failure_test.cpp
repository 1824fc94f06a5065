// Every plug-in's entry point and registration with each allocation failing in turn, on a
// current host, on one that takes class methods only as global methods and on one that takes
// three-word method records: what is registered is whole, as a host that loaded the plug-in
// without failures has it, or left out; never a record the host would misread.
#include <map>
#include <set>

#include "failure_runs.h"
#include "probe_host.h"

namespace {

using testenv::FailureRun;
using testenv::FailureScenario;
using testenv::FailureTarget;

// What a host was given: each class, control or module with its methods, and the global methods.
std::map<std::string, std::vector<std::string>> Registered(const hostsim::Host& host) {
  std::map<std::string, std::vector<std::string>> out;
  const auto add = [&](const std::string& key, const std::vector<hostsim::MethodInfo>& methods) {
    std::vector<std::string>& list = out[key];
    for (const hostsim::MethodInfo& m : methods) list.push_back(m.declarationText);
  };
  const hostsim::Registry& r = host.registry();
  for (const hostsim::ClassInfo& c : r.classes) add("class " + c.name, c.methods);
  for (const hostsim::ClassInfo& c : r.controls) add("control " + c.name, c.methods);
  for (const hostsim::ModuleInfo& m : r.modules) add("module " + m.name, m.methods);
  for (const hostsim::MethodInfo& m : r.globalMethods) out["global " + m.declarationText] = {};
  return out;
}

TEST(EntryPointFailures, RegistrationIsWholeOrLeftOut) {
  testenv::Environment environment;
  for (const char* plugin : {"veilbox", "folderscope", "puppetry", "probe_binding"}) {
    for (const double version : {2010.0, 2006.0, 5.0}) {
      SCOPED_TRACE(std::string(plugin) + " on a host of version " + std::to_string(version));
      std::map<std::string, std::vector<std::string>> whole;
      {
        hostsim::Host host(probe::HostOfVersion(version));
        ASSERT_TRUE(host.load(hostsim::Host::PluginPath(plugin)));
        whole = Registered(host);
      }
      const std::string name = std::string("REALPluginMain of ") + plugin + " on version " +
                               std::to_string(version).substr(0, 6);
      FailureScenario scenario{name, [&](FailureRun& run) {
                                 run.arm();
                                 const bool loaded = run.load(plugin);
                                 run.disarm();
                                 if (!loaded) return;
                                 for (const auto& [what, methods] : Registered(run.host())) {
                                   ASSERT_TRUE(whole.count(what)) << what;
                                   EXPECT_EQ(methods, whole.at(what)) << what;
                                 }
                               }};
      scenario.settings = probe::HostOfVersion(version);
      for (const FailureTarget& target :
           {FailureTarget::Allocations(), FailureTarget::Call("GlobalAlloc")})
        testenv::RunWithEachFailure(environment, scenario, target);
    }
  }
}

}  // namespace
