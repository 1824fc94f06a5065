// Entry, the method-record copy for old hosts, and class methods on hosts that cannot take them.
#include <cmath>
#include <cstring>

#include "probe_host.h"
#include "test_environment.h"

namespace {

using hostsim::ClassInfo;
using hostsim::MethodInfo;

// The whole declaration text must match, parameter names and spaces included, so the name alone
// finds nothing. The result points into the host's registry and must not outlive the host.
const MethodInfo* FindGlobal(const hostsim::Host& host, const std::string& declaration) {
  for (const MethodInfo& m : host.registry().globalMethods)
    if (m.declarationText == declaration) return &m;
  return nullptr;
}

// rfind with position 0 tests for a prefix: for "ProbeThing" it counts "ProbeThing_Twice(...)" but
// not "ProbeHostVersion()".
int GlobalsNamedAfter(const hostsim::Host& host, const std::string& className) {
  int count = 0;
  for (const MethodInfo& m : host.registry().globalMethods)
    count += m.declarationText.rfind(className + "_", 0) == 0 ? 1 : 0;
  return count;
}

// The two flags are separate because the thresholds are: a host from 5.9 up to 2006.04 reads
// four-word methods but still needs class methods as globals.
struct VersionCase {
  const char* label;
  double version;  // negative: the host lacks REALGetRBVersion
  bool threeWordMethods;
  bool classMethodsAsGlobals;
};

// nextafter gives the largest double below a threshold, so a comparison that puts the threshold
// itself on the wrong side fails here.
const VersionCase kVersionCases[] = {
    {"no REALGetRBVersion", -1, true, true},
    {"just below 5.9", std::nextafter(5.9, 0.0), true, true},
    {"5.9", 5.9, false, true},
    {"2006.0", 2006.0, false, true},
    {"just below 2006.04", std::nextafter(2006.04, 0.0), false, true},
    {"2006.04", 2006.04, false, false},
    {"2010.0", 2010.0, false, false},
};

TEST(Registration, FollowsTheHostVersionAtEachThreshold) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.label);
    auto host = probe::Load(probe::HostOfVersion(c.version));
    EXPECT_EQ(host->registry().pluginVersion, 9);

    // Method tables: both classes take their methods in the form the host reads, and the
    // functions are the right ones.
    const ClassInfo* thing = host->registry().findClass("ProbeThing");
    const ClassInfo* plain = host->registry().findClass("ProbePlain");
    ASSERT_NE(thing, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(thing->methods.size(), 2u);
    for (const MethodInfo& m : thing->methods) EXPECT_EQ(m.hasFlagsWord, !c.threeWordMethods);
    // The second entry is the telling one: the first starts at the same address in both layouts,
    // while a wrong stride would take this text from the wrong word.
    EXPECT_EQ(thing->methods[1].declarationText, "Sum(a as Integer, b as Integer) as Integer");
    {
      // Both objects must be gone before ExpectCleanHost, or their references would still stand in
      // the ledger.
      hostsim::ObjectRef object = host->newInstance("ProbeThing");
      EXPECT_EQ(host->callMethod<int32_t>(object.get(), "Sum", 2, 3), 5);
      hostsim::ObjectRef other = host->newInstance("ProbePlain");
      EXPECT_EQ(host->callMethod<int32_t>(other.get(), "Answer"), 7);
    }

    // Class methods: kept by new hosts, global methods "ProbeThing_..." on older ones.
    if (c.classMethodsAsGlobals) {
      EXPECT_TRUE(thing->classMethods.empty());
      // Words 23 and 24 are the class-method table and its count; the simulated host reports a
      // problem if an old host is given them.
      EXPECT_EQ(thing->record[23], 0u);
      EXPECT_EQ(thing->record[24], 0u);
      const MethodInfo* twice = FindGlobal(*host, "ProbeThing_Twice(value as Integer) as Integer");
      ASSERT_NE(twice, nullptr);
      // The plug-in gives Twice a setter. The global copy drops it, while a new host keeps it in
      // the class method below.
      EXPECT_EQ(twice->setter, 0u);
      EXPECT_NE(FindGlobal(*host, "ProbeThing_Negate(value as Integer) as Integer"), nullptr);
      EXPECT_EQ(host->callGlobal<int32_t>("ProbeThing_Twice", 21), 42);
      EXPECT_EQ(host->callGlobal<int32_t>("ProbeThing_Negate", 5), -5);
    } else {
      ASSERT_EQ(thing->classMethods.size(), 2u);
      EXPECT_EQ(thing->classMethods[0].declarationText, "Twice(value as Integer) as Integer");
      EXPECT_NE(thing->classMethods[0].setter, 0u);
      EXPECT_EQ(thing->classMethods[1].declarationText, "Negate(value as Integer) as Integer");
      EXPECT_EQ(GlobalsNamedAfter(*host, "ProbeThing"), 0);
    }
    EXPECT_TRUE(plain->classMethods.empty());
    EXPECT_EQ(GlobalsNamedAfter(*host, "ProbePlain"), 0);
    probe::ExpectCleanHost(*host);
  }
}

// Each declaration block is the class name, "_", the declaration, a zero and spare bytes.
size_t BlockFor(const char* declaration) {
  // The 4 is "_", the zero and two spare bytes. Twice needs 10 + 34 + 4 = 48 bytes and Negate 49,
  // so refusing one size hits just one method.
  return std::strlen("ProbeThing") + std::strlen(declaration) + 4;
}

TEST(Registration, AClassMethodWithoutItsBlockIsLeftOutAndTheRestGoOn) {
  // This must exist before Load, because registration, with its allocations, runs during the load.
  testenv::Environment environment;
  environment.failGlobalAllocOfSize(BlockFor("Twice(value as Integer) as Integer"));
  auto host = probe::Load(probe::HostOfVersion(2006.0));
  EXPECT_EQ(FindGlobal(*host, "ProbeThing_Twice(value as Integer) as Integer"), nullptr);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeThing_Negate", 5), -5);
  EXPECT_EQ(GlobalsNamedAfter(*host, "ProbeThing"), 1);
  // One request was refused for Twice and one served for Negate.
  EXPECT_EQ(environment.globalAllocCalls(), 2);
  ASSERT_NE(host->registry().findClass("ProbeThing"), nullptr);
  EXPECT_NE(FindGlobal(*host, "ProbeHostVersion() as Double"), nullptr);  // registration went on
  probe::ExpectCleanHost(*host);
}

}  // namespace
