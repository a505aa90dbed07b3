// Every exchange of the TVK operations, cut after each byte, garbled or late.
#include <algorithm>
#include <array>
#include <string>

#include "core/context.h"
#include "core/localisation.h"
#include "core/text.h"
#include "fault_table.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/tvk/tvk_instrument.h"
#include "support/scratch_dir.h"
#include "tvk/status_page.h"
#include "tvk/tvk_family.h"
#include "tvk/tvk_strings.h"

namespace {

namespace act = plat::test::act;
const std::u16string kIncomplete = u"Data from instrument was incomplete";

struct TvkWorld : faults::WorldBase {
  using Instrument = tvksim::Instrument;
  static constexpr std::uint64_t kLongestWaitMs = 20000;  // the calibration
  static constexpr const char* kSettingsFile = "TVK.CAL";

  // The exchange needs one byte and a ':' among the bytes that arrived.
  static faults::Verdict Classify(const std::string& arrived) {
    const std::string kept = arrived.substr(0, 500);
    if (kept.find(':') != std::string::npos) return {};
    return {false, kIncomplete};
  }

  TvkWorld() {
    faults::SetPort(family.settings.port, u"COM5", 9600);
    EXPECT_TRUE(family.SaveSettings());
  }
  void Connect() {
    ASSERT_TRUE(family.Initialize()) << ui.Report();
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
  }

  Localisation texts{TvkBuiltInStrings()};
  DriverContext context{serial, ui, clock, texts};
  tvksim::Instrument sim;
  faults::FaultyPeer<tvksim::Instrument> peer{sim};
  plat::test::LineEnd& line = serial.AddPort(u"COM5", &peer);
  CTVK62Family family{context};
  std::u16string statusFields;  // what the status page showed last
};

// The command text of a frame: between the wake-up run's ';' and CR LF.
std::string CommandOf(const std::string& frame) {
  const std::size_t from = frame.find(';') + 1;
  return frame.substr(from, frame.size() - from - 2);
}

// The latest measurement of the instrument sits in slots 4..39, nothing else was touched.
void ExpectSpectrumOf(TvkWorld& w) {
  std::array<float, kSpectrumSlots> out{};
  ASSERT_TRUE(w.family.GetReflectances(out.data()));
  const auto spectrum = w.sim.Spectrum(w.sim.Measurements());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool ours = i >= CTVK62Family::kFirstSlot && i < CTVK62Family::kFirstSlot + 36;
    const float want =
        ours ? static_cast<float>(spectrum[i - CTVK62Family::kFirstSlot] / 10000.0 * 100.0) : 0.0f;
    EXPECT_FLOAT_EQ(out[i], want) << "slot " << i;
  }
}

const faults::Outcome kErrorBox{false, kIncomplete + u" | Instrument Error", true};

const std::u16string kNotConnected = u"Instrument Is Not Connected||";

// Opens the configuration sheet on the status page and cancels it; keeps what
// the page showed as "model|serial|filter". True unless the page shows the
// instrument as not connected.
bool StatusPageShowsAnInstrument(TvkWorld& w) {
  w.ui.Sheet({act::Call([&](form::Form& form) {
                w.statusFields = form.Text(CGeneralDlg::kModelField) + u"|" +
                                 form.Text(CGeneralDlg::kSerialField) + u"|" +
                                 form.Text(CGeneralDlg::kFilterField);
              }),
              act::Cancel()});
  w.family.BuildSheet(u"TVK Configuration", 1)->DoModal();
  return w.statusFields != kNotConnected;
}

using Op = faults::Operation<TvkWorld>;

const Op kOperations[] = {
    {"Initialize", [](TvkWorld& w) { w.ui.Sheet({act::Ok()}); },
     [](TvkWorld& w) { return w.family.Initialize(); },
     // A failed parameter exchange goes back to the sheet (OK: connect again);
     // a failed identification attempt is followed by the next one.
     [](const std::string&, const std::u16string&) {
       return std::optional<faults::Outcome>(faults::Outcome{true, u"", true});
     },
     [](TvkWorld& w) {
       w.ui.AnswerOkBoxes(true);
       w.ui.Sheet({act::Ok()});
     },
     [](TvkWorld& w) {
       EXPECT_EQ(w.family.ModelText(), u"TVK62");
       EXPECT_TRUE(w.line.IsOpen());
     },
     /*savesOnFailure=*/false},
    {"Calibrate",
     [](TvkWorld& w) {
       w.Connect();
       w.ui.Box(u"OK");
     },
     [](TvkWorld& w) { return w.family.Calibrate(); },
     [](const std::string&, const std::u16string&) {
       return std::optional<faults::Outcome>(kErrorBox);
     },
     [](TvkWorld& w) {
       w.ui.AnswerOkBoxes(true);
       w.ui.Box(u"OK");
     },
     [](TvkWorld& w) {
       EXPECT_EQ(w.family.settings.lastCalibrationTime, static_cast<std::int32_t>(w.clock.Now()));
       EXPECT_EQ(faults::LastBox(w.ui), u"Calibration Succeeded | TVK");
     }},
    {"Measure", [](TvkWorld& w) { w.Connect(); }, [](TvkWorld& w) { return w.family.Measure(); },
     [](const std::string&, const std::u16string&) {
       return std::optional<faults::Outcome>(kErrorBox);
     },
     [](TvkWorld& w) { w.ui.AnswerOkBoxes(true); }, ExpectSpectrumOf},
    {"IsDataAvailable",
     [](TvkWorld& w) {
       w.Connect();
       w.sim.StartMeasurementAtInstrument();
     },
     [](TvkWorld& w) { return w.family.IsDataAvailable(); },
     // The first status query is asked once more; the spectrum is not.
     [](const std::string& sent, const std::u16string& message) {
       if (CommandOf(sent) == "07") return std::optional<faults::Outcome>();
       return std::optional<faults::Outcome>(
           faults::Outcome{false, message + u" | " + text::Widen(CommandOf(sent)), true});
     },
     [](TvkWorld& w) {
       w.ui.AnswerOkBoxes(true);
       std::array<float, kSpectrumSlots> out{};
       w.family.GetReflectances(out.data());  // a cut spectrum that still counted
       w.sim.StartMeasurementAtInstrument();
     },
     ExpectSpectrumOf},
    // The page's refresh (" 43", "00") fails silently into "Instrument Is Not Connected".
    {"StatusPage", [](TvkWorld& w) { w.Connect(); }, StatusPageShowsAnInstrument,
     [](const std::string&, const std::u16string&) {
       return std::optional<faults::Outcome>(faults::Outcome{false, u"", true});
     },
     [](TvkWorld& w) { w.ui.AnswerOkBoxes(true); },
     [](TvkWorld& w) { EXPECT_EQ(w.statusFields, u"TVK62|624117|D65"); }},
};

FAULT_TABLE_TESTS(TvkFaults, TvkWorld, kOperations);

}  // namespace
