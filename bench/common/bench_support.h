// What the plug-in benchmarks share: a simulator program in a fresh working
// directory, the process's CPU time, and the command line and table of the
// Measure-cycle benchmarks.
#pragma once

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/common/sim_process.h"

namespace bench {

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A simulator started in a fresh temporary directory (made the current one)
// and serving once its port line arrived; stopped and removed at the end.
class SimulatorInScratch {
 public:
  SimulatorInScratch(const std::string& name, const char* program, std::vector<std::string> args)
      : dir_(EnterScratch(name)), process_(program, std::move(args)) {}
  ~SimulatorInScratch() {
    process_.Stop();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir_);
  }
  SimulatorInScratch(const SimulatorInScratch&) = delete;
  SimulatorInScratch& operator=(const SimulatorInScratch&) = delete;

 private:
  static std::filesystem::path EnterScratch(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return dir;
  }

  std::filesystem::path dir_;
  simproc::SimulatorProcess process_;
};

struct CycleResult {
  double wall = 0;      // seconds per cycle
  double limit = 0;     // wire-time limit per cycle
  double cpuShare = 0;  // driver process CPU time / wall time
};

// Loads a fresh copy of the plug-in (its settings are read at the first
// Initialize), initialises it, warms up with one Measure + GetReflectances,
// then times `cycles` more: wall time per cycle and CPU share into `result`.
inline bool TimeMeasureCycles(const char* driverPath, int cycles, CycleResult& result) {
  void* lib = dlopen(driverPath, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", driverPath, dlerror());
    return false;
  }
  using IntFn = int (*)();
  using FetchFn = bool (*)(float*);
  auto initialize = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Initialize"));
  auto measure = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Measure"));
  auto fetch = reinterpret_cast<FetchFn>(dlsym(lib, "Instrument_GetReflectances"));
  bool ok = initialize && measure && fetch && initialize() == 1;
  float spectrum[90];
  if (ok) ok = measure() == 1 && fetch(spectrum);  // warm-up
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; ok && i < cycles; ++i) ok = measure() == 1 && fetch(spectrum);
  const auto t1 = std::chrono::steady_clock::now();
  const double cpu1 = CpuSeconds();
  result.wall = std::chrono::duration<double>(t1 - t0).count() / cycles;
  result.cpuShare = (cpu1 - cpu0) / (result.wall * cycles);
  dlclose(lib);
  return ok;
}

// [--cycles N] [--processing-ms MS] [RATE...] (9600 and 115200 by default);
// one table row per rate; exit code 1 when a rate failed.
inline int CycleBenchMain(
    int argc, char** argv,
    const std::function<bool(int rate, int cycles, int processingMs, CycleResult& result)>& run) {
  int cycles = 5;
  int processingMs = 20;
  std::vector<int> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cycles" && i + 1 < argc) {
      cycles = std::atoi(argv[++i]);
    } else if (a == "--processing-ms" && i + 1 < argc) {
      processingMs = std::atoi(argv[++i]);
    } else {
      rates.push_back(std::atoi(a.c_str()));
    }
  }
  if (rates.empty()) rates = {9600, 115200};
  if (cycles < 1) cycles = 1;
  int failures = 0;
  std::printf("%-8s %12s %12s %8s %10s\n", "bit/s", "cycle (s)", "wire (s)", "ratio", "cpu share");
  for (const int rate : rates) {
    CycleResult r;
    if (!run(rate, cycles, processingMs, r)) {
      std::printf("%-8d failed\n", rate);
      ++failures;
      continue;
    }
    std::printf("%-8d %12.4f %12.4f %8.4f %9.3f%%\n", rate, r.wall, r.limit, r.wall / r.limit,
                100.0 * r.cpuShare);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace bench
