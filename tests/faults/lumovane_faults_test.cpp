// Every exchange of the LumoVane operations, base model and A variant, cut
// after each byte, garbled or late.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "../lumovane/lumovane_test_rig.h"
#include "core/export_layer.h"
#include "fault_table.h"

namespace {

// What the LumoVane3300 plug-in's exports hand the export layer.
constexpr ExportTable kExports{
    .baseLiteral = kLumoVaneLanguageBase,
    .configureStartPage = 1,
    .modelLimit = 50,
};

const std::u16string kIncomplete = u"Data from instrument was incomplete";

template <char kModel>
struct LumoVaneWorld : faults::WorldBase {
  using Instrument = lumovanesim::Instrument;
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
       [](World& w) { return exports::Initialize(w.family, kExports) == 1; },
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

FAULT_TABLE_TESTS(BaseModelFaults, BaseWorld, Operations<BaseWorld>());
FAULT_TABLE_TESTS(AVariantFaults, AWorld, Operations<AWorld>());

}  // namespace
