// What the module registers on hosts of each version: the method records in order with their
// declarations, flags and setters; the two setters only from 2006.0 on; three-word records
// below 5.9; nothing at all on a host that cannot take a module.
#include <sstream>

#include "fixtures.h"
#include "puppetry_fixture.h"

namespace puppetry_test {
namespace {

std::vector<std::string> ExpectedDeclarations() {
  std::vector<std::string> lines;
  std::istringstream in(fixtures::kModuleDeclarations);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

struct Loaded {
  explicit Loaded(hostsim::Settings settings) : host(std::move(settings)) {
    loaded = host.load(hostsim::Host::PluginPath("puppetry"));
  }
  const hostsim::ModuleInfo* module() const { return host.registry().findModule(kModule); }
  hostsim::Host host;
  bool loaded = false;
};

hostsim::Settings Version(double version) {
  hostsim::Settings settings;
  settings.version = version;
  return settings;
}

TEST(Registration, RegistersEveryDeclarationInOrder) {
  const std::vector<std::string> expected = ExpectedDeclarations();
  ASSERT_EQ(expected.size(), 66u);
  for (double version : {2006.0, 2010.0}) {
    SCOPED_TRACE(version);
    Loaded p(Version(version));
    ASSERT_TRUE(p.loaded) << p.host.problemReport();
    const hostsim::Registry& r = p.host.registry();
    EXPECT_EQ(r.pluginVersion, 9);
    EXPECT_TRUE(r.classes.empty());
    EXPECT_TRUE(r.controls.empty());
    EXPECT_TRUE(r.globalMethods.empty());
    ASSERT_EQ(r.modules.size(), 1u);
    const hostsim::ModuleInfo* module = p.module();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->methods.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const hostsim::MethodInfo& m = module->methods[i];
      SCOPED_TRACE("record " + std::to_string(i + 1));
      EXPECT_EQ(m.declarationText, expected[i]);
      EXPECT_NE(m.function, 0u);
      EXPECT_TRUE(m.hasFlagsWord);
      EXPECT_EQ(m.flags, 4u);
      // Only the last two, MacProcessVisible and MacFrontProcessName, can be assigned to.
      EXPECT_EQ(m.setter != 0, i >= 64);
    }
    ExpectCleanHost(p.host);
  }
}

TEST(Registration, LeavesOutTheSettersBelow2006) {
  const std::vector<std::string> expected = ExpectedDeclarations();
  struct Case {
    double version;
    size_t methods;
    bool fourWords;
  };
  const Case cases[] = {
      {2006.0, 66, true}, {2005.99, 64, true}, {2005.5, 64, true},
      {5.9, 64, true},    {5.89, 64, false},   {5.5, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Loaded p(Version(c.version));
    ASSERT_TRUE(p.loaded) << p.host.problemReport();
    const hostsim::ModuleInfo* module = p.module();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->methods.size(), c.methods);
    for (size_t i = 0; i < c.methods; ++i) {
      const hostsim::MethodInfo& m = module->methods[i];
      EXPECT_EQ(m.declarationText, expected[i]);
      EXPECT_EQ(m.hasFlagsWord, c.fourWords) << expected[i];
      EXPECT_EQ(m.setter != 0, i >= 64) << expected[i];
    }
    ExpectCleanHost(p.host);
  }
}

// A host without a version reads as version 0: 64 methods in three-word records. (Such a host
// is an old one; the simulated host reads records by its version setting, so that is old too.)
TEST(Registration, TakesAHostWithoutAVersionForTheOldest) {
  hostsim::Settings settings = Version(5.0);
  settings.withheld = {"REALGetRBVersion"};
  Loaded p(settings);
  ASSERT_TRUE(p.loaded) << p.host.problemReport();
  const hostsim::ModuleInfo* module = p.module();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->methods.size(), 64u);
  EXPECT_FALSE(module->methods.front().hasFlagsWord);
  EXPECT_EQ(module->methods.back().declarationText,
            "WinVirtualKeyCodeToCharCode(VirtualKeyCode as integer) as integer");
  ExpectCleanHost(p.host);
}

TEST(Registration, RegistersNothingWithoutTheModuleService) {
  hostsim::Settings settings;
  settings.withheld = {"PluginRegisterModule"};
  Loaded p(settings);
  ASSERT_TRUE(p.loaded) << p.host.problemReport();
  EXPECT_TRUE(p.host.registry().modules.empty());
  EXPECT_GE(p.host.resolverAsks("PluginRegisterModule"), 1);
  ExpectCleanHost(p.host);
}

// Methods of the oldest hosts still work through their three-word records.
TEST(Registration, MethodsWorkOnTheOldestHost) {
  testenv::Environment environment;
  Loaded p(Version(5.5));
  ASSERT_TRUE(p.loaded);
  environment.setScreenSize(1920, 1080);
  Module module(p.host);
  EXPECT_TRUE(module.call<bool>("WinMoveMouse", 960, 540));
  EXPECT_EQ(environment.sentInput(), std::vector<InputRecord>{Mouse(32769, 32769, 0x8001)});
  EXPECT_EQ(module.call<int32_t>("WinVirtualKeyCodeToScanCode", 0x41), 0x1E);
  ExpectCleanHost(p.host);
}

}  // namespace
}  // namespace puppetry_test
