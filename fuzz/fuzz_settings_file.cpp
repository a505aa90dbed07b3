// Fuzz target for settings files: the fuzzer's bytes are a driver's
// <baseName>.CAL, of the record's size or of any other size. The driver loads
// it while connecting, shows its configuration sheet on it (OK, so the record
// is saved again), answers every export that reads the record into buffers of
// exactly the stated sizes, and, connected to the simulated instrument,
// calibrates and measures with it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/context.h"
#include "core/export_layer.h"
#include "core/localisation.h"
#include "core/serial_port.h"
#include "halvane/halvane_export_table.h"
#include "halvane/halvane_family.h"
#include "lumovane/lumovane_export_table.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/halvane/halvane_line_peer.h"
#include "sim/lumovane/lumovane_line_peer.h"
#include "sim/lumovane/lumovane_port_operator.h"
#include "sim/tvk/tvk_line_peer.h"
#include "tvk/tvk_export_table.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every run works in one scratch folder of its own, made at the first input
// (so the corpus folders must be given as absolute paths, as fuzz.sh does).
void EnterScratchFolder() {
  static const bool entered = [] {
    std::error_code error;
    auto dir = std::filesystem::temp_directory_path(error) / "fuzz_settings_file";
    dir += std::to_string(std::rand());
    std::filesystem::create_directories(dir, error);
    std::filesystem::current_path(dir, error);
    return !error;
  }();
  Check(entered);
}

std::string FileName(std::u16string_view baseName) {
  std::string name(baseName.begin(), baseName.end());  // the base names are ASCII
  return name + ".CAL";
}

// A port the in-memory line has: COM1 at 9600 8N1.
PortSettings SimulatorPort() {
  PortSettings p{};
  std::copy_n(u"COM1", 4, p.portName);
  p.baudRate = 9600;
  p.parity = 'N';
  p.dataBits = '8';
  p.stopBits[0] = '1';
  return p;
}

// Host buffers of exactly the sizes the exported functions state.
template <class Family>
void ReadExports(Family& family, const ExportTable& table) {
  auto serial = std::make_unique<char[]>(kSerialNumberLimit + 1);
  (void)exports::GetSerialNo(family, serial.get());
  auto model = std::make_unique<char[]>(table.modelLimit + 1);
  (void)exports::GetModel(family, table, model.get());
  // The longest configuration string is "R 45/0" and its terminator.
  auto config = std::make_unique<char[]>(7);
  Check(exports::GetConfigString(family, config.get()) <= 7);
  (void)exports::IsReflectance(family, table);
  (void)exports::GetLoWavelength(family, table);
  (void)exports::GetHiWavelength(family, table);
}

template <class Family, class... InitArg>
void Drive(Family& family, const ExportTable& table, plat::test::ScriptedUi& ui,
           InitArg... initArg) {
  // Connecting loads the file; a prompt or sheet it shows is cancelled.
  ui = plat::test::ScriptedUi();
  ui.AnswerOkBoxes(true);
  const bool connected = exports::Initialize(family, table, initArg...) == 1;
  ReadExports(family, table);

  // The sheet shows the loaded record and saves it on OK.
  ui = plat::test::ScriptedUi();
  ui.AnswerOkBoxes(true);
  ui.Sheet({plat::test::act::Ok()});
  exports::Configure(family, table);
  ReadExports(family, table);
  // A record the sheet saved loads again unchanged.
  const bool saved = std::any_of(ui.Log().begin(), ui.Log().end(), [](const auto& shown) {
    return shown.kind == plat::test::Shown::Sheet && shown.result == form::kIdOk;
  });
  if (saved) {
    auto reloaded = family.settings;
    if (LoadFromFile(reloaded, family.baseName)) {
      Check(std::memcmp(&reloaded, &family.settings, sizeof(reloaded)) == 0);
    }
  }

  if (connected) {
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
    for (int i = 0; i < 6; ++i) ui.Box(u"OK");
    (void)exports::Calibrate(family);
    (void)exports::Measure(family);
    (void)exports::IsDataAvailable(family);
    auto spectrum = std::make_unique<float[]>(kSpectrumSlots);
    (void)exports::GetReflectances(family, spectrum.get());
  }
}

}  // namespace

// Input: a selector byte, then the file. Selector bits 0-1: the driver (TVK,
// Halvane, LumoVane, LumoVane A); bit 2: cut or pad the file to the record's
// size; bit 3: point the record's port at the simulated instrument.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  EnterScratchFolder();
  const int which = data[0] & 3;
  const bool recordSized = (data[0] & 4) != 0;
  const bool simulatorPort = (data[0] & 8) != 0;
  std::vector<char> file(data + 1, data + size);

  plat::test::FakeClock clock;
  plat::test::MemorySerial serial(clock);
  plat::test::ScriptedUi ui;

  // Writes the file as the record of `recordSize` bytes would be stored.
  auto writeFile = [&](std::u16string_view baseName, std::size_t recordSize) {
    if (recordSized) file.resize(recordSize);
    if (simulatorPort) {
      if (file.size() < sizeof(PortSettings)) file.resize(sizeof(PortSettings));
      const PortSettings port = SimulatorPort();
      std::memcpy(file.data(), &port, sizeof(port));
    }
    std::ofstream out(FileName(baseName), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  };

  if (which == 0) {
    tvksim::Instrument sim;
    tvksim::LinePeer peer(sim);
    serial.AddPort(u"COM1", &peer);
    Localisation texts{TvkBuiltInStrings()};
    DriverContext context{serial, ui, clock, texts};
    CTVK62Family family(context);
    writeFile(family.baseName, sizeof(family.settings));
    Drive(family, kTvkExportTable, ui);
    std::filesystem::remove(FileName(family.baseName));
  } else if (which == 1) {
    halvanesim::Instrument sim;
    halvanesim::LinePeer peer(sim);
    serial.AddPort(u"COM1", &peer);
    Localisation texts{HalvaneBuiltInStrings()};
    DriverContext context{serial, ui, clock, texts};
    CHalvaneFamily family(context);
    writeFile(family.baseName, sizeof(family.settings));
    Drive(family, kHalvaneExportTable, ui, kHalvaneIdentity);
    std::filesystem::remove(FileName(family.baseName));
  } else {
    lumovanesim::Options options;
    options.modelLetter = which == 2 ? 'L' : 'A';
    lumovanesim::Instrument sim(options);
    lumovanesim::LinePeer peer(sim);
    serial.AddPort(u"COM1", &peer);
    lumovanesim::PortOperator operatorUi(ui, [&sim] { sim.TogglePort(); });
    Localisation texts{LumoVaneBuiltInStrings()};
    DriverContext context{serial, operatorUi, clock, texts};
    CLumoVaneFamily family(context,
                           which == 2 ? CLumoVaneFamily::kBaseModel : CLumoVaneFamily::kAVariant);
    writeFile(family.baseName, sizeof(family.settings));
    Drive(family, kLumoVaneExportTable, ui);
    std::filesystem::remove(FileName(family.baseName));
  }
  return 0;
}
