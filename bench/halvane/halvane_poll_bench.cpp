// Benchmark of Halvane450's Instrument_IsDataAvailable while a spectrum waits: the answer
// comes from the flag alone, with no traffic on the line.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "bench/common/bench_support.h"

namespace {

using IntFn = int (*)();

// Set in main once the driver is loaded and has a spectrum waiting. The benchmark calls through
// it, so it must not run before then or after the dlclose.
IntFn gIsDataAvailable = nullptr;

void BM_IsDataAvailableWithSpectrumWaiting(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gIsDataAvailable());
}
BENCHMARK(BM_IsDataAvailableWithSpectrumWaiting);

}  // namespace

// The simulator is declared first, so it is destroyed last: it is stopped and its directory
// removed only after the driver is closed.
int main(int argc, char** argv) {
  const bench::SimulatorInScratch sim("halvane-poll-bench", HALVANE_SIM_PATH,
                                      {"--write-settings", "Vantrel.CAL", "--baud", "115200",
                                       "--condition", "RIN", "--calibrated"});
  int rc = 1;
  void* lib = dlopen(HALVANE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib != nullptr) {
    auto initialize = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Initialize"));
    auto measure = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Measure"));
    gIsDataAvailable = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_IsDataAvailable"));
    // Benchmarks run only when Initialize and Measure both returned 1 and a spectrum is reported
    // waiting. Otherwise rc stays 1.
    if (initialize && measure && gIsDataAvailable && initialize() == 1 && measure() == 1 &&
        gIsDataAvailable() == 1) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      rc = 0;
    } else {
      std::fprintf(stderr, "the driver did not measure against halvane-sim\n");
    }
    dlclose(lib);
  } else {
    std::fprintf(stderr, "cannot load %s: %s\n", HALVANE_DRIVER_PATH, dlerror());
  }
  return rc;
}
