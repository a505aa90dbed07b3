// Benchmark of a full Instrument_Measure cycle of TVK62_124 against tvk-sim
// pacing its bytes at the line rate: wall time as a ratio to the wire-time
// limit, and the driver process's CPU time as a share of the wall time.
//
//   tvk_cycle_bench [--cycles N] [--processing-ms MS] [RATE...]

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "sim/tvk/tvk_instrument.h"

namespace {

// Bytes on the wire in one Measure cycle, both ways, counted by running the
// same frames through a local copy of the simulated instrument.
struct WireCount {
  std::size_t bytes = 0;
  int commands = 0;
};

WireCount CountCycle(int rate) {
  tvksim::Options options;
  options.writtenBack = true;  // after Initialize the block has been written back
  tvksim::Instrument instrument(options);
  WireCount count;
  for (const std::string command : {"00", "220900", "07", " 5 9 0"}) {
    std::string frame(static_cast<std::size_t>(rate / 40), '\xFF');
    frame += ";" + command + "\r\n";
    count.bytes += frame.size();
    for (const auto& reply : instrument.Receive(frame)) count.bytes += reply.bytes.size();
    ++count.commands;
  }
  return count;
}

bool RunRate(int rate, int cycles, int processingMs, bench::CycleResult& result) {
  const bench::SimulatorInScratch sim(
      "tvk-bench", TVK_SIM_PATH,
      {"--pace", "--processing-ms", std::to_string(processingMs), "--write-settings", "TVK.CAL",
       "--baud", std::to_string(rate)});
  // A fresh copy of the plug-in per rate: its settings are read at the first Initialize.
  if (!bench::TimeMeasureCycles(TVK_DRIVER_PATH, cycles, result)) return false;
  const WireCount wire = CountCycle(rate);
  result.limit = wire.bytes * 10.0 / rate + wire.commands * processingMs / 1000.0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::CycleBenchMain(argc, argv, RunRate);
}
