// Benchmark of Halvane450's Instrument_IsDataAvailable while a spectrum waits: the answer
// comes from the flag alone, with no traffic on the line.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using IntFn = int (*)();

IntFn gIsDataAvailable = nullptr;

void BM_IsDataAvailableWithSpectrumWaiting(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gIsDataAvailable());
}
BENCHMARK(BM_IsDataAvailableWithSpectrumWaiting);

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir =
      fs::temp_directory_path() / ("halvane-poll-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t sim = fork();
  if (sim == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(HALVANE_SIM_PATH, HALVANE_SIM_PATH, "--write-settings", "Vantrel.CAL", "--baud", "115200",
          "--condition", "RIN", "--calibrated", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') {
  }
  close(out[0]);

  int rc = 1;
  void* lib = dlopen(HALVANE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib != nullptr) {
    auto initialize = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Initialize"));
    auto measure = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Measure"));
    gIsDataAvailable = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_IsDataAvailable"));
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
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return rc;
}
