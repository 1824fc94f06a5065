// Host services: resolved on first use and kept; while missing, asked again on every use, the
// call skipped and its result 0, false, nil or 0.0.
#include "probe_host.h"

namespace {

using hostsim::StringRef;

TEST(LookupRule, AMissingServiceIsAskedForAgainAndYieldsZero) {
  hostsim::Settings settings;
  settings.withheld = {"REALinRuntime", "REALGetFontEncoding", "REALBuildString",
                       "REALSetStringEncoding"};
  auto host = probe::Load(settings);
  {
    const int asksBefore = host->resolverAsks("REALinRuntime");
    for (int use = 1; use <= 3; ++use) {
      EXPECT_FALSE(host->callGlobal<bool>("ProbeInRuntime"));
      EXPECT_EQ(host->resolverAsks("REALinRuntime"), asksBefore + use);
    }
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeFontEncoding"), 0);
    StringRef data = host->makeString("abc");
    EXPECT_TRUE(host->callGlobal<StringRef>("ProbeStringFromBytes", data, 3,
                                            static_cast<int32_t>(probe::kEncodingWindowsLatin1))
                    .isNil());
    for (const char* service : {"REALinRuntime", "REALGetFontEncoding", "REALBuildString"})
      EXPECT_EQ(host->serviceCalls(service), 0) << service;

    // The host gains REALBuildString: the next use finds it, and a missing void service is
    // only skipped (the string keeps the host's tag).
    host->settings().withheld.erase("REALBuildString");
    StringRef built = host->callGlobal<StringRef>(
        "ProbeStringFromBytes", data, 3, static_cast<int32_t>(probe::kEncodingWindowsLatin1));
    ASSERT_FALSE(built.isNil());
    EXPECT_EQ(built.bytes(), "abc");
    EXPECT_NE(built.encoding(), probe::kEncodingWindowsLatin1);
  }
  probe::ExpectCleanHost(*host);
}

TEST(LookupRule, AServiceFoundIsKept) {
  auto host = probe::Load();
  EXPECT_TRUE(host->callGlobal<bool>("ProbeInRuntime"));
  const int asks = host->resolverAsks("REALinRuntime");
  EXPECT_EQ(asks, 1);
  host->settings().compiledApplication = false;
  EXPECT_FALSE(host->callGlobal<bool>("ProbeInRuntime"));
  EXPECT_EQ(host->resolverAsks("REALinRuntime"), asks);
  EXPECT_EQ(host->serviceCalls("REALinRuntime"), 2);
  probe::ExpectCleanHost(*host);
}

TEST(CachedHostVersion, AskedOnceAndKept) {
  auto host = probe::Load(probe::HostOfVersion(2007.5));  // RegisterClassCompat asks at load
  for (int use = 0; use < 3; ++use) EXPECT_EQ(host->callGlobal<double>("ProbeHostVersion"), 2007.5);
  EXPECT_EQ(host->serviceCalls("REALGetRBVersion"), 1);
  probe::ExpectCleanHost(*host);
}

TEST(CachedHostVersion, ZeroForGoodWithoutTheService) {
  auto host = probe::Load(probe::HostOfVersion(-1));
  EXPECT_EQ(host->callGlobal<double>("ProbeHostVersion"), 0.0);
  // Unlike a service, the version is not asked for again once the host offers it.
  host->settings().withheld.clear();
  host->settings().version = 2010.0;
  EXPECT_EQ(host->callGlobal<double>("ProbeHostVersion"), 0.0);
  EXPECT_EQ(host->serviceCalls("REALGetRBVersion"), 0);
  probe::ExpectCleanHost(*host);
}

}  // namespace
