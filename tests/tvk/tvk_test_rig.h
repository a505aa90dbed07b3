// A TVK family on the in-memory line with the simulated instrument, the
// scripted operator and virtual time, in a fresh working directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/tvk/tvk_instrument.h"
#include "sim/tvk/tvk_line_peer.h"
#include "tvk/tvk_family.h"
#include "tvk/tvk_strings.h"

class TvkRig : public testing::Test {
 protected:
  TvkRig() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // A random part keeps builds that run their suites at the same time apart.
    std::string name = std::string("tvk-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(std::random_device{}());
    std::replace(name.begin(), name.end(), '/', '_');
    directory_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }
  ~TvkRig() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  // The record as a configured installation has it: COM5 at `baud`, 8N1.
  void Configure(std::int32_t baud = 9600) {
    PortSettings& p = family.settings.port;
    p = PortSettings{};
    std::u16string_view name = u"COM5";
    std::copy(name.begin(), name.end(), p.portName);
    p.baudRate = baud;
    p.parity = 'N';
    p.dataBits = '8';
    p.stopBits[0] = '1';
  }

  // Replaces the simulated instrument (its options take effect from the start).
  void Instrument(tvksim::Options options) { sim = tvksim::Instrument(std::move(options)); }

  // Opens the port directly, as a successful Initialize leaves it.
  void OpenPort() {
    Configure();
    ASSERT_TRUE(family.port.Open(family.settings.port));
  }

  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> out;
    for (const auto* r : ui.Boxes()) out.push_back(r->text + u" | " + r->caption);
    return out;
  }

  static std::u16string Field(const char16_t* units, std::size_t capacity) {
    std::u16string s;
    for (std::size_t i = 0; i < capacity && units[i] != 0; ++i) s.push_back(units[i]);
    return s;
  }
  std::vector<plat::Buttons> BoxButtons() const {
    std::vector<plat::Buttons> out;
    for (const auto* r : ui.Boxes()) out.push_back(r->buttons);
    return out;
  }

  std::u16string SerialNumber() const {
    return Field(family.settings.serialNumber, std::size(family.settings.serialNumber));
  }

  std::filesystem::path directory_;
  std::filesystem::path previous_;

  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  plat::test::ScriptedUi ui;
  Localisation texts{TvkBuiltInStrings()};
  DriverContext context{serial, ui, clock, texts};
  tvksim::Instrument sim;
  tvksim::LinePeer peer{sim};
  plat::test::LineEnd& line = serial.AddPort(u"COM5", &peer);
  CTVK62Family family{context};
};
