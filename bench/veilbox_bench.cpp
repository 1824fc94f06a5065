// Throughput of the four string functions on 1 MiB, called as a compiled program calls them
// (through the function the plug-in registered, its result string built by the simulated host and
// given back every time), beside memcpy of the same size in the same run. Each run also times
// the plug-in's own share of its calls: the host's string services that it calls, and the giving
// back of its results, are timed apart and left out. After the runs it prints both figures' ratios
// to memcpy and the target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "host_sim.h"

namespace {

using hostsim::StringRef;

constexpr size_t kSize = size_t{1} << 20;
constexpr const char* kBaseline = "memcpy";

hostsim::Host* gHost = nullptr;

double Seconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The plug-in is handed its string services through these, which count the time spent in the
// host: what is left of a call is the plug-in's own.
double gHostSeconds = 0;
HostResolver gHostResolver = nullptr;
void (*gPluginMain)(HostResolver) = nullptr;

template <class F>
F HostService(const char* name) {
  return reinterpret_cast<F>(gHostResolver(name));
}

REALstring TimedBuildString(const void* bytes, int32_t byteCount) {
  static const auto build = HostService<REALstring (*)(const void*, int32_t)>("REALBuildString");
  const double start = Seconds();
  REALstring s = build(bytes, byteCount);
  gHostSeconds += Seconds() - start;
  return s;
}

void TimedLockString(REALstring s) {
  static const auto lock = HostService<void (*)(REALstring)>("REALLockString");
  const double start = Seconds();
  lock(s);
  gHostSeconds += Seconds() - start;
}

void TimedUnlockString(REALstring s) {
  static const auto unlock = HostService<void (*)(REALstring)>("REALUnlockString");
  const double start = Seconds();
  unlock(s);
  gHostSeconds += Seconds() - start;
}

HostFunction TimedResolve(const char* name) {
  const std::string service = name ? name : "";
  if (service == "REALBuildString") return reinterpret_cast<HostFunction>(&TimedBuildString);
  if (service == "REALLockString") return reinterpret_cast<HostFunction>(&TimedLockString);
  if (service == "REALUnlockString") return reinterpret_cast<HostFunction>(&TimedUnlockString);
  return gHostResolver(name);
}

void TimedPluginMain(HostResolver resolver) {
  gHostResolver = resolver;
  gPluginMain(&TimedResolve);
}

// Loads the plug-in's library and hands its entry point the timed services.
bool LoadTimed(hostsim::Host& host, const std::string& path) {
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  void* entry =
      module ? reinterpret_cast<void*>(GetProcAddress(module, "REALPluginMain")) : nullptr;
#else
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module ? dlsym(module, "REALPluginMain") : nullptr;
#endif
  if (entry == nullptr) return false;
  gPluginMain = reinterpret_cast<void (*)(HostResolver)>(entry);
  host.attach(&TimedPluginMain);
  return true;
}

// The function the plug-in registered with the declaration that opens with name.
template <class... A>
auto GlobalFunction(const char* name) {
  using Fn = REALstring (*)(A...);
  for (const hostsim::MethodInfo& m : gHost->registry().globalMethods)
    if (m.declaration.name == name) return reinterpret_cast<Fn>(m.function);
  return Fn{nullptr};
}

constexpr const char* kOwnRate = "own_bytes_per_second";

// Calls fn(args...) for every iteration and gives its result back; counts 1 MiB a call, and
// beside that rate the rate of the plug-in's own time. The result is checked once against a call
// through the host's checked call.
template <class... A>
void Run(benchmark::State& state, const char* name, A... args) {
  const auto fn = GlobalFunction<A...>(name);
  const std::string expected = gHost->callGlobal<StringRef>(name, args...).bytes();
  if (fn == nullptr || StringRef::Adopt(fn(args...)).bytes() != expected) {
    state.SkipWithError("the function answers otherwise than through the host's call");
    return;
  }
  double own = 0;
  for (auto _ : state) {
    const double hostBefore = gHostSeconds;
    const double start = Seconds();
    REALstring r = fn(args...);
    own += Seconds() - start - (gHostSeconds - hostBefore);
    benchmark::DoNotOptimize(r);
    StringRef::Adopt(r);  // given back, as the program drops it
  }
  const double bytes = static_cast<double>(state.iterations()) * kSize;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  if (own > 0) state.counters[kOwnRate] = bytes / own;
}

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
  Run<REALstring, REALstring, int32_t>(state, name, data.get(), password.get(), 7);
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
  Run<REALstring, int32_t, int32_t>(state, name, source.get(), range.iStart, range.iEnd);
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

// Prints as usual and keeps each benchmark's rates (the whole calls' and the plug-in's own): the
// mean of its repetitions' means when repeated (also with --benchmark_report_aggregates_only),
// else of its runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.run_type == Run::RT_Aggregate && !mean) continue;
      Rates& rates = (mean ? means_ : runs_)[run.run_name.function_name];
      for (auto [counter, rate] :
           {std::pair{"bytes_per_second", &rates.whole}, std::pair{kOwnRate, &rates.own}}) {
        auto it = run.counters.find(counter);
        if (it == run.counters.end()) continue;
        rate->sum += it->second.value;
        rate->count += 1;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Whole calls, and the plug-in's own share of them, against memcpy.
  void PrintRatios(const std::vector<Target>& targets) const {
    const double baseline = Mean(kBaseline).whole.mean();
    if (baseline <= 0) return;
    constexpr double kMiB = 1 << 20;
    std::printf("\n%-34s %10s %7s %10s %7s %7s\n", "against memcpy", "MiB/s", "ratio", "own MiB/s",
                "ratio", "target");
    std::printf("%-34s %10.0f\n", kBaseline, baseline / kMiB);
    for (const Target& t : targets) {
      const Rates rates = Mean(t.name);
      const double whole = rates.whole.mean(), own = rates.own.mean();
      if (whole <= 0) continue;
      std::printf("%-34s %10.0f %7.3f %10.0f %7.3f", t.name.c_str(), whole / kMiB, whole / baseline,
                  own / kMiB, own / baseline);
      if (t.ratio > 0) {
        const char* verdict = whole / baseline >= t.ratio ? ""
                              : own / baseline >= t.ratio ? "  below target; own share meets it"
                                                          : "  below target";
        std::printf(" %7.2f%s\n", t.ratio, verdict);
      } else {
        std::printf(" %7s\n", "-");
      }
    }
  }

 private:
  struct Rate {
    double sum = 0;
    int count = 0;
    double mean() const { return count == 0 ? 0 : sum / count; }
  };
  struct Rates {
    Rate whole, own;
  };
  Rates Mean(const std::string& name) const {
    const std::map<std::string, Rates>& rates = means_.empty() ? runs_ : means_;
    auto it = rates.find(name);
    return it == rates.end() ? Rates{} : it->second;
  }
  std::map<std::string, Rates> means_, runs_;
};

}  // namespace

int main(int argc, char** argv) {
  hostsim::Host host;
  if (!LoadTimed(host, hostsim::Host::PluginPath("veilbox"))) {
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
