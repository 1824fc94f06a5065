// Encrypt and Decrypt: the bytes they write, their round trip, and nil and empty arguments.
#include <climits>
#include <vector>

#include "reference_coding.h"
#include "veilbox_fixture.h"

namespace veilbox_test {
namespace {

using CipherTest = VeilboxTest;

// Worked by hand from the rules, so that the literal reference is checked as well.
TEST_F(CipherTest, WritesTheBytesWorkedByHand) {
  struct Case {
    std::string data, password;
    int32_t offset;
    std::string encrypted;
  };
  // In the first row the bytes also gain their position plus one: 0x41 + 1 = 0x42 at position 0,
  // -0x41 + 2 = 0xC1 at 1, and -0x41 + 4 + 3 = 0xC6 at 3. Position 4 opens a new group and adds
  // again: 0x41 + 5 = 0x46.
  const Case cases[] = {
      // One-byte password: added at group position 0, subtracted at 1, 2 and 3 (3 also adds 3).
      {Bytes({0, 0, 0, 0, 0}), "A", 0, Bytes({0x42, 0xC1, 0xC2, 0xC6, 0x46})},
      // Two passes; position 3 subtracts the first password byte in both.
      {Bytes({0, 0, 0, 0}), "AB", 1, Bytes({0x87, 0x83, 0x86, 0x8D})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    // Checked first, so a failing row shows whether the reference or the function under test
    // departs from the hand-worked bytes.
    EXPECT_EQ(reference::Cipher(true, c.data, c.password, c.offset), c.encrypted);
    StringRef password = Str(c.password);
    EXPECT_EQ(Cipher("Encrypt", Str(c.data), password, c.offset).bytes(), c.encrypted);
    // Starts from the expected bytes, not from Encrypt's result, so an error in one direction
    // cannot hide one in the other.
    EXPECT_EQ(Cipher("Decrypt", Str(c.encrypted), password, c.offset).bytes(), c.data);
  }
}

TEST_F(CipherTest, AgreesWithThePassByPassFormOnRandomInput) {
  // A fixed seed, with plain remainders in place of library distributions, gives the same rounds
  // on every standard library, so a reported round can be repeated.
  std::mt19937 random(61);
  for (int round = 0; round < 150; ++round) {
    const size_t dataLength = random() % 700;
    // Every third password is 256 bytes long; the rest 1 to 40.
    const size_t passwordLength = round % 3 == 0 ? 256 : 1 + random() % 40;
    const std::string data = RandomBytes(random, dataLength);
    const std::string password = RandomBytes(random, passwordLength);
    const int32_t offset = static_cast<int32_t>(random());
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << dataLength << " bytes");

    StringRef d = Str(data), p = Str(password);
    StringRef encrypted = Cipher("Encrypt", d, p, offset);
    ASSERT_EQ(encrypted.bytes(), reference::Cipher(true, data, password, offset));
    // Decrypts the raw data, not the encrypted string: arbitrary bytes must agree with the
    // reference too.
    EXPECT_EQ(Cipher("Decrypt", d, p, offset).bytes(),
              reference::Cipher(false, data, password, offset));
  }
}

TEST_F(CipherTest, DecryptRestoresWhatEncryptWrote) {
  std::mt19937 random(7);
  // Lengths below, at and just past one group of four and 256 bytes; 1023 and 4099 both end in a
  // partial group of three.
  const std::vector<size_t> lengths = {1, 3, 4, 5, 255, 256, 257, 1023, 4099};
  const std::vector<std::string> passwords = {"k", "secret", RandomBytes(random, 256),
                                              RandomBytes(random, 300)};
  const std::vector<int32_t> offsets = {0, 1, -1, -7, 255, 256, INT32_MIN, INT32_MAX};
  for (size_t length : lengths) {
    const std::string data = RandomBytes(random, length);
    StringRef d = Str(data);
    for (const std::string& password : passwords) {
      StringRef p = Str(password);
      for (int32_t offset : offsets) {
        SCOPED_TRACE(::testing::Message() << length << " bytes, password of " << password.size()
                                          << ", offset " << offset);
        // Both directions use the same password and offset, and the length must not change, since
        // the cipher neither pads nor shortens.
        StringRef encrypted = Cipher("Encrypt", d, p, offset);
        ASSERT_EQ(encrypted.byteCount(), static_cast<int32_t>(length));
        EXPECT_EQ(Cipher("Decrypt", encrypted, p, offset).bytes(), data);
        EXPECT_EQ(d.bytes(), data);  // the argument is left alone
      }
    }
  }
}

TEST_F(CipherTest, OffsetsActByTheirLow8Bits) {
  // 7 + 256 * 1000 is 256007, whose low byte is 7 again. INT32_MIN ends in a zero byte, and
  // INT32_MAX ends in 0xFF like -1.
  const std::pair<int32_t, int32_t> same[] = {
      {0, 256}, {-1, 255}, {7, 7 + 256 * 1000}, {INT32_MIN, 0}, {INT32_MAX, -1}};
  std::mt19937 random(3);
  StringRef d = Str(RandomBytes(random, 600)), p = Str("pass word");
  for (auto [a, b] : same) {
    SCOPED_TRACE(::testing::Message() << a << " and " << b);
    EXPECT_EQ(Cipher("Encrypt", d, p, a).bytes(), Cipher("Encrypt", d, p, b).bytes());
    EXPECT_EQ(Cipher("Decrypt", d, p, a).bytes(), Cipher("Decrypt", d, p, b).bytes());
  }
  // Without this, a cipher that ignored its offset would pass the comparisons above.
  EXPECT_NE(Cipher("Encrypt", d, p, 0).bytes(), Cipher("Encrypt", d, p, 1).bytes());
}

TEST_F(CipherTest, NilDataAnswersNil) {
  for (const char* name : {"Encrypt", "Decrypt"}) {
    EXPECT_TRUE(Cipher(name, nullptr, Str("pw"), 1).isNil()) << name;
    // Nil data with no password gives nil as well, the case where this rule meets the one in the
    // next test.
    EXPECT_TRUE(Cipher(name, nullptr, nullptr, 1).isNil()) << name;
  }
}

// The Data string itself comes back, with one more reference for the caller.
TEST_F(CipherTest, NoPasswordAnswersTheDataStringItself) {
  for (const char* name : {"Encrypt", "Decrypt"}) {
    for (const std::string& data : {std::string("plain text"), std::string()}) {
      StringRef d = Str(data);
      for (const StringRef& password : {StringRef(), Str("")}) {
        SCOPED_TRACE(::testing::Message() << name << ", data of " << data.size() << ", password "
                                          << (password.isNil() ? "nil" : "empty"));
        StringRef r = Cipher(name, d, password, 9);
        EXPECT_EQ(r.get(), d.get());
        // One reference is held by `d` and one by `r`. The count is 2 again for the second
        // password only because `r` gives its reference up at the end of each pass.
        EXPECT_EQ(host_.refCount(d.get()), 2);
        EXPECT_EQ(r.bytes(), data);
      }
    }
  }
  // Read after the loops, so it covers all the combinations: none of them had the host build a
  // string.
  EXPECT_EQ(host_.serviceCalls("REALBuildString"), 0);
}

TEST_F(CipherTest, EmptyDataAnswersANewEmptyString) {
  StringRef d = Str("");
  for (const char* name : {"Encrypt", "Decrypt"}) {
    StringRef r = Cipher(name, d, Str("pw"), 1);
    ASSERT_FALSE(r.isNil()) << name;
    // `d` is still alive here, so a new string cannot have been given its address by reuse.
    EXPECT_NE(r.get(), d.get()) << name;
    EXPECT_EQ(r.byteCount(), 0) << name;
  }
}

// Results are raw bytes: whatever the data's encoding, the result carries none of its own.
TEST_F(CipherTest, ResultsCarryNoEncoding) {
  // The data is given an encoding explicitly, so a result that merely took it over would be
  // noticed.
  StringRef d = host_.makeString("text", hostabi::kEncodingWindowsLatin1);
  StringRef p = Str("pw");
  EXPECT_EQ(Cipher("Encrypt", d, p, 0).encoding(), 0u);
  EXPECT_EQ(Cipher("Decrypt", d, p, 0).encoding(), 0u);
}

}  // namespace
}  // namespace veilbox_test
