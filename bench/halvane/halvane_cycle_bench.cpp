// Benchmark of a full Instrument_Measure cycle of Halvane450 with specular
// 'B' (both sets) against halvane-sim pacing its bytes at the line rate: wall
// time as a ratio to the wire-time limit, and the driver process's CPU time as
// a share of the wall time.
//
//   halvane_cycle_bench [--cycles N] [--processing-ms MS] [RATE...]
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/halvane/halvane_instrument.h"

namespace {

namespace fs = std::filesystem;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes on the wire per Measure cycle with 'B', both ways, counted by running
// the same frames through a local copy of the simulated instrument: the
// connection, the warm-up cycle, then `cycles` measured ones (the readings'
// lengths differ from sample to sample).
struct WireCount {
  double bytes = 0;
  int replies = 0;
};

WireCount CountCycles(int cycles) {
  halvanesim::Instrument instrument;
  std::size_t bytes = 0;
  auto exchange = [&](const std::string& frame) {
    bytes += frame.size() + 1;  // and the driver's "*" after the reply
    for (const auto& reply : instrument.Receive(frame)) bytes += reply.bytes.size();
    instrument.Receive("*");
  };
  instrument.Receive("*:");
  exchange("H   00A8:");
  exchange("S   00B3:");
  const std::vector<std::string> cycle = {
      "S   00B3:", "M1@ 00DE:", "GE  00CC:", "M1@ 00DE:", "GI  00D0:"};
  for (const std::string& frame : cycle) exchange(frame);  // warm-up
  bytes = 0;
  for (int i = 0; i < cycles; ++i) {
    for (const std::string& frame : cycle) exchange(frame);
  }
  return {static_cast<double>(bytes) / cycles, static_cast<int>(cycle.size())};
}

struct Result {
  double wall, limit, cpuShare;
};

bool RunRate(int rate, int cycles, int processingMs, Result& result) {
  const fs::path dir = fs::temp_directory_path() / ("halvane-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

  int out[2];
  if (pipe(out) != 0) return false;
  const std::string rateText = std::to_string(rate);
  const std::string processingText = std::to_string(processingMs);
  const pid_t sim = fork();
  if (sim == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(HALVANE_SIM_PATH, HALVANE_SIM_PATH, "--pace", "--processing-ms", processingText.c_str(),
          "--write-settings", "Vantrel.CAL", "--baud", rateText.c_str(), "--condition", "RBN",
          "--calibrated", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') {
  }
  close(out[0]);

  void* lib = dlopen(HALVANE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
  bool ok = lib != nullptr;
  if (ok) {
    using IntFn = int (*)();
    using FetchFn = bool (*)(float*);
    auto initialize = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Initialize"));
    auto measure = reinterpret_cast<IntFn>(dlsym(lib, "Instrument_Measure"));
    auto fetch = reinterpret_cast<FetchFn>(dlsym(lib, "Instrument_GetReflectances"));
    ok = initialize && measure && fetch && initialize() == 1;
    float spectrum[90];
    if (ok) ok = measure() == 1 && fetch(spectrum);  // warm-up
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < cycles; ++i) ok = measure() == 1 && fetch(spectrum);
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = CpuSeconds();
    const WireCount wire = CountCycles(cycles);
    result.wall = std::chrono::duration<double>(t1 - t0).count() / cycles;
    result.limit = wire.bytes * 10.0 / rate + wire.replies * processingMs / 1000.0;
    result.cpuShare = (cpu1 - cpu0) / (result.wall * cycles);
    dlclose(lib);
  } else {
    std::fprintf(stderr, "cannot load %s: %s\n", HALVANE_DRIVER_PATH, dlerror());
  }
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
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
    Result r{};
    if (!RunRate(rate, cycles, processingMs, r)) {
      std::printf("%-8d failed\n", rate);
      ++failures;
      continue;
    }
    std::printf("%-8d %12.4f %12.4f %8.4f %9.3f%%\n", rate, r.wall, r.limit, r.wall / r.limit,
                100.0 * r.cpuShare);
  }
  return failures == 0 ? 0 : 1;
}
