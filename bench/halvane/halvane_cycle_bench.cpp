// Benchmark of a full Instrument_Measure cycle of Halvane450 with specular
// 'B' (both sets) against halvane-sim pacing its bytes at the line rate: wall
// time as a ratio to the wire-time limit, and the driver process's CPU time as
// a share of the wall time.
//
//   halvane_cycle_bench [--cycles N] [--processing-ms MS] [RATE...]
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "sim/halvane/halvane_instrument.h"

namespace {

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

bool RunRate(int rate, int cycles, int processingMs, bench::CycleResult& result) {
  const bench::SimulatorInScratch sim(
      "halvane-bench", HALVANE_SIM_PATH,
      {"--pace", "--processing-ms", std::to_string(processingMs), "--write-settings", "Vantrel.CAL",
       "--baud", std::to_string(rate), "--condition", "RBN", "--calibrated"});
  void* lib = dlopen(HALVANE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", HALVANE_DRIVER_PATH, dlerror());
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
  const double cpu0 = bench::CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; ok && i < cycles; ++i) ok = measure() == 1 && fetch(spectrum);
  const auto t1 = std::chrono::steady_clock::now();
  const double cpu1 = bench::CpuSeconds();
  const WireCount wire = CountCycles(cycles);
  result.wall = std::chrono::duration<double>(t1 - t0).count() / cycles;
  result.limit = wire.bytes * 10.0 / rate + wire.replies * processingMs / 1000.0;
  result.cpuShare = (cpu1 - cpu0) / (result.wall * cycles);
  dlclose(lib);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::CycleBenchMain(argc, argv, RunRate);
}
