// The byte arithmetic below the host functions: the widest loops this processor has (on x86:
// SSSE3 shuffles, AVX2 additions and tests of text), those of 16 bytes a step (SSE2 additions on
// 32-bit x86, the shuffles alone) and the portable ones must write the same bytes as the literal
// forms, for every length around their block sizes and wherever the output starts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cipher.h"
#include "escape_coding.h"
#include "reference_coding.h"

namespace {

using veilbox::BlockLoops;

constexpr BlockLoops kEveryForm[] = {BlockLoops::Widest, BlockLoops::Narrow, BlockLoops::Portable};

const char* FormName(BlockLoops loops) {
  switch (loops) {
    case BlockLoops::Widest:
      return "widest";
    case BlockLoops::Narrow:
      return "narrow";
    case BlockLoops::Portable:
      return "portable";
  }
  return "?";
}

// Lengths on both sides of the 16-, 32-, 64- and 256-byte blocks, and a few long ones.
std::vector<size_t> Lengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
  for (size_t n : {127, 128, 129, 255, 256, 257, 511, 512, 513, 1000, 4097}) lengths.push_back(n);
  return lengths;
}

// Bytes from a small alphabet of values that matter to the range (runs of escapes among them).
std::string Sample(std::mt19937& random, size_t n, int32_t iStart, int32_t iEnd, int mix) {
  const int64_t near[] = {iStart, iStart, iStart + 1, iEnd, int64_t{iEnd} + 1, 2 * int64_t{iStart},
                          0,      255};
  std::string s(n, '\0');
  for (char& c : s) {
    const uint32_t pick = random() % 8;
    c = static_cast<char>(static_cast<int>(pick) < mix ? near[random() % 8] : random());
  }
  return s;
}

const uint8_t* Raw(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(BlockLoops, CipherMatchesPassByPassFormWhereverTheOutputStarts) {
  std::mt19937 random(99);
  for (size_t n : Lengths()) {
    const std::string data = Sample(random, n, 0, 0, 0);
    const std::string password = Sample(random, 1 + random() % 24, 0, 0, 0);
    const auto offset = static_cast<int32_t>(random());
    const std::string expected = reference::Cipher(true, data, password, offset);
    for (BlockLoops loops : kEveryForm) {
      const size_t shift = random() % 32;
      std::vector<uint8_t> out(shift + n);
      veilbox::ApplyCipher(veilbox::CipherDirection::Encrypt, Raw(data), out.data() + shift, n,
                           Raw(password), password.size(), offset, loops);
      ASSERT_EQ(std::string(out.begin() + static_cast<ptrdiff_t>(shift), out.end()), expected)
          << n << " bytes, output at +" << shift << ", " << FormName(loops);
    }
  }
}

TEST(BlockLoops, EscapeCodingMatchesByteByByteForm) {
  struct Range {
    int32_t iStart, iEnd;
  };
  const Range ranges[] = {{32, 200},  {0, 130},     {125, 255},  {0, 255},  {-1, 256},
                          {300, 600}, {-300, -100}, {100, 1000}, {127, 300}};
  std::mt19937 random(98);
  for (const Range& r : ranges) {
    for (size_t n : Lengths()) {
      // Mostly plain, mixed, and mostly escapes.
      for (int mix : {1, 4, 7}) {
        const std::string source = Sample(random, n, r.iStart, r.iEnd, mix);
        const std::string encoded = reference::Encode(source, r.iStart, r.iEnd).value();
        const std::string decoded = reference::Decode(source, r.iStart, r.iEnd).value();
        for (BlockLoops loops : kEveryForm) {
          SCOPED_TRACE(::testing::Message() << r.iStart << ".." << r.iEnd << ", " << n
                                            << " bytes, mix " << mix << ", " << FormName(loops));
          std::vector<uint8_t> room(2 * n);
          room.resize(veilbox::EscapeEncode(Raw(source), n, r.iStart, r.iEnd, room.data(), loops));
          ASSERT_EQ(std::string(room.begin(), room.end()), encoded);
          std::vector<uint8_t> exact(n);
          exact.resize(
              veilbox::EscapeDecode(Raw(source), n, r.iStart, r.iEnd, exact.data(), loops));
          ASSERT_EQ(std::string(exact.begin(), exact.end()), decoded);
        }
      }
    }
  }
}

// Whether a pair's second byte comes at the start of a block depends on how many escape bytes
// run before it: runs of every length up to past a block of 64, starting at every place across
// the blocks of 16, 32 and 64 bytes, between plain bytes and after a pair.
TEST(BlockLoops, DecodingFindsThePairsOfEveryRunOfEscapes) {
  constexpr int32_t kStart = 32, kEnd = 200;
  for (const std::string lead : {"", " A"}) {
    for (size_t at = 0; at < 130; ++at) {
      for (size_t run = 1; run <= 70; ++run) {
        std::string source = lead + std::string(at, 'x') + std::string(run, ' ');
        source += std::string(200 - source.size() % 64, 'y');
        const std::string decoded = reference::Decode(source, kStart, kEnd).value();
        std::vector<uint8_t> out(source.size());
        out.resize(veilbox::EscapeDecode(Raw(source), source.size(), kStart, kEnd, out.data()));
        ASSERT_EQ(std::string(out.begin(), out.end()), decoded)
            << run << " escapes at " << at << " after \"" << lead << "\"";
      }
    }
  }
}

}  // namespace
