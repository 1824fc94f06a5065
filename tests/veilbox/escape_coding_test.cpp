// eCryptEncode and eCryptDecode: the bytes they write, the range they accept, their round trip,
// and what they do with malformed sources.
#include <climits>
#include <vector>

#include "reference_coding.h"
#include "veilbox_fixture.h"

namespace veilbox_test {
namespace {

using EscapeCodingTest = VeilboxTest;

TEST_F(EscapeCodingTest, EncodesTheWorkedExample) {
  const std::string source = Bytes({0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0xFF});
  const std::string encoded =
      Bytes({0x20, 0x20, 0x20, 0x3F, 0x20, 0x40, 0x41, 0x7E, 0x7F, 0x20, 0x77});
  StringRef e = Coding("eCryptEncode", Str(source), 32, 200);
  EXPECT_EQ(e.bytes(), encoded);
  EXPECT_EQ(e.byteCount(), 11);
  EXPECT_EQ(Coding("eCryptDecode", e, 32, 200).bytes(), source);
}

TEST_F(EscapeCodingTest, NeedsARangeOfAtLeast131Values) {
  struct Case {
    int32_t iStart, iEnd;
    bool accepted;
  };
  const Case cases[] = {
      {0, 130, true},
      {0, 129, false},
      {125, 255, true},
      {126, 255, false},
      {200, 32, false},
      {INT32_MIN, INT32_MAX, true},  // the width is counted without wrapping around
      {INT32_MAX, INT32_MIN, false},
      {-1, INT32_MAX, true},
  };
  StringRef source = Str("some text \x01\xFF");
  for (const Case& c : cases) {
    for (const char* name : {"eCryptEncode", "eCryptDecode"}) {
      SCOPED_TRACE(::testing::Message() << name << " " << c.iStart << ".." << c.iEnd);
      EXPECT_EQ(Coding(name, source, c.iStart, c.iEnd).isNil(), !c.accepted);
    }
  }
}

TEST_F(EscapeCodingTest, NilAndEmptySources) {
  for (const char* name : {"eCryptEncode", "eCryptDecode"}) {
    EXPECT_TRUE(Coding(name, nullptr, 32, 200).isNil()) << name;
    StringRef empty = Coding(name, Str(""), 32, 200);
    ASSERT_FALSE(empty.isNil()) << name;
    EXPECT_EQ(empty.byteCount(), 0) << name;
  }
}

// Random bytes with many of the values that matter for the range: the escape byte (so runs of
// escapes occur), the range's ends and their neighbours, 0 and 255.
std::string BytesNearRange(std::mt19937& random, size_t count, int32_t iStart, int32_t iEnd) {
  const int64_t start = iStart, end = iEnd;
  const int64_t near[] = {start,   start,     start + 1,     start - 1, end,
                          end + 1, 2 * start, 2 * start + 1, 0,         255};
  std::string s(count, '\0');
  for (char& c : s) {
    const uint32_t pick = random() % 24;
    c = static_cast<char>(pick < std::size(near) ? near[pick] : static_cast<int64_t>(random()));
  }
  return s;
}

TEST_F(EscapeCodingTest, AgreesWithTheByteByByteFormOnRandomInput) {
  struct Range {
    int32_t iStart, iEnd;
  };
  const Range ranges[] = {{32, 200},
                          {0, 130},
                          {0, 255},
                          {125, 255},
                          {60, 250},
                          {-5, 300},
                          {-1, 256},
                          {300, 600},
                          {-300, -100},
                          {250, 1000},
                          {-200, 0},
                          {INT32_MIN, INT32_MAX},
                          {INT32_MAX - 200, INT32_MAX}};
  std::mt19937 random(2024);
  for (const Range& r : ranges) {
    for (int round = 0; round < 12; ++round) {
      const size_t length = round == 0 ? 0 : random() % 600;
      const std::string source = BytesNearRange(random, length, r.iStart, r.iEnd);
      SCOPED_TRACE(::testing::Message() << r.iStart << ".." << r.iEnd << ", round " << round);

      StringRef encoded = Coding("eCryptEncode", Str(source), r.iStart, r.iEnd);
      ASSERT_EQ(encoded.bytes(), reference::Encode(source, r.iStart, r.iEnd).value());
      // Arbitrary bytes, not only what the encoder writes, go through the decoder.
      EXPECT_EQ(Coding("eCryptDecode", Str(source), r.iStart, r.iEnd).bytes(),
                reference::Decode(source, r.iStart, r.iEnd).value());

      if (0 <= r.iStart && r.iEnd <= 255) {
        for (char c : encoded.bytes()) {
          ASSERT_GE(static_cast<uint8_t>(c), r.iStart);
          ASSERT_LE(static_cast<uint8_t>(c), r.iEnd);
        }
        EXPECT_EQ(Coding("eCryptDecode", encoded, r.iStart, r.iEnd).bytes(), source);
      }
    }
  }
}

TEST_F(EscapeCodingTest, EscapesTheEscapeByteItself) {
  EXPECT_EQ(Coding("eCryptEncode", Str(" "), 32, 200).bytes(), Bytes({32, 64}));
}

TEST_F(EscapeCodingTest, ARangeBeyondEveryByteCopiesTheSource) {
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  StringRef source = Str(every);
  EXPECT_EQ(Coding("eCryptEncode", source, -1, 256).bytes(), every);
  EXPECT_EQ(Coding("eCryptDecode", source, -1, 256).bytes(), every);
}

// The escape byte written is iStart's low 8 bits, which the decoder never takes for iStart.
TEST_F(EscapeCodingTest, AnEscapeAbove255IsNotRestored) {
  const std::string source = "ab";
  StringRef encoded = Coding("eCryptEncode", Str(source), 300, 600);
  EXPECT_EQ(encoded.bytes(), Bytes({44, (300 + 'a') & 0xFF, 44, (300 + 'b') & 0xFF}));
  EXPECT_EQ(Coding("eCryptDecode", encoded, 300, 600).bytes(), encoded.bytes());
}

// Made at 2 × n and shortened in place: the full count in the fourth word, its low 8 bits in
// byte 0, and the text still followed by zeros.
TEST_F(EscapeCodingTest, LongResultsKeepTheirFullCount) {
  const std::string source(300, '\0');  // every byte escaped: 600 bytes
  StringRef encoded = Coding("eCryptEncode", Str(source), 32, 200);
  StringRef decoded = Coding("eCryptDecode", encoded, 32, 200);
  for (const StringRef* s : {&encoded, &decoded}) {
    const auto count = static_cast<size_t>(s->byteCount());
    const auto* buffer = reinterpret_cast<const uint8_t*>(s->get()->buffer);
    EXPECT_EQ(buffer[0], count & 0xFF);
    EXPECT_EQ(buffer[1 + count], 0);
    EXPECT_EQ(buffer[2 + count], 0);
  }
  EXPECT_EQ(encoded.byteCount(), 600);
  EXPECT_EQ(decoded.bytes(), source);
  // Text that needs no escapes leaves half of the room unused.
  StringRef text = Coding("eCryptEncode", Str(std::string(300, 'x')), 32, 200);
  EXPECT_EQ(text.byteCount(), 300);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(text.get()->buffer)[0], 300 & 0xFF);
  EXPECT_EQ(text.bytes(), std::string(300, 'x'));
}

// A source that ends in the escape byte has nothing to decode it with; the byte is kept as it is
// and nothing after the source is read (which would decode the buffer's zero instead).
TEST_F(EscapeCodingTest, ALastEscapeByteIsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {" ", " "},
      {"A ", "A "},
      {Bytes({32, 64, 32}), Bytes({32, 32})},
      {Bytes({32, 32, 32}), Bytes({0, 32})},
  };
  for (const auto& [source, decoded] : cases) {
    SCOPED_TRACE(::testing::PrintToString(source));
    EXPECT_EQ(Coding("eCryptDecode", Str(source), 32, 200).bytes(), decoded);
  }
}

}  // namespace
}  // namespace veilbox_test
