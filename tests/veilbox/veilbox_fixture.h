// A host with the string cipher loaded, and what its tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "host_sim.h"

namespace veilbox_test {

using hostsim::StringRef;

// Bytes written as numbers: Bytes({0x00, 0x1F}).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(static_cast<uint8_t>(v));
  return s;
}

inline std::string RandomBytes(std::mt19937& random, size_t count) {
  std::string s(count, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

// Every test ends with nothing reported and every string reference given back.
inline void ExpectCleanHost(const hostsim::Host& host) {
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "");
}

class VeilboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.load(hostsim::Host::PluginPath("veilbox"))) << host_.problemReport();
  }
  void TearDown() override { ExpectCleanHost(host_); }

  StringRef Str(std::string_view bytes) { return host_.makeString(bytes); }

  // Encrypt or Decrypt.
  StringRef Cipher(const char* name, const StringRef& data, const StringRef& password,
                   int32_t offset) {
    return host_.callGlobal<StringRef>(name, data, password, offset);
  }
  // eCryptEncode or eCryptDecode.
  StringRef Coding(const char* name, const StringRef& source, int32_t iStart, int32_t iEnd) {
    return host_.callGlobal<StringRef>(name, source, iStart, iEnd);
  }

  hostsim::Host host_;
};

}  // namespace veilbox_test
