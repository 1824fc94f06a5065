// Building a file list of folders with 10,000 and 100,000 files, through the simulated host as a
// program builds one, beside one plain opendir/readdir/lstat pass over the same folder in the same
// run (the build makes two passes, so 2 x that pass is the floor; target at most 3 x). Then
// SortByModificationDate of 100,000 entries beside std::sort of the same dates (target at most
// 2 x). After the runs it prints each ratio and its target.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "file_list.h"
#include "host_sim.h"

namespace {

using hostsim::ObjectRef;

hostsim::Host* gHost = nullptr;
std::map<int, std::string> gFolders;  // file count -> Linux path

std::string MakeFolder(const std::filesystem::path& base, int files) {
  const std::filesystem::path folder = base / ("files-" + std::to_string(files));
  std::filesystem::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    const std::string name = (folder / ("file" + std::to_string(i) + ".dat")).string();
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
  }
  return folder.string();
}

std::string ZPath(const std::string& linux) {
  std::string out = "Z:" + linux;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// The floor: one plain pass that reads every name and lstat()s its path.
void PlainPass(benchmark::State& state, int files) {
  const std::string& folder = gFolders[files];
  std::string path;
  for (auto _ : state) {
    DIR* dir = opendir(folder.c_str());
    size_t seen = 0;
    struct stat st;
    while (dirent* e = readdir(dir)) {
      path.assign(folder).append("/").append(e->d_name);
      if (lstat(path.c_str(), &st) == 0) seen += st.st_size + 1;
    }
    closedir(dir);
    benchmark::DoNotOptimize(seen);
  }
}

void BuildFileList(benchmark::State& state, int files) {
  ObjectRef folder = gHost->makeFolderItem(ZPath(gFolders[files]));
  // One build before timing: the stand-in's first read of every file's stored attributes is a
  // one-time cost that real Win32 listings do not have (the directory gives the attributes).
  // The issue note gives the cold figure too.
  {
    ObjectRef warm = gHost->newInstance("FileListZVK");
    gHost->callMethod<void>(warm.get(), "Constructor", folder);
  }
  for (auto _ : state) {
    ObjectRef list = gHost->newInstance("FileListZVK");
    gHost->callMethod<void>(list.get(), "Constructor", folder);
    benchmark::DoNotOptimize(list.get());
  }
}

constexpr int kSortEntries = 100000;

std::vector<double> RandomDates() {
  std::mt19937_64 random(5);
  std::vector<double> dates(kSortEntries);
  for (double& d : dates)
    d = static_cast<double>(3.0e9 + static_cast<double>(random() % 400000000));
  return dates;
}

void StdSort(benchmark::State& state) {
  const std::vector<double> dates = RandomDates();
  std::vector<double> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = dates;
    state.ResumeTiming();
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
}

// The sort itself on a table of entries, each a separate block as the build makes them.
void SortByModificationDate(benchmark::State& state) {
  const std::vector<double> dates = RandomDates();
  std::vector<folderscope::FileListEntry*> entries, table;
  for (double d : dates) {
    auto* e = new folderscope::FileListEntry();
    e->modificationDate = d;
    entries.push_back(e);
  }
  for (auto _ : state) {
    state.PauseTiming();
    table = entries;
    state.ResumeTiming();
    folderscope::SortEntriesByDate(table.data(), 0, kSortEntries - 1,
                                   folderscope::DateField::Modification);
    benchmark::DoNotOptimize(table.data());
  }
  for (auto* e : entries) delete e;
}

struct Ratio {
  std::string name, baseline;
  double target;  // at most, as a multiple of the baseline
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios(const std::vector<Ratio>& ratios) const {
    std::printf("\n%-40s %10s %8s\n", "against its baseline", "ratio", "target");
    for (const Ratio& r : ratios) {
      auto a = times_.find(r.name), b = times_.find(r.baseline);
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      const double ratio = a->second / b->second;
      std::printf("%-40s %10.2f %8.2f%s\n", r.name.c_str(), ratio, r.target,
                  ratio > r.target ? "  above target" : "");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  hostsim::Host host;
  if (!host.load(hostsim::Host::PluginPath("folderscope"))) {
    std::fprintf(stderr, "cannot load folderscope: %s\n", host.problemReport().c_str());
    return 1;
  }
  gHost = &host;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("folderscope-bench-" + std::to_string(getpid()));
  std::vector<Ratio> ratios;
  for (int files : {10000, 100000}) {
    gFolders[files] = MakeFolder(base, files);
    const std::string plain = "readdir+lstat/" + std::to_string(files);
    const std::string build = "BuildFileList/" + std::to_string(files);
    benchmark::RegisterBenchmark(plain.c_str(), PlainPass, files)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(build.c_str(), BuildFileList, files)
        ->Unit(benchmark::kMillisecond);
    ratios.push_back({build, plain, 3.0});
  }
  benchmark::RegisterBenchmark("std::sort/100000", StdSort)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SortByModificationDate/100000", SortByModificationDate)
      ->Unit(benchmark::kMillisecond);
  ratios.push_back({"SortByModificationDate/100000", "std::sort/100000", 2.0});

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(ratios);
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(base, error);
  return host.problemReport().empty() ? 0 : 1;
}
