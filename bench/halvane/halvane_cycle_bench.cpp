// Benchmark of a full Instrument_Measure cycle of Halvane450 with specular
// 'B' (both sets) against halvane-sim pacing its bytes at the line rate: wall
// time as a ratio to the wire-time limit, and the driver process's CPU time as
// a share of the wall time.
//
//   halvane_cycle_bench [--cycles N] [--processing-ms MS] [RATE...]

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
  if (!bench::TimeMeasureCycles(HALVANE_DRIVER_PATH, cycles, result)) return false;
  const WireCount wire = CountCycles(cycles);
  result.limit = wire.bytes * 10.0 / rate + wire.replies * processingMs / 1000.0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::CycleBenchMain(argc, argv, RunRate);
}
