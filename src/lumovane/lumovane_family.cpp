// CLumoVaneFamily: the LumoVane sequences over the one command exchange.
#include "lumovane/lumovane_family.h"

#include <algorithm>
#include <cstdint>

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/text.h"
#include "dialogs/configure_prompt.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace {

// String-table ids.
constexpr int kIncompleteId = 3;
constexpr int kCalibrationId = 4;
constexpr int kPlaceBlackTrapId = 5;
constexpr int kUnblockPlaceWhiteId = 8;
constexpr int kPlaceWhiteId = 9;
constexpr int kSucceededId = 10;
constexpr int kFailedId = 11;
constexpr int kInstrumentErrorId = 12;
constexpr int kCalibrationErrorId = 13;
constexpr int kInvalidBlackId = 14;
constexpr int kCalibrateFirstId = 15;
constexpr int kPositionSampleId = 16;
constexpr int kInvalidWhiteId = 17;
constexpr int kMovePortCaptionId = 25;
constexpr int kApertureNotSetId = 29;
constexpr int kPositionExcludedId = 31;
constexpr int kPositionIncludedId = 37;

// Status positions.
constexpr std::size_t kWhiteFlag = 0;
constexpr std::size_t kBlackFlag = 1;
constexpr std::size_t kPortPosition = 3;

}  // namespace

std::u16string CLumoVaneStatus::Line() const {
  return text::Widen(line_);
}

bool CLumoVaneStatus::Refresh() {
  CLumoVaneFamily::ReplyBuffer reply{};
  try {
    family_.SendCommand(lumovane::kStatus, lumovane::kStatusWaitMs, reply);
    return true;
  } catch (const InstrumentException&) {
    // Every question is then answered as for an unrecognised line.
    Clear();
    return false;
  }
}

bool CLumoVaneStatus::IsCalibrated() {
  Clear();
  CLumoVaneFamily::ReplyBuffer reply{};
  try {
    const int count =
        family_.SendCommand(lumovane::kCalibrationState, lumovane::kStatusWaitMs, reply);
    return lumovane::IsCalibratedReply(
        std::string_view(reply.data(), static_cast<std::size_t>(count)));
  } catch (const InstrumentException&) {
    return false;
  }
}

CLumoVaneFamily::CLumoVaneFamily(DriverContext& context, std::u16string_view familyBaseName)
    : FamilyBase<LumoVaneSettings>(context, familyBaseName, LumoVaneSettings::Defaults()) {
  results.fill(kUnmeasured);
}

CLumoVaneFamily::~CLumoVaneFamily() = default;

const ConnectRules& CLumoVaneFamily::Rules() {
  static const ConnectRules rules{
      .titleWithBaseName = false,
      .openFailurePromptId = 26,
      .noAnswer = NoAnswerRule::kClosePortAndPrompt,
      // A wrong model letter ends Initialize silently with the port left open.
      .wrongInstrument = {.closePort = false, .messageId = 0, .caption = {}},
      .promptDialogId = 1011,
      .configurePrompt = ShowConfigurePrompt,
  };
  return rules;
}

int CLumoVaneFamily::SendCommand(std::string_view command, int waitMs, ReplyBuffer& reply) {
  // A late reply to an earlier command must not answer this one.
  port.Purge();
  port.Write(command.data(), command.size());
  const int count =
      port.Read(waitMs, static_cast<int>(lumovane::kReplyCapacity), lumovane::kReplyTerminator,
                reinterpret_cast<std::uint8_t*>(reply.data()));
  const int stored = std::clamp(count, 0, static_cast<int>(lumovane::kReplyCapacity));
  reply[static_cast<std::size_t>(stored)] = '\0';
  const std::string_view received(reply.data(), static_cast<std::size_t>(stored));
  if (!lumovane::HasPrompt(received)) throw Incomplete();
  if (lumovane::CarriesStatusLine(command)) {
    // A prompt without a line feed brings no status line: as incomplete as no prompt.
    const auto line = lumovane::StatusLine(received);
    if (!line) throw Incomplete();
    status.Store(*line);
  }
  return stored;
}

InstrumentException CLumoVaneFamily::Incomplete() const {
  return InstrumentException{context.texts.LoadLocalString(kIncompleteId), {}};
}

void CLumoVaneFamily::RequireStatus() {
  // An empty line would read as an aperture out of position and a port at
  // '?': the operator would be sent to check the lever of a dead line.
  if (!status.Refresh()) throw Incomplete();
}

// ---------------------------------------------------------------- connecting

bool CLumoVaneFamily::WakeInstrument() {
  return status.Refresh();
}

Identification CLumoVaneFamily::IdentifyInstrument() {
  // Not caught here: a failed identification leaves Initialize (the export stops it).
  ReplyBuffer reply{};
  const int count = SendCommand(lumovane::kIdentify, lumovane::kIdentifyWaitMs, reply);
  const std::string serial =
      lumovane::SerialNumberOf(std::string_view(reply.data(), static_cast<std::size_t>(count)));
  text::CopyToField(text::Widen(serial), settings.serialNumber, std::size(settings.serialNumber));
  const char letter = lumovane::ModelLetterOf(serial);
  if ((letter == 'L' && baseName != kBaseModel) || (letter == 'A' && baseName != kAVariant)) {
    return Identification::kWrong;
  }
  return Identification::kRight;
}

bool CLumoVaneFamily::Initialize() {
  return ConnectFamily(*this, Rules());
}

// ---------------------------------------------------------------- specular port

bool CLumoVaneFamily::MoveToSpecularIncluded() {
  return MoveSpecular('I');
}

bool CLumoVaneFamily::MoveToSpecularExcluded() {
  return MoveSpecular('E');
}

bool CLumoVaneFamily::MoveSpecular(char wanted) {
  const bool included = wanted == 'I';
  if (IsAVariant() && status.GetSpecular() != wanted) {
    ReplyBuffer reply{};
    SendCommand(included ? lumovane::kSpecularIncluded : lumovane::kSpecularExcluded,
                lumovane::kSpecularMoveWaitMs, reply);
    return true;
  }
  if (status.GetSpecular() == wanted) return true;
  // Only the operator can move the base model's port, so the prompt repeats
  // until the instrument reports it moved. An operator input that answers at
  // once or a refresh that fails at once must not turn this into a flood of
  // status queries: each round starts at least kPortPromptIntervalMs after
  // the one before.
  const std::u16string prompt =
      context.texts.LoadLocalString(included ? kPositionIncludedId : kPositionExcludedId);
  const std::u16string caption = context.texts.LoadLocalString(kMovePortCaptionId);
  const char moved = included ? '0' : '1';
  std::uint64_t roundStart = 0;
  // An instrument that stops answering (unplugged, switched off) can never
  // report the port moved: after a few status queries in a row without an
  // answer the wait ends as the communication error it is.
  int silentRounds = 0;
  for (int round = 1;; ++round) {
    if (round > 1) {
      const std::uint64_t elapsed = context.clock.MonotonicMs() - roundStart;
      if (elapsed < static_cast<std::uint64_t>(kPortPromptIntervalMs)) {
        context.ui.PumpMessages();
        context.clock.SleepMs(static_cast<int>(kPortPromptIntervalMs - elapsed));
      }
    }
    roundStart = context.clock.MonotonicMs();
    context.ui.MessageBox(nullptr, prompt, caption, plat::Buttons::Ok);
    if (status.Refresh()) {
      silentRounds = 0;
      if (status.At(kPortPosition) == moved) return true;
    } else if (++silentRounds >= kPortPromptSilentRounds) {
      throw Incomplete();
    }
    // Nobody left to move the port (the operator's input has ended), or
    // nobody managing to: the operation fails with the request it could not
    // get done as its message.
    if (!context.ui.OperatorCanAnswer() || round >= kPortPromptRounds) {
      throw InstrumentException{prompt, {}};
    }
  }
}

void CLumoVaneFamily::MoveToOtherPosition() {
  if (status.GetSpecular() == 'I') {
    MoveToSpecularExcluded();
  } else {
    MoveToSpecularIncluded();
  }
}

// ---------------------------------------------------------------- calibration

bool CLumoVaneFamily::Calibrate() {
  try {
    if (status.GetMode() != 'T') {
      // Cancel at a placement prompt is not a failure: nothing was changed.
      if (!PromptOkCancel(context, kPlaceBlackTrapId, kCalibrationId)) return true;
      if (!CalibrateBlack()) return false;
    }
    const int placeWhite = status.GetMode() == 'T' ? kUnblockPlaceWhiteId : kPlaceWhiteId;
    if (!PromptOkCancel(context, placeWhite, kCalibrationId)) return true;
    const bool calibrated = CalibrateWhite();
    ShowMessage(context, context.texts.LoadLocalString(calibrated ? kSucceededId : kFailedId),
                baseName);
    return calibrated;
  } catch (const InstrumentException& error) {
    ShowInstrumentError(context, error.message);
    return false;
  }
}

bool CLumoVaneFamily::Reading(std::string_view command, std::size_t flagPosition, int invalidId) {
  ReplyBuffer reply{};
  SendCommand(command, lumovane::kReadingWaitMs, reply);
  if (status.At(flagPosition) == '1') return true;
  ShowMessage(context, context.texts.LoadLocalString(invalidId),
              context.texts.LoadLocalString(kCalibrationErrorId));
  return false;
}

bool CLumoVaneFamily::CalibrateBlack() {
  RequireStatus();
  if (status.GetAperture() == '?') {
    ShowMessage(context, context.texts.LoadLocalString(kApertureNotSetId),
                context.texts.LoadLocalString(kInstrumentErrorId));
    return false;
  }
  if (status.GetMode() == 'T') return true;
  // One reading at each port position; the port ends where it started.
  if (!Reading(lumovane::kBlackReading, kBlackFlag, kInvalidBlackId)) return false;
  MoveToOtherPosition();
  return Reading(lumovane::kBlackReading, kBlackFlag, kInvalidBlackId);
}

bool CLumoVaneFamily::CalibrateWhite() {
  if (status.GetAperture() == '?') {
    ShowMessage(context, context.texts.LoadLocalString(kApertureNotSetId),
                context.texts.LoadLocalString(kInstrumentErrorId));
    return false;
  }
  if (status.GetMode() == 'T') {
    MoveToSpecularIncluded();
    ReplyBuffer reply{};
    SendCommand(lumovane::kTransmittanceReference, lumovane::kReadingWaitMs, reply);
  } else {
    if (!Reading(lumovane::kWhiteReading, kWhiteFlag, kInvalidWhiteId)) return false;
    MoveToOtherPosition();
    if (!Reading(lumovane::kWhiteReading, kWhiteFlag, kInvalidWhiteId)) return false;
  }
  const auto now = static_cast<std::int32_t>(context.clock.Now());
  settings.lastCalibrationTime = now;
  settings.lastFlashTime = now;
  settings.measurementsSinceFlash = 0;
  return true;
}

// ---------------------------------------------------------------- measuring

void CLumoVaneFamily::FlashWhenDue() {
  const std::int64_t now = context.clock.Now();
  // Widened so that a large interval cannot overflow into "always due".
  const std::int64_t due =
      std::int64_t{settings.lastFlashTime} + std::int64_t{60} * settings.flashIntervalMinutes;
  if (settings.measurementsSinceFlash < settings.flashIntervalMeasurements && now < due) return;
  ReplyBuffer reply{};
  SendCommand(lumovane::kReferenceFlash, lumovane::kFlashWaitMs, reply);
  settings.lastFlashTime = static_cast<std::int32_t>(context.clock.Now());
  settings.measurementsSinceFlash = 0;
}

void CLumoVaneFamily::ReadSpectrum() {
  ReplyBuffer reply{};
  const int count = SendCommand(lumovane::kMeasure, lumovane::kMeasureWaitMs, reply);
  const auto values =
      lumovane::ParseReadings(std::string_view(reply.data(), static_cast<std::size_t>(count)));
  // The reply's own status line says where the port stood.
  const std::size_t row = status.GetSpecular() == 'E' ? 1 : 0;
  std::copy(values.begin(), values.end(), results.begin() + row * kSpectrumRowSlots + kFirstSlot);
}

bool CLumoVaneFamily::Measure() {
  bool stored = false;  // a reading is in results
  try {
    RequireStatus();
    // 'B' survives only while the port stands at "included".
    if (settings.specularSelection != 'B' || status.GetSpecular() != 'I') {
      settings.specularSelection = status.GetSpecular();
    }
    if (status.GetAperture() == '?') {
      ShowMessage(context, context.texts.LoadLocalString(kApertureNotSetId),
                  context.texts.LoadLocalString(kInstrumentErrorId));
      return false;
    }
    if (status.GetMode() == 'T' && status.GetSpecular() != 'I') MoveToSpecularIncluded();
    if (!status.IsCalibrated()) {
      const int choice = context.ui.MessageBox(
          nullptr, context.texts.LoadLocalString(kCalibrateFirstId),
          context.texts.LoadLocalString(kCalibrationErrorId), plat::Buttons::YesNoCancel);
      if (choice != form::kIdYes) return false;
      if (!Calibrate()) return false;
      if (context.ui.MessageBox(nullptr, context.texts.LoadLocalString(kPositionSampleId), u"",
                                plat::Buttons::OkCancel) != form::kIdOk) {
        return false;
      }
    }
    FlashWhenDue();
    // The spectrum waiting until now is gone from here on.
    results.fill(kUnmeasured);
    dataAvailable = false;
    ReadSpectrum();
    stored = true;
    if (settings.specularSelection == 'B') {
      MoveToSpecularExcluded();
      ReadSpectrum();
    }
    // Only now, with every row in: a host polling from the message loop of a
    // port prompt between the two readings would otherwise take half of it.
    dataAvailable = true;
    if (settings.specularSelection == 'E') {
      MoveToSpecularExcluded();
    } else {
      MoveToSpecularIncluded();
    }
    if (settings.measurementsSinceFlash < INT32_MAX) ++settings.measurementsSinceFlash;
    return true;
  } catch (const InstrumentException& error) {
    // Readings taken before the failure stay for the host.
    if (stored) dataAvailable = true;
    ShowInstrumentError(context, error.message);
    return false;
  }
}

bool CLumoVaneFamily::IsDataAvailable() {
  // These instruments have no trigger of their own: the poll keeps the status
  // line fresh and reports a spectrum already waiting.
  return Poll([this] { status.Refresh(); });
}

int CLumoVaneFamily::GetConfigString(char* config) {
  status.Refresh();
  config[0] = status.GetMode();
  config[1] = settings.specularSelection == 'B' ? 'B' : status.GetSpecular();
  config[2] = status.GetLens();
  config[3] = '\0';
  return 3;
}
