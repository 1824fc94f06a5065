// A host with the remote-control module loaded, in a test environment, and what its tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_sim.h"
#include "test_environment.h"
#include "win32_api.h"

namespace testenv {

inline void PrintTo(const InputRecord& r, std::ostream* os) {
  *os << (r.inserted ? "" : "refused ");
  if (r.type == 1) {
    *os << "key{wVk 0x" << std::hex << r.wVk << ", wScan 0x" << r.wScan << ", flags 0x"
        << r.dwFlags;
  } else {
    *os << "mouse{type " << std::dec << r.type << ", dx " << r.dx << ", dy " << r.dy << ", data "
        << r.mouseData << ", flags 0x" << std::hex << r.dwFlags;
  }
  *os << std::dec << ", time " << r.time << ", extra " << r.dwExtraInfo << "}";
}

}  // namespace testenv

namespace puppetry_test {

using hostsim::StringRef;
using testenv::InputRecord;

inline constexpr std::string_view kModule = "RemoteControlZVK";

// A keyboard or mouse record as SendInput should receive it.
inline InputRecord Key(uint16_t virtualKey, uint16_t scanCode, uint32_t flags,
                       bool inserted = true) {
  InputRecord r;
  r.type = 1;
  r.wVk = virtualKey;
  r.wScan = scanCode;
  r.dwFlags = flags;
  r.inserted = inserted;
  return r;
}

inline InputRecord Mouse(int32_t dx, int32_t dy, uint32_t flags, bool inserted = true) {
  InputRecord r;
  r.type = 0;
  r.dx = dx;
  r.dy = dy;
  r.dwFlags = flags;
  r.inserted = inserted;
  return r;
}

// Every test ends with nothing reported and every reference given back.
inline void ExpectCleanHost(const hostsim::Host& host) {
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "");
}

// The module's methods, called as a host program calls them.
class Module {
 public:
  explicit Module(hostsim::Host& host) : host_(host) {}
  template <class R, class... A>
  R call(std::string_view method, A&&... args) {
    return host_.callModule<R>(kModule, method, std::forward<A>(args)...);
  }
  hostsim::Host& host() { return host_; }

 private:
  hostsim::Host& host_;
};

class PuppetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.load(hostsim::Host::PluginPath("puppetry"))) << host_.problemReport();
  }
  void TearDown() override { ExpectCleanHost(host_); }

  template <class R, class... A>
  R Call(std::string_view method, A&&... args) {
    return module_.call<R>(method, std::forward<A>(args)...);
  }

  testenv::Environment environment_;  // made first, so that it outlives the host
  hostsim::Host host_;
  Module module_{host_};
};

// Whether the system's keyboard tables and screen are an X display's (Wine run with DISPLAY set)
// rather than those of Wine without a display, which the stand-in reproduces. The two keyboards
// were measured both ways (shared/win32-facts.md, sections 8 and 14).
inline bool SystemHasDisplay() {
#if defined(_WIN32)
  char value[2];
  return GetEnvironmentVariableA("DISPLAY", value, sizeof value) != 0;
#else
  return false;
#endif
}

// The text of a host string, or "(nil)".
inline std::string TextOf(const StringRef& s) {
  return s.isNil() ? "(nil)" : s.bytes();
}

}  // namespace puppetry_test
