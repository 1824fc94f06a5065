// The test environment steers the test program and the plug-ins it loads alike.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "probe_host.h"
#include "test_environment.h"
#include "win32_api.h"

namespace {

TEST(Environment, ReadsDebugOutputOfTheTestAndOfPlugins) {
  testenv::Environment environment;
  OutputDebugStringA("from the test");
  auto host = probe::Load();
  {
    hostsim::StringRef text = host->makeString("from the plug-in");
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeOutputDebugString", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeOutputDebugString", nullptr), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(environment.debugOutput(),
            (std::vector<std::string>{"from the test", "from the plug-in", ""}));
  environment.clearDebugOutput();
  EXPECT_TRUE(environment.debugOutput().empty());
  probe::ExpectCleanHost(*host);
}

TEST(Environment, FailsPlannedGlobalAllocCalls) {
  testenv::Environment environment;
  auto host = probe::Load();  // loads before the plan: registration allocates nothing here
  environment.failGlobalAlloc(1, 2);
  const int32_t kFailed = -static_cast<int32_t>(ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), 16);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), kFailed);
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GMEM_ZEROINIT, 16), nullptr);  // the test's own calls count alike
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), 16);
  EXPECT_EQ(environment.globalAllocCalls(), 4);

  environment.failGlobalAllocOfSize(24);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 24), kFailed);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 25), 25);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 24), kFailed);
  probe::ExpectCleanHost(*host);
}

// Planned failures count the plug-in's own calls only, from 1 from the plan, and a failed call
// answers with its last error set; a function found with GetProcAddress passes the same gate.
TEST(Environment, FailsThePluginsOwnCallsAsPlanned) {
  testenv::Environment environment;
  auto host = probe::Load();
  const int32_t kFailed = -static_cast<int32_t>(ERROR_NOT_ENOUGH_MEMORY);
  environment.failCalls("GlobalAlloc", 2);
  HGLOBAL own = GlobalAlloc(GMEM_ZEROINIT, 16);  // the test's: not counted
  EXPECT_NE(own, nullptr);
  GlobalFree(own);
  host->makeString(std::string(1000, 'x'));  // the host's own allocations: nor these
  EXPECT_EQ(environment.calls("GlobalAlloc"), 0);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), 16);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), kFailed);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), 16);
  EXPECT_EQ(environment.calls("GlobalAlloc"), 3);
  EXPECT_EQ(environment.allocations(), 3);  // a GlobalAlloc is an allocation as well
  EXPECT_EQ(environment.failuresGiven(), 1);

  // Every allocation from the 2nd on; GlobalAlloc found by name fails alike.
  {
    hostsim::StringRef kernel32 = host->makeString("KERNEL32");
    hostsim::StringRef globalAlloc = host->makeString("GlobalAlloc");
    environment.failAllocations(2, -1);
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeAllocateThrough", kernel32, globalAlloc, 8), 8);
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeAllocateThrough", kernel32, globalAlloc, 8), 0);
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), kFailed);
  }
  environment.failAllocations(0, 0);
  EXPECT_EQ(host->callGlobal<int32_t>("ProbeGlobalAlloc", 16), 16);
  EXPECT_EQ(environment.failuresGiven(), 3);

  EXPECT_THROW(environment.failCalls("NoSuchFunction", 1), std::invalid_argument);
  probe::ExpectCleanHost(*host);
}

TEST(Environment, StartsClean) {
  {
    testenv::Environment environment;
    environment.failGlobalAllocOfSize(8);
    environment.failGlobalAlloc(0, 100);
    OutputDebugStringA("left behind");
    EXPECT_THROW(testenv::Environment second, std::logic_error);
  }
  testenv::Environment environment;
  EXPECT_TRUE(environment.debugOutput().empty());
  EXPECT_EQ(environment.globalAllocCalls(), 0);
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 8);
  EXPECT_NE(block, nullptr);
  GlobalFree(block);
}

}  // namespace
