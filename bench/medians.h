// How the sprite surface's benches take their figures on a shared machine. Unless the command
// line says how to repeat, each benchmark runs 9 times for 0.1 s, in a random order with the
// other benchmarks' runs (the baseline's among them), and the figures are medians of those runs:
// a busy moment of the machine then falls on a run or two of any benchmark, instead of on the
// whole of one of them, or on the baseline alone.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench_medians {

// argv with the repetitions in turns added, unless it has a --benchmark_repetitions of its own;
// the pointers stay valid as long as argv.
inline std::vector<char*> InTurns(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=9";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char minTime[] = "--benchmark_min_time=0.1";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  bool repeated = false;
  for (int i = 1; i < argc; ++i)
    repeated = repeated || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!repeated) {
    // Upstream's own flags, which the win32 timing takes as well; a min_time given on the command
    // line comes later and wins.
    args.insert(args.begin() + 1, {repetitions, interleave, minTime, aggregates});
  }
  args.push_back(nullptr);
  return args;
}

// Each benchmark's time per iteration (CPU or wall-clock), in its runs' unit: the "median"
// aggregate of repeated runs, or the median of the runs reported one by one.
class MedianTimes {
 public:
  explicit MedianTimes(bool cpu) : cpu_(cpu) {}

  void Add(const std::vector<benchmark::BenchmarkReporter::Run>& runs) {
    using Run = benchmark::BenchmarkReporter::Run;
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double time = cpu_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = time;
      } else {
        runs_[name].push_back(time);
      }
    }
  }

  // 0 when the benchmark did not run.
  double Of(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    auto r = runs_.find(name);
    if (r == runs_.end() || r->second.empty()) return 0;
    std::vector<double> times = r->second;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, time] : medians_) names.push_back(name);
    for (const auto& [name, times] : runs_)
      if (medians_.count(name) == 0) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  bool cpu_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> runs_;
};

}  // namespace bench_medians
