// Host strings built from bytes in an encoding and from wide text.
#include <string>
#include <vector>

#include "probe_host.h"

namespace {

using namespace std::string_literals;
using hostsim::StringRef;
using probe::kEncodingUTF16;
using probe::kEncodingUTF8;
using probe::kEncodingWindowsLatin1;

// Right for ASCII alone, where the high byte of a UTF-16LE unit is zero. The braces matter: they
// make a string of the two characters, while parentheses would read c as a repeat count.
std::string Utf16Of(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// nilData keeps a nil string apart from an empty one. An empty `handed` means the helper must
// answer without asking the host to build anything, and the result fields are read only when `nil`
// is false.
struct BytesCase {
  const char* label;
  bool nilData;
  std::string data;
  int32_t count;
  uint32_t encoding;
  std::vector<int32_t> handed;  // byte counts given to REALBuildString
  bool nil;
  std::string bytes;  // of the result
  uint32_t resultEncoding;
};

// An even UTF-16 count gets one byte more, 4 becoming 5, and an odd count stays; the conversion
// drops the odd last byte, so both give "Hi". The s suffix keeps embedded zeros, where a plain
// literal would end at the first.
const BytesCase kBytesCases[] = {
    {"UTF-16, even count: one byte more",
     false,
     "H\0i\0"s,
     4,
     kEncodingUTF16,
     {5},
     false,
     "Hi",
     kEncodingUTF8},
    {"UTF-16, odd count as it is",
     false,
     "H\0i\0!"s,
     5,
     kEncodingUTF16,
     {5},
     false,
     "Hi",
     kEncodingUTF8},
    {"UTF-16 beyond ASCII",
     false,
     "\xe9\0\xac\x20"s,
     4,
     kEncodingUTF16,
     {5},
     false,
     "\xc3\xa9\xe2\x82\xac",
     kEncodingUTF8},
    {"UTF-16 longer than 255 bytes",
     false,
     Utf16Of(std::string(600, 'a')),
     1200,
     kEncodingUTF16,
     {1201},
     false,
     std::string(600, 'a'),
     kEncodingUTF8},
    {"Windows-1252 tagged, not converted",
     false,
     "caf\xe9",
     4,
     kEncodingWindowsLatin1,
     {4},
     false,
     "caf\xe9",
     kEncodingWindowsLatin1},
    {"UTF-8 tagged",
     false,
     "caf\xc3\xa9",
     5,
     kEncodingUTF8,
     {5},
     false,
     "caf\xc3\xa9",
     kEncodingUTF8},
    {"the first bytes only",
     false,
     "abcdef",
     3,
     kEncodingWindowsLatin1,
     {3},
     false,
     "abc",
     kEncodingWindowsLatin1},
    {"count 0", false, "abc", 0, kEncodingWindowsLatin1, {}, true, "", 0},
    {"UTF-16, count 0", false, "a\0"s, 0, kEncodingUTF16, {}, true, "", 0},
    {"negative count", false, "abc", -1, kEncodingWindowsLatin1, {}, true, "", 0},
    {"UTF-16, negative count", false, "a\0"s, -2, kEncodingUTF16, {}, true, "", 0},
    {"null bytes", true, "", 4, kEncodingWindowsLatin1, {}, true, "", 0},
    {"UTF-16, null bytes", true, "", 4, kEncodingUTF16, {}, true, "", 0},
};

TEST(StringFromBytes, BuildsTagsAndConverts) {
  for (const BytesCase& c : kBytesCases) {
    SCOPED_TRACE(c.label);
    // A new host for each case starts the list of build counts empty.
    auto host = probe::Load();
    {
      StringRef data = c.nilData ? StringRef() : host->makeString(c.data);
      StringRef result = host->callGlobal<StringRef>("ProbeStringFromBytes", data, c.count,
                                                     static_cast<int32_t>(c.encoding));
      // These are the plug-in's builds alone: the "count 0" case expects an empty list although
      // makeString has just made its data.
      EXPECT_EQ(host->buildStringCounts(), c.handed);
      EXPECT_EQ(result.isNil(), c.nil);
      if (!c.nil) {
        EXPECT_EQ(result.bytes(), c.bytes);
        EXPECT_EQ(result.encoding(), c.resultEncoding);
      }
    }
    probe::ExpectCleanHost(*host);  // the UTF-16 intermediate is given back
  }
}

TEST(StringFromBytes, NilWhenTheHostCannotBuild) {
  hostsim::Settings settings;
  settings.failStringBuilds = true;
  auto host = probe::Load(settings);
  // The two encodings take different paths: UTF-16 is built and then converted, Windows-1252 is
  // built and tagged. Both must pass a failed build on as nil.
  for (uint32_t encoding : {kEncodingUTF16, kEncodingWindowsLatin1}) {
    StringRef data = host->makeString("H\0i\0"s);
    EXPECT_TRUE(
        host->callGlobal<StringRef>("ProbeStringFromBytes", data, 4, static_cast<int32_t>(encoding))
            .isNil());
  }
  probe::ExpectCleanHost(*host);
}

// `handed` again lists the bytes asked of REALBuildString, here the text's length up to its first
// zero unit, plus one.
struct WideCase {
  const char* label;
  bool nilText;
  std::string units;  // UTF-16LE, before the terminating zero the probe adds
  std::vector<int32_t> handed;
  bool nil;
  std::string utf8;
};

// The surrogate pair is 6 bytes with its "A", so 7 are handed over, and it becomes one four-byte
// UTF-8 character. In the third case the length stops after 2 bytes and "B" is not reached. Empty
// text gives nil, not an empty string.
const WideCase kWideCases[] = {
    {"ASCII", false, "H\0i\0"s, {5}, false, "Hi"},
    {"a surrogate pair", false, "A\0\x3d\xd8\x00\xde"s, {7}, false, "A\xf0\x9f\x98\x80"},
    {"up to the first zero unit", false, "A\0\0\0B\0"s, {3}, false, "A"},
    {"empty text", false, "", {}, true, ""},
    {"null text", true, "", {}, true, ""},
};

TEST(StringFromUTF16, UTF8OfTheTextOrNil) {
  for (const WideCase& c : kWideCases) {
    SCOPED_TRACE(c.label);
    auto host = probe::Load();
    {
      // The inner block ends the life of both strings before the ledger is read.
      StringRef text = c.nilText ? StringRef() : host->makeString(c.units, kEncodingUTF16);
      StringRef result = host->callGlobal<StringRef>("ProbeStringFromUTF16", text);
      EXPECT_EQ(host->buildStringCounts(), c.handed);
      EXPECT_EQ(result.isNil(), c.nil);
      if (!c.nil) {
        EXPECT_EQ(result.bytes(), c.utf8);
        EXPECT_EQ(result.encoding(), kEncodingUTF8);
      }
    }
    probe::ExpectCleanHost(*host);
  }
}

}  // namespace
