// A LumoVane family on the in-memory line with the simulated instrument, the
// scripted operator (who moves the base model's port when asked) and virtual
// time, in a fresh working directory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/lumovane_strings.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/lumovane/lumovane_instrument.h"
#include "sim/lumovane/lumovane_line_peer.h"
#include "sim/lumovane/lumovane_port_operator.h"
#include "support/scratch_dir.h"

using lumovanesim::PortOperator;

class LumoVaneRig : public testing::Test {
 protected:
  LumoVaneRig() {
    // Boxes with only OK are answered OK; OK/Cancel and Yes/No/Cancel take steps.
    ui.AnswerOkBoxes(true);
  }

  CLumoVaneFamily& family() { return *family_; }

  // Rebuilds the family as the A variant, with an instrument that says so.
  void UseAVariant(lumovanesim::Options options = {}) {
    options.modelLetter = 'A';
    Instrument(options);
    family_ = std::make_unique<CLumoVaneFamily>(context, CLumoVaneFamily::kAVariant);
  }
  // Rebuilds the family as the base model, with an instrument that says so.
  void UseBaseModel(lumovanesim::Options options = {}) {
    options.modelLetter = 'L';
    Instrument(options);
    family_ = std::make_unique<CLumoVaneFamily>(context, CLumoVaneFamily::kBaseModel);
  }

  // Replaces the simulated instrument (its options take effect from the start).
  void Instrument(lumovanesim::Options options) {
    sim = lumovanesim::Instrument(std::move(options));
  }

  // The record as a configured installation has it: COM5 at 9600, 8N1.
  void Configure() {
    PortSettings& p = family().settings.port;
    p = PortSettings{};
    std::u16string_view name = u"COM5";
    std::copy(name.begin(), name.end(), p.portName);
    p.baudRate = 9600;
    p.parity = 'N';
    p.dataBits = '8';
    p.stopBits[0] = '1';
  }

  // Opens the port and reads the status, as a successful Initialize leaves them.
  void OpenPort() {
    Configure();
    ASSERT_TRUE(family().port.Open(family().settings.port));
    family().status.Refresh();
    line.ClearLog();
    mark_ = sim.Commands().size();
  }

  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> out;
    for (const auto* r : ui.Boxes()) out.push_back(r->text + u" | " + r->caption);
    return out;
  }
  // Commands heard since OpenPort (or the start), without their CR and the first `skip` of them.
  std::vector<std::string> CommandsFrom(std::size_t skip = 0) const {
    const auto& all = sim.Commands();
    const std::size_t from = std::min(all.size(), mark_ + skip);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  }
  std::u16string SerialNumber() {
    const auto& field = family().settings.serialNumber;
    std::u16string s;
    for (std::size_t i = 0; i < std::size(field) && field[i] != 0; ++i) s.push_back(field[i]);
    return s;
  }

  test_support::ScratchDir scratch;
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  plat::test::ScriptedUi ui;
  lumovanesim::Instrument sim;
  PortOperator operatorUi{ui, [this] { sim.TogglePort(); }};
  Localisation texts{LumoVaneBuiltInStrings()};
  DriverContext context{serial, operatorUi, clock, texts};
  lumovanesim::LinePeer peer{sim};
  plat::test::LineEnd& line = serial.AddPort(u"COM5", &peer);

 private:
  std::size_t mark_ = 0;
  std::unique_ptr<CLumoVaneFamily> family_ = std::make_unique<CLumoVaneFamily>(context);
};
