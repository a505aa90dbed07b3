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

// The operator, who answers through the scripted operator and, at the
// instrument, takes the tile off the port and puts the next sample there when
// confirming "Position Sample To be measured on port".
class OperatorAtInstrument : public plat::Ui {
 public:
  OperatorAtInstrument(plat::test::ScriptedUi& ui, halvanesim::Instrument& sim)
      : ui_(ui), sim_(sim) {}

  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 plat::Buttons buttons) override {
    const int answer = ui_.MessageBox(owner, text, caption, buttons);
    if (answer == form::kIdOk && text == u"Position Sample To be measured on port") {
      sim_.PlaceSample();
    }
    return answer;
  }
  int RunModal(form::DialogLogic& dialog, form::Form* owner) override {
    return ui_.RunModal(dialog, owner);
  }
  int RunSheet(form::SheetLogic& sheet) override { return ui_.RunSheet(sheet); }
  std::unique_ptr<plat::Modeless> ShowModeless(form::DialogLogic& dialog) override {
    return ui_.ShowModeless(dialog);
  }
  std::unique_ptr<plat::Modeless> ShowModeless(form::DialogLogic& dialog,
                                               form::Form* owner) override {
    return ui_.ShowModeless(dialog, owner);
  }
  bool OpenFiles(form::Form* owner, const plat::OpenFileOptions& options,
                 std::vector<std::u16string>& paths) override {
    return ui_.OpenFiles(owner, options, paths);
  }
  void SetWaitCursor(bool busy) override { ui_.SetWaitCursor(busy); }
  void PumpMessages() override { ui_.PumpMessages(); }

 private:
  plat::test::ScriptedUi& ui_;
  halvanesim::Instrument& sim_;
};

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

  // The exchanges as the line saw them, one entry from each purge on: the
  // bytes written and the per-byte wait of each read after them, in order
  // ("S   00B3: 1000 2000*": the frame, the acknowledgement's wait, the
  // reply's wait, the driver's own '*'). What comes before the first purge
  // (the wake-up) is an entry of its own.
  std::vector<std::string> Trace() const {
    std::vector<std::string> out;
    std::size_t write = 0;
    std::size_t wait = 0;
    const auto& writes = line.Writes();
    const auto& waits = line.TimeoutLog();
    for (const plat::test::LineEvent event : line.Events()) {
      switch (event) {
        case plat::test::LineEvent::Purge:
          out.emplace_back();
          break;
        case plat::test::LineEvent::Open:
          ++wait;  // the time-outs the port opened with
          out.emplace_back();
          break;
        case plat::test::LineEvent::Write:
          if (out.empty()) out.emplace_back();
          out.back().append(writes[write].begin(), writes[write].end());
          ++write;
          break;
        case plat::test::LineEvent::Timeouts:
          if (out.empty()) out.emplace_back();
          out.back() += " " + std::to_string(waits[wait].readTotalConstant);
          ++wait;
          break;
        case plat::test::LineEvent::Close:
          break;
      }
    }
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
  halvanesim::Instrument sim;
  OperatorAtInstrument atInstrument{ui, sim};
  Localisation texts{HalvaneBuiltInStrings()};
  DriverContext context{serial, atInstrument, clock, texts};
  halvanesim::LinePeer peer{sim};
  plat::test::LineEnd& line = serial.AddPort(u"COM5", &peer);
  CHalvaneFamily family{context};
};
