// UVSetupDlg and UVCalibrateDlg: the UV filter page, its handlers and the
// whiteness search.
#include "lumovane/uv_setup_page.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>

#include "core/decimal_text.h"
#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/text.h"
#include "lumovane/illuminant_observer.h"
#include "lumovane/lumovane_family.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace lumovane {
namespace {

// String-table ids.
constexpr int kInstrumentErrorId = 12;
constexpr int kCalibrationErrorId = 13;
constexpr int kCalibrateFirstId = 15;
constexpr int kTargetRangeId = 24;
constexpr int kFirstSettingId = 32;  // 32..34: D65, User Adjusted 1, User Adjusted 2
constexpr int kOutOfRangeId = 35;
constexpr int kPlaceSampleId = 36;

// The percent shown for a position is the position times this, to four decimals: position 500
// shows "50.0500" and kUvTravelTop (1020) shows "102.1020".
constexpr double kPercentPerStep = 0.1001;
// The first coarse pass guesses the slope from the index itself.
constexpr double kFirstSlopeFactor = 0.002;
// The search's first move takes the filter here from wherever it stands, so each search starts its
// estimates from the same position.
constexpr int kMiddle = 500;
// "unknown" ends of the travel until the search has measured there.
constexpr double kNoTop = 99999.0;
constexpr double kNoBottom = -99999.0;

// A double with a fixed number of decimals, whatever the process locale.
std::u16string Fixed(double value, int decimals) {
  // Room for the largest double in fixed notation (309 digits, sign, point, decimals).
  std::array<char, 400> buffer{};
  // std::to_chars ignores the C and C++ locales, so the decimal point is always '.'; with decimals
  // 4, 12.5 becomes "12.5000".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  // A failed conversion yields an empty string rather than a partial number.
  if (result.ec != std::errc()) return u"";
  return text::Widen(
      std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

}  // namespace

// Worked example: Y 85 at x 0.3138, y 0.331 gives exactly 85; lowering x by 0.001 adds 0.8 and
// lowering y by 0.001 adds 1.7.
double Whiteness(double Y, double x, double y) {
  return Y + 800.0 * (0.3138 - x) + 1700.0 * (0.331 - y);
}

// Keeps no state of its own: Search copies the returned step and fine flag into its UvPass and
// calls again after the next measurement.
UvStep NextUvStep(const UvPass& pass, double target) {
  if (pass.fine) {
    // Back to where the pass before measured, unless this neighbour is nearer.
    const bool worse = std::fabs(target - pass.index) > std::fabs(target - pass.previousIndex);
    // A fine pass only decides between staying and going back: if the neighbour is farther from
    // the target than the previous position, the step undoes the single step just made (1 gives
    // -1); otherwise 0 ends the search at the neighbour, ties included.
    return {.step = worse ? -pass.step : 0, .fine = true, .slope = std::nullopt};
  }
  // Coarse example: position 500, index 80, target 100 on pass 0 gives slope 0.002 × 80 = 0.16 and
  // a jump of 20 / 0.16 + 0.5 = 125.5, so step 125; if pass 1 reads 95, the slope is (95 − 80) /
  // 125 = 0.12 and the step trunc(5 / 0.12 + 0.5) = 42.
  const double slope = pass.pass == 0 ? kFirstSlopeFactor * pass.index
                                      : (pass.index - pass.previousIndex) / pass.step;
  // A zero or non-finite slope, such as the result of a secant over a zero step, gives step 0,
  // which ends the search; the slope is still returned for display.
  if (slope == 0.0 || !std::isfinite(slope)) return {.step = 0, .fine = false, .slope = slope};
  // Kept within the travel before the cut to an int, so that no jump overflows it.
  double next = (target - pass.index) / slope + 0.5;
  // Clamping example: at position 1000 a jump of 100.5 is cut to 20, landing exactly on
  // kUvTravelTop; at position 30 a jump of −80 becomes −30, landing on 0.
  if (pass.position + next > kUvTravelTop) next = kUvTravelTop - pass.position;
  if (pass.position + next < 0) next = -pass.position;
  // std::trunc cuts toward zero, so 42.17 becomes 42 and a negative jump of −3.7 + 0.5 = −3.2
  // becomes −3.
  const int step = static_cast<int>(std::trunc(next));
  if (step != 0) return {.step = step, .fine = false, .slope = slope};
  // A jump under one step switches to fine passes: index 99.9 against target 100 gives step −1,
  // index 100.1 gives +1, and an index equal to the target also moves down.
  return {.step = target - pass.index >= 0 ? -1 : 1, .fine = true, .slope = slope};
}

// --- UVCalibrateDlg

const form::DialogTemplate& UVCalibrateDlg::Template() const {
  using form::Kind;
  // A function-local static, built once and returned by reference, so the reference stays valid
  // for the whole run.
  static const form::DialogTemplate dialog{
      .id = kDialogId,
      .caption = u"Lumo-Vane 3300A UV Calibration",
      .cx = 220,
      .cy = 62,
      .controls =
          {
              {.id = kMessage,
               .kind = Kind::Label,
               .text = u"Calibrating the spectrophotometer for UV, this may take some time.",
               .x = 10,
               .y = 10,
               .cx = 200,
               .cy = 20,
               .style = form::kWrap},
              {.id = form::kIdCancel,
               .kind = Kind::Button,
               .text = u"Cancel",
               .x = 85,
               .y = 38,
               .cx = 50,
               .cy = 14},
          },
  };
  return dialog;
}

void UVCalibrateDlg::OnCommand(form::Form& form, int id, form::Event event) {
  // Every other control and event is ignored.
  if (id != form::kIdCancel || event != form::Event::Clicked) return;
  // The flag is set before End, so Search, which polls cancelled() in its settle wait and after
  // measuring, sees it as soon as PumpMessages returns.
  cancel_ = true;
  form.End(form::kIdCancel);
}

// --- UVSetupDlg

UVSetupDlg::UVSetupDlg(CLumoVaneFamily& family)
    : family_(family), target_(family.settings.uvTargetIndex) {}

const form::DialogTemplate& UVSetupDlg::Template() const {
  using form::Kind;
  static const form::DialogTemplate dialog{
      .id = kDialogId,
      .caption = u"UV Setup",
      .cx = 262,
      .cy = 196,
      .controls =
          {
              {.id = kSelectionGroup,
               .kind = Kind::GroupBox,
               .text = u"UV Selection",
               .x = 7,
               .y = 7,
               .cx = 248,
               .cy = 34},
              {.id = kSettings,
               .kind = Kind::Combo,
               .text = u"",
               .x = 15,
               .y = 19,
               .cx = 120,
               .cy = 60,
               .style = form::kDropList | form::kGroup},
              {.id = kPositionBar,
               .kind = Kind::ScrollBar,
               .text = u"",
               .x = 30,
               .y = 52,
               .cx = 200,
               .cy = 11,
               .style = form::kGroup},
              {.kind = Kind::Label, .text = u"0%", .x = 10, .y = 54, .cx = 18, .cy = 8},
              {.kind = Kind::Label, .text = u"100%", .x = 234, .y = 54, .cx = 22, .cy = 8},
              {.id = kPercentField,
               .kind = Kind::Label,
               .text = u"",
               .x = 105,
               .y = 66,
               .cx = 50,
               .cy = 8},
              {.id = kStore,
               .kind = Kind::Button,
               .text = u"Store",
               .x = 145,
               .y = 18,
               .cx = 50,
               .cy = 14,
               .style = form::kGroup},
              {.id = kTargetLabel,
               .kind = Kind::Label,
               .text = u"Target Index:",
               .x = 15,
               .y = 86,
               .cx = 50,
               .cy = 8},
              {.id = kTarget,
               .kind = Kind::Edit,
               .text = u"",
               .x = 70,
               .y = 84,
               .cx = 60,
               .cy = 12,
               .style = form::kDigits | form::kGroup},
              {.id = kCalibrate,
               .kind = Kind::Button,
               .text = u"Calibrate UV",
               .x = 145,
               .y = 83,
               .cx = 60,
               .cy = 14,
               .style = form::kGroup},
              {.id = kStatusGroup,
               .kind = Kind::GroupBox,
               .text = u"Status",
               .x = 7,
               .y = 106,
               .cx = 248,
               .cy = 60},
              {.id = kPositionLabel,
               .kind = Kind::Label,
               .text = u"Position",
               .x = 15,
               .y = 120,
               .cx = 40,
               .cy = 8},
              {.id = kPositionField,
               .kind = Kind::Label,
               .text = u"",
               .x = 60,
               .y = 120,
               .cx = 60,
               .cy = 8},
              {.id = kIndexLabel,
               .kind = Kind::Label,
               .text = u"Index",
               .x = 15,
               .y = 134,
               .cx = 40,
               .cy = 8},
              {.id = kIndexField,
               .kind = Kind::Label,
               .text = u"",
               .x = 60,
               .y = 134,
               .cx = 60,
               .cy = 8},
              {.id = kSlopeLabel,
               .kind = Kind::Label,
               .text = u"Slope",
               .x = 15,
               .y = 148,
               .cx = 40,
               .cy = 8},
              {.id = kSlopeField,
               .kind = Kind::Label,
               .text = u"",
               .x = 60,
               .y = 148,
               .cx = 60,
               .cy = 8},
          },
  };
  return dialog;
}

// Only InstrumentException is caught: its own message is shown with the localised
// kInstrumentErrorId caption, the rest of work after the throw is skipped, and any other exception
// propagates.
void UVSetupDlg::Guarded(form::Form& form, const std::function<void()>& work) {
  try {
    work();
  } catch (const InstrumentException& error) {
    family_.context.ui.MessageBox(&form, error.message,
                                  family_.context.texts.LoadLocalString(kInstrumentErrorId),
                                  plat::Buttons::Ok);
  }
}

// For commands whose answer the page does not use; the reply buffer is local and discarded.
void UVSetupDlg::Send(std::string_view command, int waitMs) {
  CLumoVaneFamily::ReplyBuffer reply{};
  family_.SendCommand(command, waitMs, reply);
}

// SendCommand's return value is taken as the reply's byte count, so only that prefix of the buffer
// reaches UvPositionOf.
int UVSetupDlg::ReadPosition() {
  CLumoVaneFamily::ReplyBuffer reply{};
  const int count = family_.SendCommand(kUvPosition, kUvWaitMs, reply);
  return UvPositionOf(std::string_view(reply.data(), static_cast<std::size_t>(count)));
}

// Index and slope are blanked on every position display, so a manual move never leaves a search
// reading next to a position it was not measured at.
void UVSetupDlg::ShowPosition(form::Form& form, int position) {
  form.SetScrollPos(kPositionBar, position);
  form.SetText(kPositionField, text::FromInt(position));
  form.SetText(kPercentField, Fixed(position * kPercentPerStep, 4));
  form.SetText(kIndexField, u"");
  form.SetText(kSlopeField, u"");
}

void UVSetupDlg::RefreshPosition(form::Form& form) {
  ShowPosition(form, ReadPosition());
}

void UVSetupDlg::OnInit(form::Form& form) {
  const Localisation& texts = family_.context.texts;
  texts.LocalizeDialog(kDialogId, form);
  form.ResetItems(kSettings);
  // The entries sit at indices 0..2, the same indices used into kSelectUvSetting and
  // kStoreUvSetting; settings.uvSelection keeps them as 1..3.
  for (int k = 0; k < 3; ++k) form.AddItem(kSettings, texts.LoadLocalString(kFirstSettingId + k));
  const int selection = family_.settings.uvSelection;
  // The saved choice is shown only when the status byte at index 4 is '2' and the saved value lies
  // in 1..3.
  const bool stored = family_.status.At(4) == '2' && selection >= 1 && selection <= 3;
  // Index −1 leaves the list with no selection, so Store and OnOk then do nothing with it.
  form.Select(kSettings, stored ? selection - 1 : -1);
  // Range and page are set before the first reading so the bar can take the instrument's position.
  form.SetScrollRange(kPositionBar, 0, kBarMax);
  form.SetScrollPage(kPositionBar, kBarPage);
  // An instrument error only costs the position display; the target field below is still filled
  // and the page opens.
  Guarded(form, [&] { RefreshPosition(form); });
  form.SetText(kTarget, Fixed(target_, 4));
}

void UVSetupDlg::Scroll(form::Form& form, form::Event request) {
  using form::Event;
  // Every request except thumb tracking moves the filter and then re-reads its position, so the
  // bar shows where the instrument reports, not where the request aimed.
  switch (request) {
    case Event::ScrollLineLeft:
      Send("UV00001\r", kUvWaitMs);
      break;
    case Event::ScrollLineRight:
      Send("UV01001\r", kUvWaitMs);
      break;
    case Event::ScrollPageLeft:
      Send("UV00010\r", kUvWaitMs);
      break;
    case Event::ScrollPageRight:
      Send("UV01010\r", kUvWaitMs);
      break;
    // On dropping the thumb, the difference from the position read now is turned into commands by
    // UvMoveCommands: thumb 600 with the filter at 450 moves by +150.
    case Event::ScrollThumbPosition: {
      const int thumb = form.ScrollPos(kPositionBar);
      const int current = ReadPosition();
      for (const std::string& command : UvMoveCommands(thumb - current)) Send(command, kUvWaitMs);
      break;
    }
    // While dragging only the display follows the thumb; the filter is not moved, and the early
    // return skips the re-read.
    case Event::ScrollThumbTrack:
      ShowPosition(form, form.ScrollPos(kPositionBar));
      return;
    default:
      break;
  }
  RefreshPosition(form);
}

// The parsed number is stored in target_, which the next calibration and OnOk use.
void UVSetupDlg::CheckTarget(form::Form& form) {
  std::size_t pos = 0;
  target_ = text::ReadDecimal(text::ToUtf8(form.Text(kTarget)), pos);
  // Accepted values lie above 0 and up to kTargetMax: 0 and 300.5 are refused, 300 passes.
  if (target_ > 0.0 && target_ <= kTargetMax) return;
  family_.context.ui.MessageBox(&form, family_.context.texts.LoadLocalString(kTargetRangeId), u"",
                                plat::Buttons::Ok);
  // Focus returns to the edit so the operator can correct it; its text is left as typed.
  form.SetFocus(kTarget);
}

void UVSetupDlg::OnCommand(form::Form& form, int id, form::Event event) {
  switch (id) {
    case kPositionBar:
      Guarded(form, [&] { Scroll(form, event); });
      break;
    case kSettings:
      // A new selection recalls that setting on the instrument at once and shows the position it
      // brings.
      if (event != form::Event::SelChange) return;
      Guarded(form, [&] {
        const int k = form.Selection(kSettings);
        // k is −1 when nothing is selected; the bounds also keep it inside the three-entry command
        // tables.
        if (k < 0 || k > 2) return;
        Send(kSelectUvSetting[static_cast<std::size_t>(k)], kUvWaitMs);
        RefreshPosition(form);
      });
      break;
    case kStore:
      if (event != form::Event::Clicked) return;
      Guarded(form, [&] {
        const int k = form.Selection(kSettings);
        if (k < 0 || k > 2) return;
        // Storing waits kStoreUvWaitMs instead of kUvWaitMs, and no position is re-read
        // afterwards.
        Send(kStoreUvSetting[static_cast<std::size_t>(k)], kStoreUvWaitMs);
      });
      break;
    case kTarget:
      // Checked when the edit loses focus, not per keystroke, so typing "0.8" does not trip the
      // range box at "0".
      if (event == form::Event::KillFocus) CheckTarget(form);
      break;
    case kCalibrate:
      if (event == form::Event::Clicked) CalibrateUv(form);
      break;
    default:
      break;
  }
}

void UVSetupDlg::OnOk(form::Form& form) {
  // Accepting the page writes the target back to the settings; the filter position stays as it is
  // on the instrument.
  family_.settings.uvTargetIndex = target_;
  const int k = form.Selection(kSettings);
  // Stored 1-based (list index 0 becomes 1); with nothing selected the previous uvSelection is
  // kept.
  if (k >= 0 && k <= 2) family_.settings.uvSelection = static_cast<std::uint8_t>(k + 1);
}

void UVSetupDlg::ShowOutOfRange(form::Form& form) {
  const Localisation& texts = family_.context.texts;
  family_.context.ui.MessageBox(&form, texts.LoadLocalString(kOutOfRangeId),
                                texts.LoadLocalString(kInstrumentErrorId), plat::Buttons::Ok);
}

// What the search takes from the family and gives back however it ends. Its
// readings of the fluorescent white are no sample: the host's spectrum and
// flag are put back after each one, before any window message is dispatched
// (a host polling from the settling wait must not take them). The port goes
// back where it stood, and the operator's specular choice (which each
// measurement follows to "excluded") is restored.
class UVSetupDlg::Borrowed {
 public:
  // All four values are copied once here and are const, so CalibrateUv must build this before
  // moving the port or measuring.
  explicit Borrowed(CLumoVaneFamily& family)
      : family_(family),
        results_(family.results),
        dataAvailable_(family.dataAvailable),
        selection_(family.settings.specularSelection),
        port_(family.status.GetSpecular()) {}
  // Runs on every exit from CalibrateUv, exceptions included, restoring the spectrum, its flag and
  // the specular selection; the port itself is moved only by PortBack, which CalibrateUv calls
  // inside its own try.
  ~Borrowed() {
    GiveBackSpectrum();
    family_.settings.specularSelection = selection_;
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

  void GiveBackSpectrum() {
    family_.results = results_;
    family_.dataAvailable = dataAvailable_;
  }
  // Moves the port back to "included" when it stood there (an unknown
  // position is left as the search leaves it).
  void PortBack() {
    // Only a port recorded as 'I' at construction is moved; any other value leaves the port where
    // the search left it.
    if (port_ != 'I') return;
    // The stored line may be older than a move whose reply was lost: the
    // port is sent back whatever the line says.
    family_.status.Clear();
    family_.MoveToSpecularIncluded();
  }

 private:
  CLumoVaneFamily& family_;
  const decltype(CLumoVaneFamily::results) results_;
  const bool dataAvailable_;
  const char selection_;
  const char port_;
};

void UVSetupDlg::CalibrateUv(form::Form& form) {
  // Reset first, so lastMoves() describes this run even when it stops before any move (0 when D65
  // fails to load or a prompt is declined).
  lastMoves_ = 0;
  plat::Ui& ui = family_.context.ui;
  const Localisation& texts = family_.context.texts;
  CIlluminantObserver observer(ui);
  // A failed load returns before Borrowed is taken, so nothing on the instrument is touched.
  if (!observer.Load("D65")) return;
  const auto showError = [&](const InstrumentException& error) {
    ui.MessageBox(&form, error.message, texts.LoadLocalString(kInstrumentErrorId),
                  plat::Buttons::Ok);
  };
  // Taken before the port move below, so it holds the port and specular selection as the operator
  // left them.
  Borrowed borrowed(family_);
  std::unique_ptr<plat::Modeless> progress;
  UVCalibrateDlg progressLogic;
  try {
    // The search measures with the port at 'E'; the move is skipped when the status already shows
    // it there.
    if (family_.status.GetSpecular() != 'E') family_.MoveToSpecularExcluded();
    // An instrument already calibrated goes ahead; otherwise only Yes followed by a Calibrate()
    // returning true does, and No, Cancel or a false result skip the search without an error box.
    const bool calibrated = [&] {
      if (family_.status.IsCalibrated()) return true;
      return ui.MessageBox(&form, texts.LoadLocalString(kCalibrateFirstId),
                           texts.LoadLocalString(kCalibrationErrorId),
                           plat::Buttons::YesNoCancel) == form::kIdYes &&
             family_.Calibrate();
    }();
    if (calibrated && ui.MessageBox(&form, texts.LoadLocalString(kPlaceSampleId), u"",
                                    plat::Buttons::OkCancel) == form::kIdOk) {
      // The progress window opens only after both prompts have been answered, just before the
      // search starts.
      progress = ui.ShowModeless(progressLogic, &form);
      Search(form, observer, progressLogic, borrowed);
    }
  } catch (const InstrumentException& error) {
    showError(error);
  }
  // Closed on every way out, an escaping exception included (the pointer's destructor).
  progress.reset();
  // The progress window is already closed when the port moves back, and this try is separate so a
  // port error is still shown after a search error.
  try {
    borrowed.PortBack();
  } catch (const InstrumentException& error) {
    showError(error);
  }
}

void UVSetupDlg::Search(form::Form& form, CIlluminantObserver& observer,
                        const UVCalibrateDlg& progress, Borrowed& borrowed) {
  plat::Ui& ui = family_.context.ui;
  plat::Clock& clock = family_.context.clock;
  const double target = target_;
  // index and previousIndex start at 0; pass 0 takes kFirstSlopeFactor instead of a secant, so
  // these zeros never enter one.
  UvPass pass{.position = ReadPosition(),
              .index = 0.0,
              .previousIndex = 0.0,
              .step = 0,
              .fine = false,
              .pass = 0};
  // The first move centres the filter: from 320 the step is 180, and from 500 it is 0, which still
  // counts as a move and is measured.
  pass.step = kMiddle - pass.position;
  // Sentinels that no measured index reaches, so the range test below can only fire once the
  // search has measured at 0 or at kUvTravelTop.
  double top = kNoTop;
  double bottom = kNoBottom;
  double slope = 0.0;
  for (;; ++pass.pass) {
    // pass.step is the move worked out by the previous pass (or the centring move), and
    // pass.position is advanced by it without reading the instrument back.
    for (const std::string& command : UvMoveCommands(pass.step)) Send(command, kUvWaitMs);
    // Counts every pass's move, the centring move included, so a search that ends on its first
    // pass reports 1.
    ++lastMoves_;
    pass.position += pass.step;
    // Let the filter settle, keeping the windows (and the progress window's Cancel) alive.
    for (int i = 0; i < kSettleSleeps && !progress.cancelled(); ++i) {
      // Up to kSettleSleeps waits of 1 ms, each followed by PumpMessages so Cancel is handled; a
      // cancel cuts the wait short.
      clock.SleepMs(1);
      ui.PumpMessages();
    }
    if (progress.cancelled()) return;
    // A measurement returning false ends the search without a box, leaving the filter where it is.
    if (!family_.Measure()) return;
    const illuminant::Colour colour = observer.Compute(family_.results.data() + kSpectrumRowSlots,
                                                       kSpectrumFirstNm, 750, kSpectrumStepNm);
    // Restored straight after Compute, before RefreshPosition or any pumping, so no other reader
    // sees the white sample's spectrum.
    borrowed.GiveBackSpectrum();
    pass.previousIndex = pass.index;
    pass.index = Whiteness(colour.Y, colour.x, colour.y);
    // Only an exact hit of an end is recorded, and it overwrites any earlier reading there.
    if (pass.position == kUvTravelTop) {
      top = pass.index;
    } else if (pass.position == 0) {
      bottom = pass.index;
    }
    const UvStep next = NextUvStep(pass, target);
    pass.step = next.step;
    pass.fine = next.fine;
    // A fine pass returns no slope, so the field keeps showing the last coarse slope.
    if (next.slope) slope = *next.slope;
    // RefreshPosition blanks the index and slope fields, so they are written only after it.
    RefreshPosition(form);
    form.SetText(kIndexField, Fixed(pass.index, 5));
    form.SetText(kSlopeField, Fixed(slope, 5));
    // Out of range when the target lies above the index measured at the top end or below the one
    // at 0, or when the next step would exceed kUvMoveLimit; step 0 then ends the search where it
    // stands.
    if (target > top || target < bottom || pass.step > kUvMoveLimit) {
      ShowOutOfRange(form);
      pass.step = 0;
    }
    // Ends on step 0, on cancel, or after pass kMaxPasses (passes 0..10, so 11 moves at most); the
    // filter stays at the last measured position.
    if (pass.step == 0 || pass.pass >= kMaxPasses || progress.cancelled()) return;
  }
}

}  // namespace lumovane
