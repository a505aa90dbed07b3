// Every exchange of the LumoVane operations, base model and A variant, cut
// after each byte, garbled or late.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "../lumovane/lumovane_test_rig.h"
#include "core/export_layer.h"
#include "core/text.h"
#include "fault_table.h"
#include "lumovane/lumovane_export_table.h"
#include "lumovane/settings_page.h"
#include "lumovane/uv_setup_page.h"

namespace {

namespace act = plat::test::act;

const std::u16string kIncomplete = u"Data from instrument was incomplete";

template <char kModel>
struct LumoVaneWorld : faults::WorldBase {
  using Instrument = lumovanesim::Instrument;
  static constexpr bool kAVariant = kModel == 'A';
  static constexpr std::uint64_t kLongestWaitMs = 20000;  // the calibration readings
  static constexpr const char* kSettingsFile =
      kModel == 'A' ? "Lumo-Vane 3300A.CAL" : "Lumo-Vane 3300.CAL";

  // The exchange needs the prompt among the first 500 bytes.
  static faults::Verdict Classify(const std::string& arrived) {
    if (arrived.substr(0, 500).find('>') != std::string::npos) return {};
    return {false, kIncomplete};
  }

  LumoVaneWorld() {
    lumovanesim::Options options;
    options.modelLetter = kModel;
    sim = lumovanesim::Instrument(options);
    faults::SetPort(family.settings.port, u"COM5", 9600);
    family.settings.specularSelection = 'B';
    ui.AnswerOkBoxes(true);
  }
  // Connected with both specular components chosen; calibrated when asked,
  // the reference flash just done.
  void Connect(bool calibrated) {
    ASSERT_TRUE(family.Initialize()) << ui.Report();
    if (calibrated) {
      ui.Box(u"OK").Box(u"OK");
      ASSERT_TRUE(family.Calibrate()) << ui.Report();
    }
    ASSERT_TRUE(family.SaveSettings());
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
  }

  lumovanesim::Instrument sim;
  // The operator moves the port when asked - or, with unplugAtPortPrompt,
  // the instrument goes silent for good instead.
  PortOperator operatorUi{ui, [this] {
                            if (unplugAtPortPrompt) {
                              lumovanesim::Fault silence;
                              silence.kind = lumovanesim::FaultKind::kSilence;
                              sim.SetFault(silence);
                            } else {
                              sim.TogglePort();
                            }
                          }};
  bool unplugAtPortPrompt = false;
  Localisation texts{LumoVaneBuiltInStrings()};
  DriverContext context{serial, operatorUi, clock, texts};
  faults::FaultyPeer<lumovanesim::Instrument> peer{sim};
  plat::test::LineEnd& line = serial.AddPort(u"COM5", &peer);
  CLumoVaneFamily family{context,
                         kModel == 'A' ? CLumoVaneFamily::kAVariant : CLumoVaneFamily::kBaseModel};
};

// The status and calibration-state queries are caught silently; every other
// exchange aborts with the error box.
std::optional<faults::Outcome> ErrorBoxUnlessQuery(const std::string& sent,
                                                   const std::u16string& message) {
  if (sent == "S\r" || sent == "D\r") return std::nullopt;
  return faults::Outcome{false, message + u" | Instrument Error", true};
}

// Row 0 and row 1 hold the instrument's two latest readings.
template <class World>
void ExpectLatestPair(World& w) {
  std::array<float, kSpectrumSlots> out{};
  ASSERT_TRUE(w.family.GetReflectances(out.data()));
  const int last = w.sim.Measurements();
  for (int row = 0; row < 2; ++row) {
    const auto expected = w.sim.Spectrum(last - 1 + row, row == 0 ? '0' : '1');
    for (std::size_t slot = 2; slot <= 41; ++slot) {
      EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(row) * 45 + slot],
                      static_cast<float>(expected[slot - 2] / 100.0))
          << row << "/" << slot;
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
       // Through the export layer: a failed identification request leaves the
       // family as an error, which the export turns into its box and 0.
       [](World& w) { return exports::Initialize(w.family, kLumoVaneExportTable) == 1; },
       [](const std::string& sent, const std::u16string& message) {
         if (sent == "R\r") {
           return std::optional<faults::Outcome>(
               faults::Outcome{false, message + u" | Instrument Error", true});
         }
         // A failed status query closes the port and offers the configuration;
         // after its OK the connection is made.
         return std::optional<faults::Outcome>(faults::Outcome{true, u"", true});
       },
       [](World& w) {
         w.ui.AnswerOkBoxes(true);
         faults::AnswerReconfigure(w.ui);
       },
       [](World& w) { EXPECT_TRUE(w.line.IsOpen()); }},
      {"Calibrate",
       [](World& w) {
         w.Connect(false);
         w.ui.Box(u"OK").Box(u"OK");
       },
       [](World& w) { return w.family.Calibrate(); }, ErrorBoxUnlessQuery,
       [](World& w) {
         w.ui.AnswerOkBoxes(true);
         w.ui.Box(u"OK").Box(u"OK");
       },
       [](World& w) {
         EXPECT_EQ(faults::LastBox(w.ui),
                   u"Calibration Succeeded | " + std::u16string(w.family.baseName));
       }},
      {"Measure", [](World& w) { w.Connect(true); }, [](World& w) { return w.family.Measure(); },
       ErrorBoxUnlessQuery,
       // The operator puts the port back to included and chooses both again (a
       // failed measurement may leave the port moved and the choice adopted).
       [](World& w) {
         w.ui.AnswerOkBoxes(true);
         w.sim.MovePort('0');
         w.family.settings.specularSelection = 'B';
       },
       ExpectLatestPair<World>},
      // The poll only refreshes the status, silently, and never finds a spectrum.
      {"IsDataAvailable", [](World& w) { w.Connect(true); },
       [](World& w) { return w.family.IsDataAvailable(); },
       [](const std::string&, const std::u16string&) {
         return std::optional<faults::Outcome>(faults::Outcome{false, u"", true});
       },
       [](World& w) { w.ui.AnswerOkBoxes(true); },
       [](World& w) {
         EXPECT_FALSE(w.family.pollBusy);
         EXPECT_EQ(w.family.status.GetMode(), 'R');
       },
       /*savesOnFailure=*/false,
       /*cleanResult=*/false},
  };
}

// Shows the configuration sheet on `page` (1 settings, 2 UV setup) with the
// operator's `actions`, after which `read` looks at the page and the sheet
// ends with OK or Cancel.
// `boxes`: the answers to the boxes shown meanwhile that need more than OK.
template <class World>
void ShowPage(World& w, int page, std::vector<plat::test::Action> actions,
              const std::function<void(form::Form&)>& read, bool ok,
              const std::vector<std::u16string_view>& boxes = {}) {
  actions.push_back(act::Call(read));
  actions.push_back(ok ? act::Ok() : act::Cancel());
  w.ui.Sheet(std::move(actions));
  for (const auto answer : boxes) w.ui.Box(answer);
  w.family.BuildSheet(u"Configuration", page)->DoModal();
}

// A click on the settings page that sends `command`: a failed command is
// shown in the error box and the handler assigns nothing; the page's status
// queries fail silently.
template <class World>
struct PageClick {
  const char* name;
  bool aVariantOnly;
  int radio;
  std::string command;
  std::function<void(World&)> prepare;
  bool ok;  // the sheet ends with OK (else Cancel)
  // Whether the click's choice reached the record; null: nothing to look at.
  std::function<bool(World&)> took;
};

template <class World>
std::vector<PageClick<World>> PageClicks() {
  using Page = lumovane::GeneralDlg;
  return {
      {"ExcludedClick", false, Page::kExcluded, "E1",
       [](World& w) { w.family.settings.specularSelection = 'I'; }, false,
       [](World& w) { return w.family.settings.specularSelection == 'E'; }},
      {"TransmittanceClick", false, Page::kTransmittance, "T1",
       [](World& w) { w.family.settings.specularSelection = 'B'; }, false,
       [](World& w) { return w.family.settings.specularSelection == 'I'; }},
      {"ReflectanceClick", false, Page::kReflectance, "T0", [](World&) {}, false, nullptr},
      {"UvD65Click", true, Page::kUvD65, "UM00000",
       [](World& w) { w.family.settings.uvSelection = 0; }, true,
       [](World& w) { return w.family.settings.uvSelection == 1; }},
      // At a stored setting the page starts from the record's choice.
      {"UvExcludedClick", true, Page::kUvExcluded, "G",
       [](World& w) {
         w.sim.Receive("UM01000\r");
         w.family.settings.uvSelection = 2;
       },
       true, [](World& w) { return w.family.settings.uvSelection == 0; }},
  };
}

// The UV setup page's handlers: a failed command is shown in the error box
// owned by the page. `field` is what the position field must show at the end.
struct UvHandler {
  const char* name;
  std::vector<plat::test::Action> actions;
  std::u16string field;
  // The handler reads the position again after its own command, so a failed
  // opening query is made good.
  bool queriesAgain = false;
  // Opens at stored setting 1 (position 400), which the page then selects.
  bool atStoredSetting = false;
};

const UvHandler kUvHandlers[] = {
    {"UvPage", {}, u"500"},
    {"UvScroll",
     {act::Scroll(lumovane::UVSetupDlg::kPositionBar, form::Event::ScrollThumbPosition, 495)},
     u"495",
     true},
    {"UvRecall", {act::Select(lumovane::UVSetupDlg::kSettings, 1)}, u"400", true},
    // A failed store leaves the position shown.
    {"UvStore", {act::Click(lumovane::UVSetupDlg::kStore)}, u"400", false, true},
};

// The operations started from the configuration sheet's pages, and the
// config string's status refresh.
template <class World>
std::vector<faults::Operation<World>> PageOperations() {
  using Op = faults::Operation<World>;
  using Outcome = std::optional<faults::Outcome>;
  using Page = lumovane::GeneralDlg;
  std::vector<Op> out;
  // Opening the settings page: "S\r" and "D\r" fail silently into its status text.
  out.push_back(
      Op{"SettingsPage", [](World& w) { w.Connect(true); },
         [](World& w) {
           std::u16string state;
           ShowPage(
               w, 1, {}, [&](form::Form& f) { state = f.Text(Page::kCalibrationState); }, false);
           if (state == u"Calibrated") return true;
           EXPECT_TRUE(state == u"Not Calibrated" || state == u"Instrument Is Not Connected")
               << text::ToUtf8(state);
           return false;
         },
         [](const std::string&, const std::u16string&) {
           return Outcome(faults::Outcome{false, u"", true});
         },
         [](World& w) { w.ui.AnswerOkBoxes(true); }, [](World&) {}});
  for (const PageClick<World>& click : PageClicks<World>()) {
    if (click.aVariantOnly && !World::kAVariant) continue;
    out.push_back(Op{
        click.name,
        [click](World& w) {
          w.Connect(true);
          click.prepare(w);
        },
        [click](World& w) {
          ShowPage(
              w, 1, {act::Click(click.radio)}, [](form::Form&) {}, click.ok);
          return click.took ? click.took(w) : true;
        },
        [click](const std::string& sent, const std::u16string& message) {
          faults::Outcome outcome{false, message + u" | Instrument Error", true};
          if (sent != click.command + "\r") {
            // A status query ("S\r", "D\r"). The base model's port prompts may
            // follow a status left unknown.
            outcome = {true, World::kAVariant ? std::optional<std::u16string>(u"") : std::nullopt,
                       true, true};
          }
          if (!click.took) outcome.result.reset();
          return Outcome(outcome);
        },
        [click](World& w) {
          w.ui.AnswerOkBoxes(true);
          click.prepare(w);
        },
        [](World&) {}});
  }
  // In transmittance only the white step reads, with "B\r" (the base model's
  // port is already at included).
  out.push_back(Op{"CalibrateTransmittance",
                   [](World& w) {
                     lumovanesim::Options options = w.sim.options();
                     options.transmittance = true;
                     w.sim = lumovanesim::Instrument(options);
                     w.Connect(false);
                     w.ui.Box(u"OK");
                   },
                   [](World& w) { return w.family.Calibrate(); }, ErrorBoxUnlessQuery,
                   [](World& w) {
                     w.ui.AnswerOkBoxes(true);
                     w.ui.Box(u"OK");
                   },
                   [](World& w) {
                     EXPECT_EQ(faults::LastBox(w.ui),
                               u"Calibration Succeeded | " + std::u16string(w.family.baseName));
                   }});
  // The config string refreshes the status silently; a failure leaves it unknown.
  out.push_back(Op{"GetConfigString", [](World& w) { w.Connect(true); },
                   [](World& w) {
                     char config[4] = {};
                     w.family.GetConfigString(config);
                     return std::string(config) == "RBL";
                   },
                   [](const std::string&, const std::u16string&) {
                     return Outcome(faults::Outcome{false, u"", true});
                   },
                   [](World& w) { w.ui.AnswerOkBoxes(true); }, [](World&) {}});
  if constexpr (World::kAVariant) {
    using Uv = lumovane::UVSetupDlg;
    for (const UvHandler& handler : kUvHandlers) {
      out.push_back(Op{handler.name,
                       [handler](World& w) {
                         w.Connect(true);
                         if (handler.atStoredSetting) {
                           w.sim.Receive("UM01000\r");
                           w.family.status.Refresh();
                           w.family.settings.uvSelection = 2;
                         }
                       },
                       [handler](World& w) {
                         std::u16string position;
                         ShowPage(
                             w, 2, handler.actions,
                             [&](form::Form& f) { position = f.Text(Uv::kPositionField); }, false);
                         return position == handler.field;
                       },
                       [handler](const std::string& sent, const std::u16string& message) {
                         faults::Outcome outcome{false, message + u" | Instrument Error", true};
                         if (sent == "K\r") {
                           if (handler.queriesAgain) outcome.result.reset();
                         } else if (sent.starts_with("W0")) {
                           outcome.result = true;
                         }
                         return Outcome(outcome);
                       },
                       [](World& w) { w.ui.AnswerOkBoxes(true); }, [](World&) {}});
    }
    // The UV calibration to the whiteness the sample shows at 500, so the
    // search ends after a few passes next to it. Every failure ends the search
    // with its box: a failed status query inside the measurement is the
    // communication error, a failed calibration-state query asks for a
    // calibration (declined here).
    out.push_back(
        Op{"UvCalibration",
           [](World& w) {
             lumovanesim::Options options = w.sim.options();
             options.fluorescentWhite = true;
             options.calibrated = true;
             w.sim = lumovanesim::Instrument(options);
             std::filesystem::copy_file(DRIVERS_DATA_DIR "/IlluminantObserver.dat",
                                        "IlluminantObserver.dat");
             w.Connect(false);
             // The sample's whiteness at 500 (tests/lumovane/uv_reference.py
             // whiteness 1 3000 500: 119.972132); the search ends at 500.
             w.family.settings.uvTargetIndex = 120;
           },
           [](World& w) {
             std::u16string index;
             ShowPage(w, 2, {act::Click(Uv::kCalibrate)},
                      [&](form::Form& f) { index = f.Text(Uv::kIndexField); }, false,
                      {u"OK"});  // the fluorescent sample is on the port
             return !index.empty() && std::abs(w.sim.UvPosition() - 500) <= 2;
           },
           [](const std::string& sent, const std::u16string& message) {
             std::u16string box = message + u" | Instrument Error";
             if (sent == "D\r") {
               box =
                   u"The Current instrument condition needs to be calibrated before you can "
                   u"measure.\nWould you like to calibrate? | Calibration Error";
             }
             // The page's opening position query ("UvPage") shows its box before the search.
             if (sent == "K\r") return Outcome(faults::Outcome{std::nullopt, std::nullopt, true});
             // A late answer to the silent calibration-state query holds up the
             // port's way back to included, which then fails with its own box.
             return Outcome(faults::Outcome{std::nullopt, box, true, sent == "D\r"});
           },
           [](World& w) { w.ui.AnswerOkBoxes(true); }, [](World&) {}});
  }
  return out;
}

template <class World>
std::vector<faults::Operation<World>> AllOperations() {
  auto out = Operations<World>();
  for (auto& op : PageOperations<World>()) out.push_back(std::move(op));
  return out;
}

using BaseWorld = LumoVaneWorld<'L'>;
using AWorld = LumoVaneWorld<'A'>;

// The instrument disappears while the operator is asked to move the base
// model's port: the prompt stops after a few unanswered status queries and the
// flow ends with the communication error instead of waiting for ever.
TEST(BaseModelPortPrompt, InstrumentGoneEndsTheWaitWithTheErrorBox) {
  const std::vector<faults::Operation<BaseWorld>> operations = Operations<BaseWorld>();
  for (const auto& op : operations) {
    if (std::string(op.name) != "Calibrate" && std::string(op.name) != "Measure") continue;
    SCOPED_TRACE(op.name);
    BaseWorld w;
    op.setUp(w);
    w.unplugAtPortPrompt = true;
    const std::string fileBefore = faults::FileBytes(BaseWorld::kSettingsFile);
    const int promptsBefore = w.operatorUi.portPrompts;
    const std::uint64_t t0 = w.clock.MonotonicMs();
    EXPECT_FALSE(op.run(w));
    EXPECT_EQ(faults::LastBox(w.ui), kIncomplete + u" | Instrument Error") << w.ui.Report();
    EXPECT_EQ(w.operatorUi.portPrompts - promptsBefore, CLumoVaneFamily::kPortPromptSilentRounds);
    // Each round: at most the prompt interval and one status query's wait.
    EXPECT_LE(w.clock.MonotonicMs() - t0,
              static_cast<std::uint64_t>(CLumoVaneFamily::kPortPromptSilentRounds) *
                  (CLumoVaneFamily::kPortPromptIntervalMs + 2000));
    EXPECT_TRUE(w.line.IsOpen());
    EXPECT_FALSE(w.family.pollBusy);
    EXPECT_EQ(faults::FileBytes(BaseWorld::kSettingsFile), fileBefore);
  }
}

FAULT_TABLE_TESTS(BaseModelFaults, BaseWorld, AllOperations<BaseWorld>());
FAULT_TABLE_TESTS(AVariantFaults, AWorld, AllOperations<AWorld>());

}  // namespace
