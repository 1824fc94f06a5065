// What Veilbox registers, and how it behaves on a host that cannot give it strings, with sizes
// the host's count cannot hold and with large inputs.
#include <climits>
#include <vector>

#include "reference_coding.h"
#include "veilbox_fixture.h"

namespace veilbox_test {
namespace {

using HostTest = VeilboxTest;

TEST_F(HostTest, RegistersFourGlobalFunctionsInOrder) {
  const hostsim::Registry& r = host_.registry();
  EXPECT_EQ(r.pluginVersion, 9);
  EXPECT_TRUE(r.classes.empty());
  EXPECT_TRUE(r.controls.empty());
  EXPECT_TRUE(r.modules.empty());
  const char* const declarations[] = {
      "Decrypt(Data as String,Password as String,Offset as Integer) as String",
      "Encrypt(Data as String,Password as String,Offset as Integer) as String",
      "eCryptEncode(source as String,iStart as Integer,iEnd as Integer) as String",
      "eCryptDecode(source as String,iStart as Integer,iEnd as Integer) as String",
  };
  ASSERT_EQ(r.globalMethods.size(), std::size(declarations));
  for (size_t i = 0; i < std::size(declarations); ++i) {
    const hostsim::MethodInfo& m = r.globalMethods[i];
    EXPECT_EQ(m.declarationText, declarations[i]);
    EXPECT_NE(m.function, 0u) << declarations[i];
    EXPECT_EQ(m.setter, 0u) << declarations[i];
    EXPECT_TRUE(m.hasFlagsWord) << declarations[i];
    EXPECT_EQ(m.flags, 4u) << declarations[i];
  }
}

// Calls of all four functions with arguments that would each need a new string.
void ExpectEveryFunctionAnswersNil(hostsim::Host& host) {
  StringRef data = host.makeString("some data \x01\xFF"), password = host.makeString("pw");
  EXPECT_TRUE(host.callGlobal<StringRef>("Encrypt", data, password, 3).isNil());
  EXPECT_TRUE(host.callGlobal<StringRef>("Decrypt", data, password, 3).isNil());
  EXPECT_TRUE(host.callGlobal<StringRef>("eCryptEncode", data, 32, 200).isNil());
  EXPECT_TRUE(host.callGlobal<StringRef>("eCryptDecode", data, 32, 200).isNil());
}

TEST(VeilboxOnAFailingHost, AnswersNilWhenNoStringCanBeBuilt) {
  hostsim::Settings settings;
  settings.failStringBuilds = true;
  hostsim::Host host(settings);
  ASSERT_TRUE(host.load(hostsim::Host::PluginPath("veilbox")));
  ExpectEveryFunctionAnswersNil(host);
  // No password needs no new string: the data still comes back.
  StringRef data = host.makeString("kept");
  EXPECT_EQ(host.callGlobal<StringRef>("Encrypt", data, StringRef(), 0).get(), data.get());
  data = nullptr;
  ExpectCleanHost(host);
}

// Without either string service nothing can answer a string, so nothing calls one.
TEST(VeilboxOnAFailingHost, AnswersNilWithoutAStringService) {
  for (const char* missing : {"REALBuildString", "REALLockString"}) {
    SCOPED_TRACE(missing);
    hostsim::Settings settings;
    settings.withheld = {missing};
    hostsim::Host host(settings);
    ASSERT_TRUE(host.load(hostsim::Host::PluginPath("veilbox")));
    ASSERT_EQ(host.registry().globalMethods.size(), 4u);
    ExpectEveryFunctionAnswersNil(host);
    StringRef data = host.makeString("data");
    EXPECT_TRUE(host.callGlobal<StringRef>("Encrypt", data, StringRef(), 0).isNil());
    EXPECT_EQ(host.refCount(data.get()), 1);
    EXPECT_EQ(host.serviceCalls("REALBuildString") + host.serviceCalls("REALLockString"), 0);
    data = nullptr;
    ExpectCleanHost(host);
  }
}

// A string record claiming more bytes than a result's count can hold, over a buffer of a few
// bytes: the size must be refused before anything is read or built.
struct OversizedString {
  unsigned char buffer[4] = {0, 'a', 0, 0};
  hostabi::StringRecord record;
  explicit OversizedString(hostabi::Word count)
      : record{1, reinterpret_cast<hostabi::Word>(buffer), 0, count} {}
};

TEST_F(HostTest, SizesBeyondTheHostsCountAnswerNil) {
  // 2 × 2^30 bytes of escapes would not fit a signed 32-bit count.
  OversizedString half(hostabi::Word{1} << 30);
  EXPECT_TRUE(host_.callGlobal<StringRef>("eCryptEncode", &half.record, 32, 200).isNil());
  OversizedString whole(hostabi::Word{1} << 31);
  StringRef password = Str("pw");
  EXPECT_TRUE(host_.callGlobal<StringRef>("Encrypt", &whole.record, password, 0).isNil());
  EXPECT_TRUE(host_.callGlobal<StringRef>("Decrypt", &whole.record, password, 0).isNil());
  EXPECT_TRUE(host_.callGlobal<StringRef>("eCryptDecode", &whole.record, 32, 200).isNil());
  EXPECT_TRUE(host_.buildStringCounts().empty());
}

TEST_F(HostTest, HandlesInputsOf64MiB) {
  constexpr size_t kSize = size_t{64} << 20;
  std::mt19937 random(5);
  // Data repeating every 256 bytes: so does its encryption, from the first block to the last.
  const std::string block = RandomBytes(random, 256);
  std::string data;
  data.reserve(kSize);
  while (data.size() < kSize) data += block;
  StringRef d = Str(data), p = Str(RandomBytes(random, 256));
  {
    StringRef encrypted = Cipher("Encrypt", d, p, -3);
    const std::string bytes = encrypted.bytes();
    ASSERT_EQ(bytes.size(), kSize);
    EXPECT_EQ(bytes.substr(kSize - 256), bytes.substr(0, 256));
    EXPECT_TRUE(Cipher("Decrypt", encrypted, p, -3).bytes() == data);
  }

  // Random bytes: about a third of them escaped.
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  d = Str(data);
  StringRef encoded = Coding("eCryptEncode", d, 32, 200);
  ASSERT_FALSE(encoded.isNil());
  EXPECT_GT(encoded.byteCount(), static_cast<int32_t>(kSize));
  EXPECT_EQ(host_.buildStringCounts().back(), static_cast<int32_t>(2 * kSize));
  EXPECT_TRUE(Coding("eCryptDecode", encoded, 32, 200).bytes() == data);
}

}  // namespace
}  // namespace veilbox_test
