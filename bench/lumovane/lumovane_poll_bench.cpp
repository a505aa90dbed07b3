// Benchmark of Instrument_IsDataAvailable while a spectrum waits: the export's
// path over the LumoVane family (no traffic: the flag answers at once).
#include <benchmark/benchmark.h>

#include "core/context.h"
#include "core/export_layer.h"
#include "core/localisation.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/lumovane_strings.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"

namespace {

void BM_PollWithSpectrumWaiting(benchmark::State& state) {
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial(clock);
  plat::test::ScriptedUi ui;
  Localisation texts(LumoVaneBuiltInStrings());
  DriverContext context{serial, ui, clock, texts};
  CLumoVaneFamily family(context, CLumoVaneFamily::kAVariant);
  family.dataAvailable = true;
  for (auto _ : state) benchmark::DoNotOptimize(exports::IsDataAvailable(family));
}
BENCHMARK(BM_PollWithSpectrumWaiting);

}  // namespace

BENCHMARK_MAIN();
