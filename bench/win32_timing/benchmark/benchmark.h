// The part of Google Benchmark's interface that bench/*.cpp use, for the win32 build, where the
// library itself is not available: the same sources then build with mingw and run under Wine (or
// Windows). Each benchmark runs with 1, 10, 100 ... iterations (then as many as the last run
// predicts) until one run lasts the minimum time, timed with QueryPerformanceCounter, and prints
// one line: name, time per iteration, iterations and counters.
//
// Flags: --benchmark_filter=REGEX, --benchmark_min_time=SECONDS (a trailing "s" is allowed),
// --benchmark_repetitions=N (adds the mean and the median of the runs as aggregates),
// --benchmark_report_aggregates_only=true|false, --benchmark_enable_random_interleaving=true|false
// (the repetitions of all the benchmarks run in a shuffled order, each benchmark's reported in the
// order of registration once all have run).
//
// CPU time is not measured apart: it is reported as the wall-clock time, which is what the
// timer measures (on a quiet machine and a single thread the two agree).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {

// Each unit's printed suffix and its scale from seconds sit in the two switches below. Both let
// kNanosecond fall to their default case, so a unit added here without its own cases would print
// and scale as nanoseconds.
enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

inline const char* UnitName(TimeUnit unit) {
  switch (unit) {
    case kMicrosecond:
      return "us";
    case kMillisecond:
      return "ms";
    case kSecond:
      return "s";
    default:
      return "ns";
  }
}

// The factor that turns seconds into the unit: 0.002 s in kMicrosecond is 0.002 * 1e6 = 2000.
inline double UnitsPerSecond(TimeUnit unit) {
  switch (unit) {
    case kMicrosecond:
      return 1e6;
    case kMillisecond:
      return 1e3;
    case kSecond:
      return 1;
    default:
      return 1e9;
  }
}

// Converts implicitly from and to double, so that state.counters[name] = x and sums over counters
// work on plain numbers. The default of 0 is what a map creates for a name it has not seen.
struct Counter {
  double value = 0;
  Counter(double v = 0) : value(v) {}  // NOLINT: assigned from plain numbers, as upstream
  operator double() const { return value; }
};

using UserCounters = std::map<std::string, Counter>;

// Empty assembly that takes the value as input: the compiler has to have computed it, and the
// memory clobber makes it assume that memory was read and written. No instruction is added.
template <class T>
inline void DoNotOptimize(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
// For a value that can be modified: the in-and-out operand also makes the compiler assume it
// changed, so later uses cannot be folded with what was known before.
template <class T>
inline void DoNotOptimize(T& value) {
  asm volatile("" : "+r,m"(value) : : "memory");
}
// Makes pending stores count as observed. Without it the compiler could drop a copy whose
// destination is not read again, or merge the copies of several iterations.
inline void ClobberMemory() {
  asm volatile("" : : : "memory");
}

namespace internal {

// Seconds from an arbitrary origin, so only differences between two calls mean anything. The
// counter's frequency does not change while the system runs, which is why it is asked for once.
inline double Now() {
  static const double perSecond = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / perSecond;
}

// Filled by Initialize and read when the benchmarks run. The filter "." matches every name that is
// not empty; minTime is in seconds and, like repetitions, yields to a value set on the benchmark
// itself.
struct Settings {
  std::string filter = ".";
  double minTime = 0.5;
  int repetitions = 1;
  bool aggregatesOnly = false;
  bool interleave = false;
};

inline Settings& TheSettings() {
  static Settings settings;
  return settings;
}

}  // namespace internal

// One attempt at a fixed number of iterations: Measure makes a new State for each attempt. Only
// the time between the start of the loop and its end is counted, so setup before the loop and
// cleanup after it stay out of the figures.
class State {
 public:
  State(int64_t iterations, std::vector<int64_t> args) : max_(iterations), args_(std::move(args)) {}

  // Marked unused, so that `for (auto _ : state)` draws no warning.
  struct __attribute__((unused)) Value {};
  class Iterator {
   public:
    // Copies the count when the loop begins, so a SkipWithError before the loop leaves it no
    // iterations. The end iterator has no state and is never counted down.
    explicit Iterator(State* state) : state_(state), left_(state ? state->max_ : 0) {}
    Value operator*() const { return {}; }
    Iterator& operator++() {
      --left_;
      return *this;
    }
    // The range-for's test, which ignores its argument and looks at the count alone. With 3
    // iterations it is called 4 times: the fourth finds 0 left and stops the clock before any code
    // after the loop runs.
    bool operator!=(const Iterator&) {
      if (left_ > 0) return true;
      state_->Finish();
      return false;
    }

   private:
    State* state_;
    int64_t left_;
  };
  Iterator begin() {
    // The clock starts here, as the last step before the first test of the loop.
    started_ = true;
    ResumeTiming();
    return Iterator(this);
  }
  Iterator end() { return Iterator(nullptr); }

  // The older loop form, while (state.KeepRunning()). The first call starts the clock, and the
  // call after the last iteration stops it: with max_ at 3 it returns true three times, then
  // false.
  bool KeepRunning() {
    if (!started_) {
      started_ = true;
      ResumeTiming();
    }
    if (done_ < max_) {
      ++done_;
      return true;
    }
    Finish();
    return false;
  }

  // Adds the stretch since the last resume to the total. A second call in a row changes nothing,
  // so Finish can call it even when the loop's body left the timer paused.
  void PauseTiming() {
    if (!running_) return;
    elapsed_ += internal::Now() - start_;
    running_ = false;
  }
  void ResumeTiming() {
    if (running_) return;
    start_ = internal::Now();
    running_ = true;
  }

  // The i-th argument of the list this run was registered with, or 0 when the list is shorter.
  int64_t range(size_t i = 0) const { return i < args_.size() ? args_[i] : 0; }
  // The full count once the loop has ended, which is when the benchmarks read it to work out their
  // bytes; until then it is the count that KeepRunning keeps.
  int64_t iterations() const { return finished_ ? max_ : done_; }
  // The total over all iterations, not per iteration: Measure divides it by the elapsed time of
  // the whole run.
  void SetBytesProcessed(int64_t bytes) { bytes_ = bytes; }
  void SetItemsProcessed(int64_t items) { items_ = items; }
  void SetLabel(const std::string& label) { label_ = label; }
  // Measure recognises a failed run by its text not being empty, hence the substitute for null.
  // Setting max_ to 0 keeps a loop begun later from running its body; the function should still
  // return, as the benchmarks here do.
  void SkipWithError(const char* message) {
    error_ = message ? message : "error";
    max_ = 0;
  }

  UserCounters counters;

  // For the runner.
  double elapsed() const { return elapsed_; }
  int64_t bytes() const { return bytes_; }
  int64_t items() const { return items_; }
  const std::string& label() const { return label_; }
  const std::string& error() const { return error_; }

 private:
  // Stops the clock first, then lets iterations() report the full count.
  void Finish() {
    PauseTiming();
    finished_ = true;
  }

  int64_t max_;
  int64_t done_ = 0;
  std::vector<int64_t> args_;
  bool started_ = false, running_ = false, finished_ = false;
  double start_ = 0, elapsed_ = 0;
  int64_t bytes_ = 0, items_ = 0;
  std::string label_, error_;
};

class BenchmarkReporter {
 public:
  // The result of one measured run, or an aggregate over several. Times are kept in seconds for
  // all iterations together, and the two GetAdjusted methods derive the time per iteration.
  struct Run {
    enum RunType { RT_Iteration, RT_Aggregate };
    struct Name {
      std::string function_name, args;
      // The name that filters and tables use: function_name "Copy" with args "8/64" gives
      // "Copy/8/64".
      std::string str() const { return args.empty() ? function_name : function_name + "/" + args; }
    };
    Name run_name;
    RunType run_type = RT_Iteration;
    std::string aggregate_name;
    std::string report_label;
    bool error_occurred = false;
    std::string error_message;
    int64_t iterations = 0;
    double real_accumulated_time = 0;  // seconds
    double cpu_accumulated_time = 0;
    TimeUnit time_unit = kNanosecond;
    UserCounters counters;

    // Appends the aggregate's name, so that the mean and the median get lines of their own, such
    // as "Copy/8/64_median".
    std::string benchmark_name() const {
      std::string name = run_name.str();
      if (run_type == RT_Aggregate) name += "_" + aggregate_name;
      return name;
    }
    // Time per iteration in the run's unit.
    double GetAdjustedRealTime() const {
      // For example 0.5 s over 1000 iterations in nanoseconds: 0.5 * 1e9 / 1000 = 500000. A run
      // without iterations, such as a failed one, gives 0 instead of a division by zero.
      return iterations > 0 ? real_accumulated_time * UnitsPerSecond(time_unit) / iterations : 0;
    }
    double GetAdjustedCPUTime() const {
      return iterations > 0 ? cpu_accumulated_time * UnitsPerSecond(time_unit) / iterations : 0;
    }
  };

  virtual ~BenchmarkReporter() = default;
  virtual bool ReportContext() { return true; }
  // Called once for each benchmark and argument list, with all of its repetitions and aggregates
  // together. A reporter that overrides ConsoleReporter's version has to call it to keep the
  // printed lines.
  virtual void ReportRuns(const std::vector<Run>& runs) = 0;
  virtual void Finalize() {}
};

class ConsoleReporter : public BenchmarkReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::printf("%-36s ERROR: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        continue;
      }
      const char* unit = UnitName(run.time_unit);
      std::printf("%-36s %13.1f %-2s %13.1f %-2s %11lld", run.benchmark_name().c_str(),
                  run.GetAdjustedRealTime(), unit, run.GetAdjustedCPUTime(), unit,
                  static_cast<long long>(run.iterations));
      for (const auto& [name, counter] : run.counters) {
        const double v = counter.value;
        // This counter is held in bytes per second and only scaled to MiB/s for printing;
        // reporters that read it from the run get plain bytes.
        if (name == "bytes_per_second")
          std::printf(" %s=%.4gMiB/s", name.c_str(), v / (1024.0 * 1024.0));
        else
          std::printf(" %s=%.6g", name.c_str(), v);
      }
      if (!run.report_label.empty()) std::printf(" %s", run.report_label.c_str());
      std::printf("\n");
    }
    // Shows each benchmark's lines as soon as it is reported, also when the output goes to a file
    // or a pipe.
    std::fflush(stdout);
  }
};

namespace internal {

// A registered benchmark and its options. The setters return this, so they can be chained. In
// minTime_, iterations_ and repetitions_ a 0 means not set: the time and the repetitions then come
// from the settings, and the iterations are found by Measure.
class Benchmark {
 public:
  Benchmark(std::string name, std::function<void(State&)> fn)
      : name_(std::move(name)), fn_(std::move(fn)) {}
  // Each call adds a separate variant with this one argument. Several arguments for the same
  // variant go through Args.
  Benchmark* Arg(int64_t x) {
    args_.push_back({x});
    return this;
  }
  Benchmark* Args(const std::vector<int64_t>& xs) {
    args_.push_back(xs);
    return this;
  }
  Benchmark* Unit(TimeUnit unit) {
    unit_ = unit;
    return this;
  }
  Benchmark* MinTime(double seconds) {
    minTime_ = seconds;
    return this;
  }
  // A count above 0 makes Measure do a single run of exactly that many iterations, whatever time
  // it takes.
  Benchmark* Iterations(int64_t n) {
    iterations_ = n;
    return this;
  }
  Benchmark* Repetitions(int n) {
    repetitions_ = n;
    return this;
  }
  // Nothing to switch: the wall clock is the only time measured here.
  Benchmark* UseRealTime() { return this; }

  const std::string& name() const { return name_; }
  const std::vector<std::vector<int64_t>>& args() const { return args_; }
  void Run(State& state) const { fn_(state); }
  TimeUnit unit() const { return unit_; }
  double minTime() const { return minTime_; }
  int64_t iterations() const { return iterations_; }
  int repetitions() const { return repetitions_; }

 private:
  std::string name_;
  std::function<void(State&)> fn_;
  std::vector<std::vector<int64_t>> args_;
  TimeUnit unit_ = kNanosecond;
  double minTime_ = 0;
  int64_t iterations_ = 0;
  int repetitions_ = 0;
};

// Owns the benchmarks in the order of registration. A static inside the function exists from its
// first use, so BENCHMARK can register during static initialisation in any order of source files.
// Equal names are kept as separate entries, which lets a baseline be registered twice.
inline std::vector<std::unique_ptr<Benchmark>>& Registry() {
  static std::vector<std::unique_ptr<Benchmark>> benchmarks;
  return benchmarks;
}

// Takes ownership of b. The returned pointer is for setting options and stays valid as the vector
// grows, since the vector moves only the unique_ptrs.
inline Benchmark* Add(Benchmark* b) {
  Registry().emplace_back(b);
  return b;
}

// Joins the arguments with slashes: {8, 64} gives "8/64", and an empty list gives an empty text.
inline std::string ArgText(const std::vector<int64_t>& args) {
  std::string text;
  for (int64_t a : args) text += (text.empty() ? "" : "/") + std::to_string(a);
  return text;
}

// One measured run: iterations grow until a run lasts minTime.
inline BenchmarkReporter::Run Measure(const Benchmark& b, const std::vector<int64_t>& args) {
  const double minTime = b.minTime() > 0 ? b.minTime() : TheSettings().minTime;
  BenchmarkReporter::Run run;
  run.run_name = {b.name(), ArgText(args)};
  run.time_unit = b.unit();
  int64_t iterations = b.iterations() > 0 ? b.iterations() : 1;
  for (;;) {
    // Every attempt calls the whole benchmark function again, its setup included, and only the
    // last attempt's figures are kept.
    State state(iterations, args);
    b.Run(state);
    const double elapsed = state.elapsed();
    if (!state.error().empty()) {
      run.error_occurred = true;
      run.error_message = state.error();
      return run;
    }
    // A fixed count is always enough after one run. The limit of 1000000000 iterations ends the
    // search for a body that takes next to no time.
    const bool enough = b.iterations() > 0 || elapsed >= minTime || iterations >= 1000000000;
    if (enough) {
      run.iterations = state.iterations();
      run.real_accumulated_time = run.cpu_accumulated_time = elapsed;
      run.counters = state.counters;
      if (state.bytes() > 0 && elapsed > 0)
        run.counters["bytes_per_second"] = static_cast<double>(state.bytes()) / elapsed;
      if (state.items() > 0 && elapsed > 0)
        run.counters["items_per_second"] = static_cast<double>(state.items()) / elapsed;
      run.report_label = state.label();
      return run;
    }
    // As upstream: aim 40 % past the minimum, growing at most tenfold a step.
    double next = elapsed > minTime / 10 ? iterations * minTime * 1.4 / elapsed : iterations * 10.0;
    // With a minimum of 0.5 s, 100 iterations that took 0.1 s lead to 100 * 0.5 * 1.4 / 0.1 = 700.
    // At 0.06 s the estimate is about 1166, which this line cuts to 1000.
    next = std::min(next, iterations * 10.0);
    // At least one more iteration, or the search could stand still: 1 iteration of 0.45 s against
    // 0.5 s predicts 1.55, which truncates to 1 again, so 2 is taken.
    iterations = std::max<int64_t>(iterations + 1, static_cast<int64_t>(next));
  }
}

}  // namespace internal

inline internal::Benchmark* RegisterBenchmark(const std::string& name,
                                              std::function<void(State&)> fn) {
  return internal::Add(new internal::Benchmark(name, std::move(fn)));
}

// Binds further arguments to the benchmark. The function and its arguments are copied into the
// closure, so a string passed here may go away before the run, but what a pointer points to may
// not. Wrapping the closure in std::function makes the inner call choose the overload above; the
// bare closure would choose this template again.
template <class F, class... Args>
internal::Benchmark* RegisterBenchmark(const std::string& name, F&& fn, Args&&... args) {
  return RegisterBenchmark(
      name, std::function<void(State&)>([fn, args...](State& state) { fn(state, args...); }));
}

// Stores the flags it knows in the settings and removes them from argv, so that argc and argv are
// left with the program's name and whatever was not recognised. It has to come before the
// benchmarks run. When a flag is repeated, the later one wins.
inline void Initialize(int* argc, char** argv) {
  internal::Settings& s = internal::TheSettings();
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    // The text after "flag=", or null if arg is another flag. Requiring the "=" right after the
    // name keeps a flag from matching a longer one that begins alike. The result points into argv,
    // not into the local copy.
    auto value = [&](const char* flag) -> const char* {
      const size_t n = std::strlen(flag);
      return arg.compare(0, n, flag) == 0 && arg.size() > n && arg[n] == '=' ? argv[i] + n + 1
                                                                             : nullptr;
    };
    if (const char* filter = value("--benchmark_filter")) {
      s.filter = filter;
    } else if (const char* seconds = value("--benchmark_min_time")) {
      s.minTime = std::atof(seconds);  // "0.2" and "0.2s" alike
    } else if (const char* count = value("--benchmark_repetitions")) {
      // Text that is not a number reads as 0 and is raised to 1, so each selected benchmark runs
      // at least once.
      s.repetitions = std::max(1, std::atoi(count));
    } else if (const char* only = value("--benchmark_report_aggregates_only")) {
      s.aggregatesOnly = std::strcmp(only, "true") == 0 || std::strcmp(only, "1") == 0;
    } else if (const char* shuffled = value("--benchmark_enable_random_interleaving")) {
      s.interleave = std::strcmp(shuffled, "true") == 0 || std::strcmp(shuffled, "1") == 0;
    } else {
      // Moves the argument down over those taken out; kept never passes i, so nothing unread is
      // overwritten. From {prog, --benchmark_min_time=1, x} remain {prog, x} and a count of 2.
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
}

// To be called after Initialize, when only unknown arguments are left. It names all of them before
// it returns, so the user sees every one at once.
inline bool ReportUnrecognizedArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    std::fprintf(stderr, "%s: error: unrecognized command-line flag: %s\n", argv[0], argv[i]);
  return argc > 1;
}

namespace internal {

// The mean and the median of a benchmark's repetitions, each kept as one iteration's worth.
inline std::vector<BenchmarkReporter::Run> Aggregates(
    const std::vector<BenchmarkReporter::Run>& runs) {
  // Seconds per iteration for each run: repetitions may settle on different iteration counts, so
  // their total times cannot be compared directly.
  std::vector<double> times;
  std::map<std::string, double> sums;
  for (const auto& run : runs) {
    times.push_back(run.iterations > 0 ? run.real_accumulated_time / run.iterations : 0);
    for (const auto& [k, c] : run.counters) sums[k] += c.value;
  }
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  const size_t n = times.size();
  // The middle time, or the mean of the two middle ones: for 4 runs times[1] and times[2]. It
  // needs the times sorted and at least one run.
  const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::vector<BenchmarkReporter::Run> aggregates;
  for (const auto& [name, time] : {std::pair<const char*, double>{"mean", total / n},
                                   std::pair<const char*, double>{"median", median}}) {
    // Starts from the first run to take over the name, the unit and the label that the repetitions
    // share.
    BenchmarkReporter::Run a = runs.front();
    a.run_type = BenchmarkReporter::Run::RT_Aggregate;
    a.aggregate_name = name;
    // The time is already per iteration, so a count of 1 lets GetAdjustedRealTime and
    // GetAdjustedCPUTime work on aggregates unchanged.
    a.iterations = 1;
    a.real_accumulated_time = a.cpu_accumulated_time = time;
    a.counters.clear();
    // Both aggregates carry the mean of the counters; only their times differ.
    for (const auto& [k, v] : sums) a.counters[k] = v / static_cast<double>(n);
    aggregates.push_back(a);
  }
  return aggregates;
}

}  // namespace internal

// Selects by the filter, measures, and hands the results to the reporter. Returns how many
// benchmarks, counted with their argument lists, were selected, or 0 for an invalid filter, in
// which case nothing runs and Finalize is not called.
inline size_t RunSpecifiedBenchmarks(BenchmarkReporter* reporter) {
  const internal::Settings& s = internal::TheSettings();
  std::regex filter;
  try {
    filter = std::regex(s.filter);
  } catch (const std::regex_error&) {
    std::fprintf(stderr, "invalid --benchmark_filter: %s\n", s.filter.c_str());
    return 0;
  }
  std::printf("%-36s %16s %16s %11s\n", "Benchmark", "Time", "CPU", "Iterations");
  // What runs: each benchmark with each of its argument lists, as many times as it repeats.
  struct Instance {
    const internal::Benchmark* benchmark;
    std::vector<int64_t> args;
    int repetitions;
    std::vector<BenchmarkReporter::Run> runs;
  };
  std::vector<Instance> instances;
  for (const auto& b : internal::Registry()) {
    std::vector<std::vector<int64_t>> argLists = b->args();
    // A benchmark without arguments still gets one entry, with an empty list.
    if (argLists.empty()) argLists.push_back({});
    for (const auto& args : argLists) {
      const std::string name = args.empty() ? b->name() : b->name() + "/" + internal::ArgText(args);
      // The filter may match anywhere in the name. "Encrypt" therefore leaves out a baseline named
      // "memcpy", and a reporter that divides by it then has no ratios to show.
      if (!std::regex_search(name, filter)) continue;
      instances.push_back(
          {b.get(), args, b->repetitions() > 0 ? b->repetitions() : s.repetitions, {}});
    }
  }
  // A single run is reported as it is, even when only aggregates are asked for, since there are
  // none to replace it. Reporters must therefore cope with plain runs and with aggregates.
  auto report = [&](Instance& instance) {
    std::vector<BenchmarkReporter::Run> runs = std::move(instance.runs);
    if (runs.size() > 1) {
      std::vector<BenchmarkReporter::Run> aggregates = internal::Aggregates(runs);
      if (s.aggregatesOnly) runs.clear();
      runs.insert(runs.end(), aggregates.begin(), aggregates.end());
    }
    reporter->ReportRuns(runs);
  };
  if (s.interleave) {
    // Holds each entry's index once per repetition: two entries with 3 repetitions give {0, 0, 0,
    // 1, 1, 1} before the shuffle.
    std::vector<size_t> order;
    for (size_t i = 0; i < instances.size(); ++i)
      order.insert(order.end(), static_cast<size_t>(instances[i].repetitions), i);
    // The fixed seed gives the same selection the same order each time the program runs.
    std::mt19937 random(2026);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i : order)
      instances[i].runs.push_back(internal::Measure(*instances[i].benchmark, instances[i].args));
    for (Instance& instance : instances) report(instance);
  } else {
    for (Instance& instance : instances) {
      for (int r = 0; r < instance.repetitions; ++r)
        instance.runs.push_back(internal::Measure(*instance.benchmark, instance.args));
      report(instance);
    }
  }
  reporter->Finalize();
  return instances.size();
}

inline size_t RunSpecifiedBenchmarks() {
  ConsoleReporter reporter;
  return RunSpecifiedBenchmarks(&reporter);
}

// Nothing is left to release; it is here so that programs which end with this call build.
inline void Shutdown() {}

}  // namespace benchmark

// Two steps, because ## does not expand its operands: the outer macro lets __COUNTER__ become a
// number before the inner one joins it to the name.
#define BENCHMARK_NAME_JOIN2(a, b) a##b
#define BENCHMARK_NAME_JOIN(a, b) BENCHMARK_NAME_JOIN2(a, b)
// Registers fn under its own spelling before main starts. The counter gives each pointer its own
// name, so the macro can be used many times in a source file, and options can be chained after it.
#define BENCHMARK(fn)                                           \
  static ::benchmark::internal::Benchmark* BENCHMARK_NAME_JOIN( \
      benchmark_registered_, __COUNTER__) = ::benchmark::RegisterBenchmark(#fn, fn)

// The closing declaration of main repeats the one just defined and takes the semicolon written
// after the macro.
#define BENCHMARK_MAIN()                                                \
  int main(int argc, char** argv) {                                     \
    ::benchmark::Initialize(&argc, argv);                               \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    ::benchmark::RunSpecifiedBenchmarks();                              \
    ::benchmark::Shutdown();                                            \
    return 0;                                                           \
  }                                                                     \
  int main(int, char**)
