// CHalvaneFamily: the Halvane sequences over the one command exchange.
#include "halvane/halvane_family.h"

#include <algorithm>
#include <cmath>

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "dialogs/configure_prompt.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace {

// String-table ids.
constexpr int kNotAcknowledgedId = 2;
constexpr int kIncompleteId = 3;
constexpr int kCalibrationId = 4;
constexpr int kBlackTrapId = 5;
constexpr int kBlockLensId = 6;
constexpr int kConfigurationId = 7;
constexpr int kUnblockLensId = 8;
constexpr int kWhiteTileId = 9;
constexpr int kSucceededId = 10;
constexpr int kFailedId = 11;
constexpr int kInstrumentErrorId = 12;
constexpr int kCalibrationErrorId = 13;
constexpr int kInvalidBlackId = 14;
constexpr int kNeedsCalibrationId = 15;
constexpr int kPositionSampleId = 16;
constexpr int kInvalidWhiteId = 17;
constexpr int kNotCalibratedId = 19;
constexpr int kApertureId = 29;

constexpr int kSettingsPage = 2;

// Wraps the first count bytes of the reply, without the zero that follows them. Transact clamps
// count to kReplyCapacity, so the view stays inside the buffer.
std::string_view View(const CHalvaneFamily::ReplyBuffer& reply, int count) {
  return std::string_view(reply.data(), static_cast<std::size_t>(count));
}

}  // namespace

// The base receives the shared context, the model name and the settings' defaults. The instrument
// lines stay empty until a connection fills them.
CHalvaneFamily::CHalvaneFamily(DriverContext& context)
    : FamilyBase<HalvaneSettings>(context, kModel, HalvaneSettings::Defaults()) {}

CHalvaneFamily::~CHalvaneFamily() = default;

// A function-local static, built on the first call and shared by every later Initialize.
// ConnectFamily follows these rules when the port fails to open, when nothing answers and when a
// different instrument answers.
const ConnectRules& CHalvaneFamily::Rules() {
  static const ConnectRules rules{
      .titleWithBaseName = true,
      .openFailurePromptId = 26,
      .noAnswer = NoAnswerRule::kClosePortAndPrompt,
      .wrongInstrument = {.closePort = true, .messageId = 27, .caption = {}},
      .promptDialogId = 1011,
      .configurePrompt = ShowConfigurePrompt,
  };
  return rules;
}

// ---------------------------------------------------------------- exchange

int CHalvaneFamily::Transact(std::string_view command, int waitMs, ReplyBuffer& reply) {
  // Purging first keeps bytes left over from an earlier exchange from being counted as this
  // command's acknowledgement or reply.
  const std::string frame = halvane::Frame(command);
  port.Purge();
  port.Write(frame.data(), frame.size());

  // One byte more than the read is allowed to fill, so the buffer can hold the full capacity.
  std::array<std::uint8_t, halvane::kAcknowledgeCapacity + 1> ack{};
  const int acknowledged =
      port.Read(halvane::kAcknowledgeWaitMs, static_cast<int>(halvane::kAcknowledgeCapacity),
                halvane::kAcknowledgeEnd.data(), ack.data());
  // Exactly one acknowledgement byte is required. A timeout (0) or any other count raises string 2
  // before the reply is waited for.
  if (acknowledged != 1) {
    throw HalvaneException{context.texts.LoadLocalString(kNotAcknowledgedId)};
  }

  // The reply is read into the caller's buffer. Its first kReplyCapacity bytes are the most that
  // can be kept, leaving room for the zero.
  const int count =
      port.Read(waitMs, static_cast<int>(halvane::kReplyCapacity), halvane::kReplyEnd.data(),
                reinterpret_cast<std::uint8_t*>(reply.data()));
  // A negative or oversized count is pulled into 0..kReplyCapacity, so the zero written below
  // stays inside the buffer. For example, -1 keeps 0 bytes, the view is empty and IsComplete fails
  // with string 3.
  const int stored = std::clamp(count, 0, static_cast<int>(halvane::kReplyCapacity));
  // The instrument waits for this whatever its reply looked like.
  port.Write(halvane::kAcknowledge.data(), halvane::kAcknowledge.size());
  // The zero lets CalibrateWhite read the buffer back as a C string without knowing the count.
  reply[static_cast<std::size_t>(stored)] = '\0';
  const std::string_view text = View(reply, stored);
  // The acknowledgement has already been sent at this point. An incomplete reply throws before
  // statusLine changes, so statusLine keeps the previous complete reply's first line.
  if (!halvane::IsComplete(text)) {
    throw HalvaneException{context.texts.LoadLocalString(kIncompleteId)};
  }
  // Every complete reply's first line becomes the status line, whatever the command was. This is
  // why StatusAt, called right after a calibration or measurement command, reads that command's
  // own answer.
  statusLine = std::string(halvane::FirstLine(text));
  return stored;
}

void CHalvaneFamily::WakeUp() {
  // The answer is read to clear it from the port and is then ignored. A silent instrument shows up
  // only in the QueryHardware that WakeInstrument runs next.
  port.Write(halvane::kWakeUp.data(), halvane::kWakeUp.size());
  std::array<std::uint8_t, halvane::kWakeUpCapacity + 1> answer{};
  (void)port.Read(halvane::kWakeUpWaitMs, static_cast<int>(halvane::kWakeUpCapacity),
                  halvane::kWakeUpEnd.data(), answer.data());
}

bool CHalvaneFamily::QueryStatus() {
  ReplyBuffer reply{};
  // Instrument errors become false here. After a failure statusLine still holds the last complete
  // reply's first line.
  try {
    Transact(halvane::kStatus, halvane::kQueryWaitMs, reply);
    return true;
  } catch (const HalvaneException&) {
    return false;
  }
}

bool CHalvaneFamily::QueryHardware() {
  // Both lines are cleared first, so a failed query leaves neither stale. On success Transact sets
  // statusLine and this method sets hardwareLine.
  statusLine.clear();
  hardwareLine.clear();
  ReplyBuffer reply{};
  try {
    const int count = Transact(halvane::kHardware, halvane::kQueryWaitMs, reply);
    hardwareLine = std::string(halvane::AfterFirstLine(View(reply, count)));
    return true;
  } catch (const HalvaneException&) {
    return false;
  }
}

bool CHalvaneFamily::SetSpecularIncluded() {
  // A command is sent only when the hardware line reports 'A' at the specular switch and the
  // instrument is not already at 'I'. Transact errors propagate, and the method returns true in
  // every other case.
  if (HardwareAt(halvane::hardware::kSpecularSwitch) == 'A' &&
      StatusAt(halvane::status::kSpecular) != 'I') {
    ReplyBuffer reply{};
    Transact(halvane::kSpecularIncluded, halvane::kConditionWaitMs, reply);
  }
  return true;
}

bool CHalvaneFamily::SetSpecularExcluded() {
  if (HardwareAt(halvane::hardware::kSpecularSwitch) == 'A' &&
      StatusAt(halvane::status::kSpecular) != 'E') {
    ReplyBuffer reply{};
    Transact(halvane::kSpecularExcluded, halvane::kConditionWaitMs, reply);
  }
  return true;
}

bool CHalvaneFamily::SetConditions(char mode, char aperture, char specular) {
  (void)mode;
  // 'E' excludes the specular component. Every other value, including 'B', includes it.
  if (specular == 'E') {
    SetSpecularExcluded();
  } else {
    SetSpecularIncluded();
  }
  // The aperture is changed only on an 'S' aperture switch and only when it differs from the
  // instrument's. Unrecognised letters fall back to "AN  "; for example, 'U' becomes "AU  ".
  if (HardwareAt(halvane::hardware::kApertureSwitch) == 'S' &&
      StatusAt(halvane::status::kAperture) != aperture) {
    std::string_view command = "AN  ";
    if (aperture == 'S') command = "AS  ";
    if (aperture == 'U') command = "AU  ";
    if (aperture == 'X') command = "AX  ";
    ReplyBuffer reply{};
    Transact(command, halvane::kConditionWaitMs, reply);
  }
  return true;
}

int CHalvaneFamily::FindConfiguration(char mode, char aperture, char specular) {
  // With fewer than two configurations the answer is 0 and no exchange takes place.
  if (Configurations() < 2) return 0;
  ReplyBuffer reply{};
  const int count = Transact(halvane::kConfigurations, halvane::kConfigurationsWaitMs, reply);
  // IsCalibrated treats -1 from this search as "condition not known".
  return halvane::FindConfigurationLine(View(reply, count), mode, aperture, specular);
}

int CHalvaneFamily::GetLoWavelength() {
  // The status query only decides between 0 and the value. The value itself comes from
  // hardwareLine.
  if (!QueryStatus()) return 0;
  return halvane::LoWavelength(hardwareLine);
}

// ---------------------------------------------------------------- connecting

bool CHalvaneFamily::Initialize(char identity) {
  // The identity is kept for IdentifyInstrument. Clearing declined_ means a new connection asks
  // about a pending request afresh.
  identity_ = identity;
  declined_.reset();
  return ConnectFamily(*this, Rules());
}

bool CHalvaneFamily::WakeInstrument() {
  WakeUp();
  return QueryHardware();
}

Identification CHalvaneFamily::IdentifyInstrument() {
  const char aperture = StatusAt(halvane::status::kAperture);
  // A record with no aperture yet (0) takes its condition from the instrument. Status type 'T'
  // gives 'T' and every other type gives 'R', used together with the reported aperture and
  // specular component. An unknown aperture ('?' or none) is not adopted.
  if (settings.aperture == 0 && aperture != '?' && aperture != halvane::kNoCharacter) {
    const char mode = StatusAt(halvane::status::kType) == 'T' ? 'T' : 'R';
    settings.SelectCondition(mode, aperture, StatusAt(halvane::status::kSpecular));
  }
  const int step = GetStep();
  // The status query also refreshes the line the identity is read from. The
  // range itself comes from the hardware line already in hand: a failed query
  // would give 0 and shift the instrument's range by 36 readings.
  (void)QueryStatus();
  const int lo = halvane::LoWavelength(hardwareLine);
  const int hi = GetHiWavelength();
  range = halvane::ComputeRange(lo, hi, step);
  // Only an exact match at the identity position is kRight. identity_ holds 'r' until Initialize
  // stores the caller's letter.
  return StatusAt(halvane::status::kIdentity) == identity_ ? Identification::kRight
                                                           : Identification::kWrong;
}

// ---------------------------------------------------------------- calibration

void CHalvaneFamily::ShowBox(int textId, int captionId) {
  ShowMessage(context, context.texts.LoadLocalString(textId),
              context.texts.LoadLocalString(captionId));
}

// The aperture is copied whenever the instrument reports one.
void CHalvaneFamily::AdoptInstrumentState() {
  // Before a successful Initialize the lines are empty: nothing to copy.
  const char aperture = StatusAt(halvane::status::kAperture);
  const char specular = StatusAt(halvane::status::kSpecular);
  if (aperture != halvane::kNoCharacter && aperture != settings.aperture) {
    settings.aperture = aperture;
  }
  if (specular == halvane::kNoCharacter) return;
  // A record set to 'B' stays 'B' while the instrument reports 'I', the first set of a both-sets
  // pass. Any other report replaces the record's value: 'B' with 'E' becomes 'E', and 'I' with 'E'
  // becomes 'E'.
  if (settings.specular != 'B' || specular != 'I') settings.specular = specular;
}

bool CHalvaneFamily::ApertureOutOfPosition() {
  // '?' in the record, adopted from the instrument, means the lever is out of position.
  if (settings.aperture != '?') return false;
  ShowBox(kApertureId, kInstrumentErrorId);
  return true;
}

bool CHalvaneFamily::ReportNoEntry() {
  ShowBox(kNotCalibratedId, kCalibrationErrorId);
  return false;
}

// Instrument errors anywhere in the sequence end up in the catch below: one error box, then false.
bool CHalvaneFamily::Calibrate() {
  try {
    // Without an entry for the current condition, the sheet opens at the settings page. Cancel, a
    // failed save or a condition that still has no entry ends the calibration.
    if (settings.CurrentEntry() == nullptr) {
      const std::u16string title =
          baseName + u" " + context.texts.LoadLocalString(kConfigurationId);
      auto sheet = BuildSheet(title, kSettingsPage);
      if (sheet->DoModal() != form::kIdOk) return false;
      if (!SaveSettings()) return false;
      if (settings.CurrentEntry() == nullptr) return false;
    }
    const bool transmittance = settings.CurrentEntry()->mode == 'T';
    // The prompt follows the entry's type: the lens text for transmittance, the trap text
    // otherwise. Anything but OK stops the calibration before the black step.
    if (!PromptOkCancel(context, transmittance ? kBlockLensId : kBlackTrapId, kCalibrationId)) {
      return false;
    }
    if (!CalibrateBlack()) return false;
    // The black step may have adopted another aperture; its entry names the type now.
    const CalibrationEntry* entry = settings.CurrentEntry();
    const bool whiteTransmittance = entry != nullptr ? entry->mode == 'T' : transmittance;
    if (!PromptOkCancel(context, whiteTransmittance ? kUnblockLensId : kWhiteTileId,
                        kCalibrationId)) {
      return false;
    }
    if (CalibrateWhite()) {
      (void)SaveSettings();
      ShowMessage(context, context.texts.LoadLocalString(kSucceededId), baseName);
      return true;
    }
    ShowMessage(context, context.texts.LoadLocalString(kFailedId), baseName);
    return false;
  } catch (const HalvaneException& error) {
    ShowInstrumentError(context, error.message);
    return false;
  }
}

bool CHalvaneFamily::CalibrateBlack() {
  (void)QueryStatus();
  SetConditions(settings.mode, settings.aperture, settings.specular);
  AdoptInstrumentState();
  if (ApertureOutOfPosition()) return false;

  // The adopted aperture may have no entry yet; it gets one like a chosen condition would.
  CalibrationEntry* entry = settings.CurrentEntry();
  // AddEntry may fail. Both null and a type other than 'R' or 'T' end in the no-entry box.
  if (entry == nullptr) entry = settings.AddEntry(settings.mode, settings.aperture);
  if (entry == nullptr || (entry->mode != 'R' && entry->mode != 'T')) return ReportNoEntry();
  // The black step starts with the specular component included.
  SetSpecularIncluded();

  ReplyBuffer reply{};
  // Transmittance takes one black step, and its reply is not checked for acceptance.
  if (entry->mode == 'T') {
    Transact(halvane::kBlackTransmittance, halvane::kCalibrationWaitMs, reply);
    return true;
  }
  // Two passes run when the port is switchable and at least two configurations exist: pass 0 with
  // 'I', then a switch to 'E'; pass 1 with 'E', then a switch back to 'I'. Each pass checks the
  // acceptance mark in the reply it just received.
  const bool bothSets =
      HardwareAt(halvane::hardware::kSpecularSwitch) == 'A' && Configurations() >= 2;
  for (int pass = 0; pass < (bothSets ? 2 : 1); ++pass) {
    Transact(halvane::kBlackReflectance, halvane::kCalibrationWaitMs, reply);
    if (StatusAt(halvane::status::kStepAccepted) != 'x') {
      ShowBox(kInvalidBlackId, kCalibrationErrorId);
      return false;
    }
    if (bothSets) {
      if (pass == 0) {
        SetSpecularExcluded();
      } else {
        SetSpecularIncluded();
      }
    }
  }
  return true;
}

bool CHalvaneFamily::CalibrateWhite() {
  // The white step uses the entry the black step left current and does not adopt the instrument's
  // state again.
  CalibrationEntry* entry = settings.CurrentEntry();
  if (ApertureOutOfPosition()) return false;
  if (entry == nullptr) return ReportNoEntry();
  SetSpecularIncluded();

  ReplyBuffer reply{};
  if (entry->mode == 'T') {
    Transact(halvane::kWhiteTransmittance, halvane::kCalibrationWaitMs, reply);
    // Non-zero stamps are what IsCalibrated accepts as calibrated.
    entry->calibrated = static_cast<std::int32_t>(context.clock.Now());
    return true;
  }
  // The pass count depends only on the switch. The white command is repeated only when there are
  // several configurations.
  const bool switchable = HardwareAt(halvane::hardware::kSpecularSwitch) == 'A';
  const bool several = Configurations() >= 2;
  for (int pass = 0; pass < (switchable ? 2 : 1); ++pass) {
    // With one configuration the second pass checks the reading block of the
    // first: the instrument takes no second white step there.
    if (pass == 0 || several) {
      Transact(halvane::kWhiteReflectance, halvane::kCalibrationWaitMs, reply);
    }
    const std::string_view checked = halvane::FirstLine(std::string_view(reply.data()));
    if (halvane::At(checked, halvane::status::kStepAccepted) != 'x' ||
        halvane::At(checked, halvane::status::kType) != 'R') {
      ShowBox(kInvalidWhiteId, kCalibrationErrorId);
      return false;
    }
    // The measurement overwrites the reply buffer: pass 0 measures 'I' and pass 1 measures 'E'.
    // For example, on a switchable port with one configuration the sequence is white, check,
    // measure 'I', switch to 'E', then check that reply and measure 'E'.
    const int count = MeasureInto(pass == 0 ? 'I' : 'E', reply);
    const auto readings = halvane::ParseReadings(View(reply, count));
    // The readings belong to the set the instrument says it measured, as a
    // measurement's rows do: a fixed port at 'E' fills set 1.
    const int set = StatusAt(halvane::status::kSpecular) == 'E' ? 1 : 0;
    std::copy(readings.begin(), readings.end(), entry->whiteReading[set]);
    if (pass == 0 && switchable) SetSpecularExcluded();
  }
  // The instrument returns to the record's condition, undoing the switches above, before the
  // stamp.
  SetConditions(settings.mode, settings.aperture, settings.specular);
  entry->calibrated = static_cast<std::int32_t>(context.clock.Now());
  return true;
}

// ---------------------------------------------------------------- measuring

std::string CHalvaneFamily::BuildMeasureCommand(char specular) {
  const int configurations = Configurations();
  // With fewer than two configurations the index is 0. Otherwise FindConfiguration's result,
  // including -1, goes straight to MeasureCommand.
  const int index =
      configurations >= 2 ? FindConfiguration(settings.mode, settings.aperture, specular) : 0;
  return halvane::MeasureCommand(settings.readsPerMeasurement, configurations, index);
}

int CHalvaneFamily::MeasureInto(char specular, ReplyBuffer& reply) {
  const std::string command = BuildMeasureCommand(specular);
  return Transact(command, halvane::kMeasureWaitMs, reply);
}

bool CHalvaneFamily::WhiteSetRead(const CalibrationEntry& entry, int set) const {
  // For example, FirstReading 3 and EndReading 3 is an empty range, and the result is true.
  const int first = range.FirstReading();
  const int end = range.EndReading();
  for (int j = first; j < end; ++j) {
    if (entry.whiteReading[set][j] != 0.0f) return true;
  }
  // A range without a reading in the block divides by nothing.
  return first == end;
}

bool CHalvaneFamily::IsCalibrated() {
  const CalibrationEntry* entry = settings.CurrentEntry();
  bool conditionKnown = false;
  // With several configurations the record's condition must be found, with 'B' looked up as 'I'.
  // Otherwise the instrument's type ('T', else 'R') must equal the record's mode.
  if (Configurations() >= 2) {
    const char specular = settings.specular == 'B' ? 'I' : settings.specular;
    conditionKnown = FindConfiguration(settings.mode, settings.aperture, specular) != -1;
  } else {
    const char type = StatusAt(halvane::status::kType) == 'T' ? 'T' : 'R';
    conditionKnown = type == settings.mode;
  }
  const char type = StatusAt(halvane::status::kType);
  // The entry must exist and carry a non-zero stamp, and the instrument must report 'R' or 'T'.
  if (!conditionKnown || entry == nullptr || entry->calibrated == 0 ||
      (type != 'R' && type != 'T')) {
    return false;
  }
  // Transmittance uses no white readings, so nothing more is checked.
  if (entry->mode == 'T') return true;
  // Reflectance divides by the white readings of the set each pass measures:
  // the one in effect now, and with both sets on a switchable port the other
  // too. A set never read (all zero) would make every value infinite.
  const int set = StatusAt(halvane::status::kSpecular) == 'E' ? 1 : 0;
  const bool bothSets =
      settings.specular == 'B' && HardwareAt(halvane::hardware::kSpecularSwitch) == 'A';
  return WhiteSetRead(*entry, set) && (!bothSets || WhiteSetRead(*entry, 1 - set));
}

CHalvaneFamily::MeasuringState CHalvaneFamily::CurrentState() {
  const CalibrationEntry* entry = settings.CurrentEntry();
  // The entry's stamp is 0 when the condition has no entry, so calibrating changes the state that
  // is compared.
  return {StatusAt(halvane::status::kSpecular),
          StatusAt(halvane::status::kAperture),
          StatusAt(halvane::status::kType),
          settings.mode,
          settings.aperture,
          settings.specular,
          entry != nullptr ? entry->calibrated : 0};
}

bool CHalvaneFamily::Measure() {
  // Clearing the note first means a host request always asks, even after the operator declined in
  // this same state.
  declined_.reset();
  return RunMeasurement();
}

bool CHalvaneFamily::RunMeasurement() {
  // The operator's No (or Cancel, or a calibration that did not end well), and
  // the lever's box, end the measurement in the state noted here.
  const auto decline = [this] {
    declined_ = CurrentState();
    return false;
  };
  try {
    (void)QueryStatus();
    SetConditions(settings.mode, settings.aperture, settings.specular);
    AdoptInstrumentState();
    if (ApertureOutOfPosition()) return decline();

    // Yes leads to calibration and then a positioning prompt. Any other answer, a failed
    // calibration or Cancel at the prompt declines.
    if (!IsCalibrated()) {
      const int answer = context.ui.MessageBox(
          nullptr, context.texts.LoadLocalString(kNeedsCalibrationId),
          context.texts.LoadLocalString(kCalibrationErrorId), plat::Buttons::YesNoCancel);
      if (answer != form::kIdYes) return decline();
      if (!Calibrate()) return decline();
      if (context.ui.MessageBox(nullptr, context.texts.LoadLocalString(kPositionSampleId), u"",
                                plat::Buttons::OkCancel) != form::kIdOk) {
        return decline();
      }
    }
    const CalibrationEntry* entry = settings.CurrentEntry();
    // No entry reports and returns false without noting a declined state.
    if (entry == nullptr) return ReportNoEntry();

    // Every slot starts at -1. Wavelengths outside the range, or with no finite value, stay -1.
    std::fill(results.begin(), results.end(), -1.0f);
    const bool bothSets =
        settings.specular == 'B' && HardwareAt(halvane::hardware::kSpecularSwitch) == 'A';
    for (int pass = 0; pass < (bothSets ? 2 : 1); ++pass) {
      // A single pass for 'E' measures the excluded configuration.
      const char specular = pass == 1 || settings.specular == 'E' ? 'E' : 'I';
      ReplyBuffer reply{};
      const int count = MeasureInto(specular, reply);
      const auto r = halvane::ParseReadings(View(reply, count));
      // The row follows the set the instrument reports after measuring, not the pass number.
      const int k = StatusAt(halvane::status::kSpecular) == 'E' ? 1 : 0;
      float* row = results.data() + k * kSpectrumRowSlots;
      // Reading j goes to slot j + kSlotOfFirstReading, so reading 0 lands in slot 2.
      for (int j = range.FirstReading(); j < range.EndReading(); ++j) {
        float value = r[j];
        if (entry->mode != 'T') {
          // Reflectance is tile × reading ÷ white. For example, 0.9 × 0.45 ÷ 0.5 gives 0.81.
          const float scaled = settings.whiteTile[k][j] * r[j];
          value = scaled / entry->whiteReading[k][j];
        }
        // A white reading of 0 (or a number beyond the float range) gives no
        // value: the wavelength stays unmeasured rather than infinite.
        if (std::isfinite(value)) row[j + kSlotOfFirstReading] = value;
      }
      dataAvailable = true;
      if (pass == 0 && bothSets) SetSpecularExcluded();
    }
    // The record's condition is restored after the passes, undoing the switch to 'E'.
    SetConditions(settings.mode, settings.aperture, settings.specular);
    return true;
  } catch (const HalvaneException& error) {
    ShowInstrumentError(context, error.message);
    return false;
  }
}

bool CHalvaneFamily::IsDataAvailable() {
  return Poll([this] {
    // Only a hardware trigger of 'F' is polled, and a failed status query skips this round.
    if (HardwareAt(halvane::hardware::kTrigger) != 'F' || !QueryStatus()) return;
    if (StatusAt(halvane::status::kRequested) != 'F') {
      // The request is gone: a new one is asked about afresh.
      declined_.reset();
      return;
    }
    // Turned down in this very state: polling again must not ask again.
    if (declined_ && *declined_ == CurrentState()) return;
    declined_.reset();
    (void)RunMeasurement();
  });
}

int CHalvaneFamily::GetConfigString(char* config) {
  // The caller's buffer needs at least four chars. For example, 'R', 'I' and aperture 'N' give
  // "RIL".
  config[0] = settings.mode;
  config[1] = settings.specular;
  config[2] = settings.aperture == 'N' ? 'L' : settings.aperture;
  config[3] = '\0';
  return 3;
}
