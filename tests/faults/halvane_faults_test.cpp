// Every exchange of the Halvane operations - acknowledgement and reply - cut
// after each byte, garbled or late.
#include <algorithm>
#include <array>
#include <string>

#include "core/context.h"
#include "core/localisation.h"
#include "fault_table.h"
#include "halvane/general_page.h"
#include "halvane/halvane_family.h"
#include "halvane/halvane_strings.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/halvane/halvane_instrument.h"
#include "support/scratch_dir.h"

namespace {

namespace act = plat::test::act;
using Page = GeneralDlg;

const std::u16string kNotAcknowledged = u"Instrument command was not acknowledged";
const std::u16string kIncomplete = u"Data from instrument was incomplete";

// kSeveral: the instrument reports one configuration per specular set, so
// the driver looks configurations up ("HC  ") and names them in its readings.
template <bool kSeveral>
struct HalvaneWorld : faults::WorldBase {
  using Instrument = halvanesim::Instrument;
  static constexpr std::uint64_t kLongestWaitMs = 20000;  // the calibration steps
  static constexpr const char* kSettingsFile = "Vantrel.CAL";

  // One acknowledgement byte (the read stops after '*', at most 100 bytes),
  // then a reply with a ':' among its first 400 bytes.
  static faults::Verdict Classify(const std::string& arrived) {
    const std::size_t star = arrived.find('*');
    const std::size_t ack = star != std::string::npos && star < 100
                                ? star + 1
                                : std::min<std::size_t>(arrived.size(), 100);
    if (ack != 1) return {false, kNotAcknowledged};
    if (arrived.substr(1, 400).find(':') == std::string::npos) return {false, kIncomplete};
    return {};
  }

  HalvaneWorld() {
    if (kSeveral) {
      halvanesim::Options options;
      options.configurations = {"RIN", "REN"};
      sim = halvanesim::Instrument(options);
    }
    faults::SetPort(family.settings.port, u"COM5", 19200);
    for (int set = 0; set < 2; ++set) {
      for (int i = 0; i < kWhiteValues; ++i) {
        family.settings.whiteTile[set][i] = halvanesim::Instrument::TileValue(set, i);
      }
    }
    ui.AnswerOkBoxes(true);
  }
  // Connected, both specular sets on the large aperture chosen, calibrated when asked.
  void Connect(bool calibrated) {
    ASSERT_TRUE(family.Initialize('r')) << ui.Report();
    family.settings.SelectCondition('R', 'N', 'B');
    if (calibrated) {
      ui.Box(u"OK").Box(u"OK");
      ASSERT_TRUE(family.Calibrate()) << ui.Report();
    } else {
      ASSERT_TRUE(family.SaveSettings());
    }
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
  }

  Localisation texts{HalvaneBuiltInStrings()};
  DriverContext context{serial, ui, clock, texts};
  halvanesim::Instrument sim;
  faults::FaultyPeer<halvanesim::Instrument> peer{sim};
  plat::test::LineEnd& line = serial.AddPort(u"COM5", &peer);
  CHalvaneFamily family{context};
};

// Status queries are caught silently; every other exchange aborts with the error box.
std::optional<faults::Outcome> ErrorBoxUnlessStatus(const std::string& sent,
                                                    const std::u16string& message) {
  if (sent.rfind("S   ", 0) == 0) return std::nullopt;
  return faults::Outcome{false, message + u" | Instrument Error", true};
}

// The operator places the black trap (or blocks the lens) and the white tile when asked.
template <class World>
void AnswerCalibrationPrompts(World& w) {
  w.ui.AnswerOkBoxes(true);
  w.ui.Box(u"OK").Box(u"OK");
}

template <class World>
void ExpectCalibrated(World& w) {
  EXPECT_EQ(faults::LastBox(w.ui), u"Calibration Succeeded | Vantrel");
}

// Both rows hold the instrument's latest sample.
template <class World>
void ExpectLatestSample(World& w) {
  std::array<float, kSpectrumSlots> out{};
  ASSERT_TRUE(w.family.GetReflectances(out.data()));
  for (int set = 0; set < 2; ++set) {
    for (int j = 0; j < kWhiteValues; ++j) {
      EXPECT_NEAR(out[static_cast<std::size_t>(set * 45 + j + 2)],
                  w.sim.SampleReflectance(w.sim.Measurements(), set, j), 1e-4)
          << set << "/" << j;
    }
  }
}

template <class World>
std::vector<faults::Operation<World>> Operations() {
  return {
      {"Initialize",
       [](World& w) {
         ASSERT_TRUE(w.family.SaveSettings());
         faults::AnswerReconfigure(w.ui);
       },
       [](World& w) { return w.family.Initialize('r'); },
       // The wake-up's answer is ignored and the status query fails silently; a
       // failed hardware query closes the port and offers the configuration, and
       // after its OK the connection is made.
       [](const std::string&, const std::u16string&) {
         return std::optional<faults::Outcome>(faults::Outcome{true, u"", true});
       },
       [](World& w) {
         w.ui.AnswerOkBoxes(true);
         faults::AnswerReconfigure(w.ui);
       },
       [](World& w) {
         EXPECT_TRUE(w.line.IsOpen());
         EXPECT_EQ(w.family.GetHiWavelength(), 750);
       }},
      {"Calibrate",
       [](World& w) {
         w.Connect(false);
         AnswerCalibrationPrompts(w);
       },
       [](World& w) { return w.family.Calibrate(); }, ErrorBoxUnlessStatus,
       AnswerCalibrationPrompts<World>, ExpectCalibrated<World>},
      {"Measure", [](World& w) { w.Connect(true); }, [](World& w) { return w.family.Measure(); },
       ErrorBoxUnlessStatus, [](World& w) { w.ui.AnswerOkBoxes(true); }, ExpectLatestSample<World>},
      {"IsDataAvailable",
       [](World& w) {
         w.Connect(true);
         w.sim.StartMeasurementAtInstrument();
       },
       [](World& w) { return w.family.IsDataAvailable(); },
       // The poll's own status query fails silently; a failure inside the
       // measurement shows its box, and a row stored before it stays available.
       [](const std::string& sent, const std::u16string& message) {
         auto outcome = ErrorBoxUnlessStatus(sent, message);
         if (outcome) outcome->result.reset();
         return outcome;
       },
       [](World& w) {
         w.ui.AnswerOkBoxes(true);
         std::array<float, kSpectrumSlots> out{};
         w.family.GetReflectances(out.data());
         w.sim.StartMeasurementAtInstrument();
       },
       ExpectLatestSample<World>},
  };
}

// Shows the configuration sheet on its Settings page with the operator's
// `actions`, then Cancel; the date text the page showed last.
template <class World>
std::u16string SettingsPageDate(World& w, std::vector<plat::test::Action> actions) {
  std::u16string date;
  actions.push_back(act::Call([&](form::Form& f) { date = f.Text(Page::kDateText); }));
  actions.push_back(act::Cancel());
  w.ui.Sheet(std::move(actions));
  w.family.BuildSheet(u"Vantrel Configuration", 2)->DoModal();
  return date;
}

// The exchanges started from the Settings page, the transmittance calibration
// and the low wavelength's status query.
template <class World>
std::vector<faults::Operation<World>> PageOperations() {
  using Outcome = std::optional<faults::Outcome>;
  const auto silent = [](const std::string&, const std::u16string&) {
    return Outcome(faults::Outcome{false, u"", true});
  };
  const auto again = [](World& w) { w.ui.AnswerOkBoxes(true); };
  return {
      // A failed status query leaves the date at "Instrument Is Not Connected", silently.
      {"SettingsPage", [](World& w) { w.Connect(true); },
       [](World& w) { return SettingsPageDate(w, {}) != u"Instrument Is Not Connected"; }, silent,
       again, [](World& w) { EXPECT_NE(SettingsPageDate(w, {}), u"Not Calibrated"); }},
      // OK with specular excluded and the small aperture: the record takes the
      // choice; a failed condition command is shown in the error box and the
      // sheet still closes with OK. A page whose status query failed showed
      // nothing to choose from, and its OK stores nothing, silently.
      {"SettingsPageOk", [](World& w) { w.Connect(true); },
       [](World& w) {
         w.ui.Sheet(
             {act::Check(Page::kExcluded), act::Select(Page::kApertureList, u"Small"), act::Ok()});
         const bool ok = w.family.BuildSheet(u"Vantrel Configuration", 2)->DoModal() == form::kIdOk;
         return ok && w.family.settings.specular == 'E';
       },
       [](const std::string& sent, const std::u16string& message) {
         if (sent.rfind("S   ", 0) == 0) return Outcome(faults::Outcome{false, u"", true});
         return Outcome(faults::Outcome{true, message + u" | Instrument Error", true});
       },
       again,
       [](World& w) {
         EXPECT_EQ(w.sim.Specular(), 'E');
         EXPECT_EQ(w.sim.Aperture(), 'S');
       }},
      // No calibration entry for the record's condition: the Settings page is
      // shown first, and its OK saves the record before the calibration talks.
      {"CalibrateThroughTheSheet",
       [](World& w) {
         w.Connect(true);
         w.family.settings.aperture = 'S';  // a condition without an entry
         w.ui.Sheet({act::Ok()}).Box(u"OK").Box(u"OK");
       },
       [](World& w) { return w.family.Calibrate(); }, ErrorBoxUnlessStatus,
       [](World& w) {
         w.ui.AnswerOkBoxes(true);
         // The failed run may have given the small aperture an entry.
         w.family.settings.aperture = 'X';
         w.ui.Sheet({act::Ok()}).Box(u"OK").Box(u"OK");
       },
       ExpectCalibrated<World>, /*savesOnFailure=*/true},
      // Lens blocked, then unblocked: the transmittance commands "B4TE" and "W4TE".
      {"CalibrateTransmittance",
       [](World& w) {
         halvanesim::Options options = w.sim.options();
         options.type = 'T';
         w.sim = halvanesim::Instrument(options);
         ASSERT_TRUE(w.family.Initialize('r')) << w.ui.Report();
         w.family.settings.SelectCondition('T', 'N', 'I');
         ASSERT_TRUE(w.family.SaveSettings());
         w.ui = plat::test::ScriptedUi();
         AnswerCalibrationPrompts(w);
       },
       [](World& w) { return w.family.Calibrate(); }, ErrorBoxUnlessStatus,
       AnswerCalibrationPrompts<World>, ExpectCalibrated<World>},
      {"GetLoWavelength", [](World& w) { w.Connect(true); },
       [](World& w) { return w.family.GetLoWavelength() == 360; }, silent, again, [](World&) {}},
  };
}

template <class World>
std::vector<faults::Operation<World>> AllOperations() {
  auto out = Operations<World>();
  for (auto& op : PageOperations<World>()) out.push_back(std::move(op));
  return out;
}

using OneConfiguration = HalvaneWorld<false>;
using SeveralConfigurations = HalvaneWorld<true>;
FAULT_TABLE_TESTS(HalvaneFaults, OneConfiguration, AllOperations<OneConfiguration>());
// The pages send no configuration lookup: one instrument is enough for them.
FAULT_TABLE_TESTS(HalvaneSeveralConfigurationsFaults, SeveralConfigurations,
                  Operations<SeveralConfigurations>());

}  // namespace
