// A Halvane family on the in-memory line with the simulated instrument, the
// scripted operator and virtual time, in a fresh working directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "halvane/halvane_family.h"
#include "halvane/halvane_strings.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/halvane/halvane_instrument.h"
#include "sim/halvane/halvane_line_peer.h"
#include "support/scratch_dir.h"

class HalvaneRig : public testing::Test {
 protected:
  // The record as a configured installation has it: COM5 at 19200, 8N1, and
  // the simulated tile's values.
  void Configure() {
    PortSettings& p = family.settings.port;
    p = PortSettings{};
    const std::u16string_view name = u"COM5";
    std::copy(name.begin(), name.end(), p.portName);
    p.baudRate = 19200;
    p.parity = 'N';
    p.dataBits = '8';
    p.stopBits[0] = '1';
    for (int set = 0; set < 2; ++set) {
      for (int i = 0; i < kWhiteValues; ++i) {
        family.settings.whiteTile[set][i] = halvanesim::Instrument::TileValue(set, i);
      }
    }
  }

  // Replaces the simulated instrument (its options take effect from the start).
  void Instrument(halvanesim::Options options) { sim = halvanesim::Instrument(std::move(options)); }

  // Configures, opens the port and connects; the connection must succeed.
  void Connect() {
    Configure();
    ASSERT_TRUE(family.Initialize('r')) << ui.Report();
    line.ClearLog();
  }

  // The condition chosen on the settings page, with an entry calibrated now.
  void Calibrated(char mode, char aperture, char specular) {
    family.settings.SelectCondition(mode, aperture, specular);
    ui.Box(u"OK").Box(u"OK").Box(u"OK");
    ASSERT_TRUE(family.Calibrate()) << ui.Report();
    ASSERT_TRUE(ui.Consumed()) << ui.Report();
    ui = plat::test::ScriptedUi();
    line.ClearLog();
  }

  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> out;
    for (const auto* r : ui.Boxes()) out.push_back(r->text + u" | " + r->caption);
    return out;
  }

  // Every frame the driver wrote, in order ("S   00B3:", "*", ...).
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& w : line.Writes()) out.emplace_back(w.begin(), w.end());
    return out;
  }

  test_support::ScratchDir scratch;
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  plat::test::ScriptedUi ui;
  Localisation texts{HalvaneBuiltInStrings()};
  DriverContext context{serial, ui, clock, texts};
  halvanesim::Instrument sim;
  halvanesim::LinePeer peer{sim};
  plat::test::LineEnd& line = serial.AddPort(u"COM5", &peer);
  CHalvaneFamily family{context};
};
