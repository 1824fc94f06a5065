// Throughput of the four string functions on 1 MiB, called through the simulated host as a
// program calls them (result strings built and given back every time), beside memcpy of the
// same size in the same run. After the runs it prints each one's ratio to memcpy and its target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_sim.h"

namespace {

using hostsim::StringRef;

constexpr size_t kSize = size_t{1} << 20;
constexpr const char* kBaseline = "memcpy";

hostsim::Host* gHost = nullptr;

std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(count, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

// Printable ASCII, 0x20 ... 0x7E: words of 1 to 9 characters separated by spaces.
std::string PrintableText(size_t count) {
  std::mt19937 random(17);
  std::string s;
  s.reserve(count);
  while (s.size() < count) {
    const size_t word = 1 + random() % 9;
    for (size_t i = 0; i < word; ++i) s += static_cast<char>(33 + random() % 94);
    s += ' ';
  }
  s.resize(count);
  return s;
}

void Memcpy(benchmark::State& state) {
  std::vector<char> from(kSize, 'x'), to(kSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kSize);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Cipher(benchmark::State& state, const char* name, size_t passwordLength) {
  StringRef data = gHost->makeString(RandomBytes(kSize, 1));
  StringRef password = gHost->makeString(RandomBytes(passwordLength, 2));
  for (auto _ : state) {
    StringRef r = gHost->callGlobal<StringRef>(name, data, password, 7);
    benchmark::DoNotOptimize(r.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

struct Range {
  int32_t iStart, iEnd;
};

// Printable text in 31 ... 200 needs no escapes; in 32 ... 200 every space (the escape byte)
// is escaped, one byte in six. Random bytes in 32 ... 200: a third of them escaped.
constexpr Range kTextRange = {31, 200};
constexpr Range kSpacesEscaped = {32, 200};
constexpr Range kRandomRange = {32, 200};

// Encoding reads 1 MiB of data; decoding reads its encoding and writes 1 MiB back. Both count
// the 1 MiB of data.
void Coding(benchmark::State& state, const char* name, const std::string& data, Range range) {
  StringRef source = gHost->makeString(data);
  if (std::strcmp(name, "eCryptDecode") == 0) {
    source = gHost->callGlobal<StringRef>("eCryptEncode", source, range.iStart, range.iEnd);
  }
  for (auto _ : state) {
    StringRef r = gHost->callGlobal<StringRef>(name, source, range.iStart, range.iEnd);
    benchmark::DoNotOptimize(r.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

struct Target {
  std::string name;
  double ratio;  // of memcpy's bytes per second, at least; 0: shown without a target
};

std::vector<Target> RegisterAll(const std::string& text, const std::string& random) {
  std::vector<Target> targets;
  benchmark::RegisterBenchmark(kBaseline, Memcpy);
  for (const char* name : {"Encrypt", "Decrypt"}) {
    for (size_t length : {1, 16, 256}) {
      const std::string label = std::string(name) + "/password:" + std::to_string(length);
      benchmark::RegisterBenchmark(label.c_str(), Cipher, name, length);
      targets.push_back({label, 0.5});
    }
  }
  for (const char* name : {"eCryptEncode", "eCryptDecode"}) {
    const std::string onText = std::string(name) + "/text";
    const std::string onSpaces = std::string(name) + "/text_spaces_escaped";
    const std::string onRandom = std::string(name) + "/random";
    benchmark::RegisterBenchmark(onText.c_str(), Coding, name, text, kTextRange);
    benchmark::RegisterBenchmark(onSpaces.c_str(), Coding, name, text, kSpacesEscaped);
    benchmark::RegisterBenchmark(onRandom.c_str(), Coding, name, random, kRandomRange);
    targets.push_back({onText, 0.2});
    targets.push_back({onSpaces, 0});
    targets.push_back({onRandom, 0.05});
  }
  // The baseline again at the end: its mean over both runs is what the ratios divide by.
  benchmark::RegisterBenchmark(kBaseline, Memcpy);
  return targets;
}

// Prints as usual and keeps each benchmark's bytes per second: the mean of its repetitions'
// means when repeated (also with --benchmark_report_aggregates_only), else of its runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.run_type == Run::RT_Aggregate && !mean) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      Rate& rate = (mean ? means_ : runs_)[run.run_name.function_name];
      rate.sum += it->second.value;
      rate.count += 1;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios(const std::vector<Target>& targets) const {
    const double baseline = Mean(kBaseline);
    if (baseline <= 0) return;
    std::printf("\n%-34s %12s %8s %8s\n", "against memcpy", "MiB/s", "ratio", "target");
    std::printf("%-34s %12.0f\n", kBaseline, baseline / (1 << 20));
    for (const Target& t : targets) {
      const double rate = Mean(t.name);
      if (rate <= 0) continue;
      const double ratio = rate / baseline;
      if (t.ratio > 0) {
        std::printf("%-34s %12.0f %8.3f %8.2f%s\n", t.name.c_str(), rate / (1 << 20), ratio,
                    t.ratio, ratio < t.ratio ? "  below target" : "");
      } else {
        std::printf("%-34s %12.0f %8.3f %8s\n", t.name.c_str(), rate / (1 << 20), ratio, "-");
      }
    }
  }

 private:
  struct Rate {
    double sum = 0;
    int count = 0;
  };
  double Mean(const std::string& name) const {
    const std::map<std::string, Rate>& rates = means_.empty() ? runs_ : means_;
    auto it = rates.find(name);
    return it == rates.end() || it->second.count == 0 ? 0 : it->second.sum / it->second.count;
  }
  std::map<std::string, Rate> means_, runs_;
};

}  // namespace

int main(int argc, char** argv) {
  hostsim::Host host;
  if (!host.load(hostsim::Host::PluginPath("veilbox"))) {
    std::fprintf(stderr, "cannot load veilbox: %s\n", host.problemReport().c_str());
    return 1;
  }
  gHost = &host;

  const std::string text = PrintableText(kSize);
  const std::string random = RandomBytes(kSize, 3);
  const std::vector<Target> targets = RegisterAll(text, random);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(targets);
  benchmark::Shutdown();
  return host.problemReport().empty() ? 0 : 1;
}
