// CTVK62Family: the TVK sequences over the one command exchange.
#include "tvk/tvk_family.h"

#include <algorithm>
#include <cstring>

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/text.h"
#include "dialogs/configure_prompt.h"
#include "platform/clock.h"

namespace {

// String-table ids.
constexpr int kIncompleteId = 3;
constexpr int kCalibrationId = 8;
constexpr int kPlaceOnWhiteId = 9;
constexpr int kSucceededId = 10;
constexpr int kFailedId = 11;
constexpr int kInvalidWhiteId = 13;
// Shown together with the kInvalidWhiteId text when a white calibration is rejected.
constexpr int kCalibrationErrorId = 14;

// The instrument sometimes misses the first identification requests after
// the wake-up; the connect loop tries this often before going back to the sheet.
constexpr int kIdentifyAttempts = 10;

// Callers pass a count returned by SendCommand, which is already clamped to the reply capacity.
std::string_view View(const CTVK62Family::ReplyBuffer& reply, int count) {
  return std::string_view(reply.data(), static_cast<std::size_t>(count));
}

// Clears a flag on every way out of a scope.
struct ClearOnExit {
  bool& flag;
  // Measure relies on this so that pollBusy is false again after a normal return, the not-ready
  // early return or a caught exception.
  ~ClearOnExit() { flag = false; }
};

}  // namespace

CTVK62Family::CTVK62Family(DriverContext& context, std::u16string_view familyBaseName)
    : FamilyBase<TVKSettings>(context, familyBaseName, TVKSettings::Defaults()) {}

CTVK62Family::~CTVK62Family() = default;

const ConnectRules& CTVK62Family::Rules() {
  // Built once and read by ConnectFamily: no answer goes back to the sheet, and a wrong instrument
  // closes the port and shows the message with the given id.
  static const ConnectRules rules{
      .titleWithBaseName = true,
      .openFailurePromptId = 28,
      .noAnswer = NoAnswerRule::kBackToSheet,
      .wrongInstrument = {.closePort = true, .messageId = 27, .caption = u"TVK62/124"},
      .promptDialogId = 9004,
      .configurePrompt = ShowConfigurePrompt,
  };
  return rules;
}

int CTVK62Family::SendCommand(std::string_view command, int waitMs, ReplyBuffer& reply) {
  const std::vector<std::uint8_t> frame = tvk::BuildFrame(settings.port.baudRate, command);
  // A late reply to an earlier command must not answer this one.
  port.Purge();
  port.Write(frame.data(), frame.size());
  const int count = port.Read(waitMs, static_cast<int>(tvk::kReplyCapacity), "\r\n",
                              reinterpret_cast<std::uint8_t*>(reply.data()));
  // Read's count is forced into 0..kReplyCapacity, so for example -1 becomes 0 and leaves an
  // empty, terminated reply for the validity check. The terminator at index stored needs the
  // buffer to hold kReplyCapacity + 1 chars.
  const int stored = std::clamp(count, 0, static_cast<int>(tvk::kReplyCapacity));
  reply[static_cast<std::size_t>(stored)] = '\0';
  if (!tvk::IsValidReply(View(reply, stored))) {
    // The exception carries the localised incomplete-reply text and the command that was sent.
    throw InstrumentException{context.texts.LoadLocalString(kIncompleteId), text::Widen(command)};
  }
  return stored;
}

// Reads the parameters and, when tvk::WriteBackCommand derives a command from them, sends it back.
// The answer's content is unused, but an invalid one still throws.
void CTVK62Family::SyncParameters() {
  ReplyBuffer reply{};
  const int count = SendCommand(tvk::kReadParameters, tvk::kParametersWaitMs, reply);
  const auto writeBack = tvk::WriteBackCommand(View(reply, count));
  if (!writeBack) return;
  ReplyBuffer answer{};
  SendCommand(*writeBack, tvk::kParametersWaitMs, answer);
}

tvk::Identification CTVK62Family::ReadIdentification(std::string_view reply) {
  const tvk::Identification id = tvk::ParseIdentification(reply);
  // The serial number is stored as decimal text, cut to the settings field's size; the status page
  // shows this copy.
  text::CopyToField(text::FromInt(id.serialNumber), settings.serialNumber,
                    std::size(settings.serialNumber));
  return id;
}

bool CTVK62Family::WakeInstrument() {
  try {
    SyncParameters();
    return true;
  } catch (const InstrumentException&) {
    return false;  // the loop shows the sheet again, without a message
  }
}

Identification CTVK62Family::IdentifyInstrument() {
  ReplyBuffer reply{};
  int count = 0;
  // Stops at the first non-empty valid reply, and a throw counts as no answer. If attempts one to
  // three throw and the fourth returns 42 chars, the loop ends with count 42.
  for (int attempt = 0; attempt < kIdentifyAttempts && count == 0; ++attempt) {
    try {
      count = SendCommand(tvk::kIdentify, tvk::kIdentifyWaitMs, reply);
    } catch (const InstrumentException&) {
      count = 0;
    }
  }
  if (count == 0) return Identification::kNoAnswer;
  const tvk::Identification id = ReadIdentification(View(reply, count));
  // Set before the model check, so it holds the reported model for both kRight and kWrong.
  reportedModel = text::Widen(id.ModelName());
  return id.IsTvk() ? Identification::kRight : Identification::kWrong;
}

bool CTVK62Family::Initialize() {
  return ConnectFamily(*this, Rules());
}

bool CTVK62Family::Calibrate() {
  // Cancel returns false without any exchange with the instrument.
  if (!PromptOkCancel(context, kPlaceOnWhiteId, kCalibrationId)) return false;
  bool calibrated = false;
  try {
    calibrated = CalibrateWhite();
  } catch (const InstrumentException& error) {
    ShowInstrumentError(context, error.message);
    return false;
  }
  // A rejected white, where CalibrateWhite returned false, gets both its own message and this
  // failure message.
  ShowMessage(context, context.texts.LoadLocalString(calibrated ? kSucceededId : kFailedId),
              baseName);
  return calibrated;
}

bool CTVK62Family::CalibrateWhite() {
  SyncParameters();
  ReplyBuffer reply{};
  const int count = SendCommand(tvk::kCalibrateWhite, tvk::kCalibrateWaitMs, reply);
  // The status after a calibration is read to keep the instrument's sequence; its content is not
  // used.
  ReplyBuffer status{};
  SendCommand(tvk::kReadStatus, tvk::kStatusWaitMs, status);
  // Acceptance is judged only from the calibration reply, and only after the status read has been
  // done.
  if (!tvk::CalibrationAccepted(View(reply, count))) {
    ShowMessage(context, context.texts.LoadLocalString(kInvalidWhiteId),
                context.texts.LoadLocalString(kCalibrationErrorId));
    return false;
  }
  // One clock reading stamps both times, truncated to 32 bits, and the flash counter restarts at
  // 0.
  const auto now = static_cast<std::int32_t>(context.clock.Now());
  settings.lastCalibrationTime = now;
  settings.lastFlashTime = now;
  settings.measurementsSinceFlash = 0;
  return true;
}

bool CTVK62Family::Measure() {
  pollBusy = true;
  ClearOnExit clear{pollBusy};
  try {
    SyncParameters();
    ReplyBuffer reply{};
    SendCommand(tvk::kStartMeasurement, tvk::kStartMeasurementWaitMs, reply);
    // The same buffer is reused, and each exchange overwrites the previous reply.
    const int count = SendCommand(tvk::kReadStatus, tvk::kStatusWaitMs, reply);
    // Not ready yet: the host's poll collects the spectrum later.
    if (!tvk::DataReady(View(reply, count))) return false;
    const int size = SendCommand(tvk::kReadSpectrum, tvk::kSpectrumWaitMs, reply);
    StoreReadings(View(reply, size));
    return true;
  } catch (const InstrumentException& error) {
    ShowInstrumentError(context, error.message);
    return false;
  }
}

bool CTVK62Family::IsDataAvailable() {
  return Poll([this] {
    ReplyBuffer reply{};
    try {
      int count = 0;
      try {
        // If the retry throws too, the exception reaches the outer catch and is shown together
        // with the command that failed.
        count = SendCommand(tvk::kReadStatus, tvk::kPollWaitMs, reply);
      } catch (const InstrumentException&) {
        // One silent retry: a poll can cross the instrument finishing a measurement.
        count = SendCommand(tvk::kReadStatus, tvk::kPollWaitMs, reply);
      }
      if (!tvk::DataReady(View(reply, count))) return;
      const int size = SendCommand(tvk::kReadSpectrum, tvk::kSpectrumWaitMs, reply);
      StoreReadings(View(reply, size));
    } catch (const InstrumentException& error) {
      ShowMessage(context, error.message, error.command);
    }
  });
}

void CTVK62Family::StoreReadings(std::string_view reply) {
  const auto values = tvk::ParseReadings(reply);
  // The parsed values must fit in results from kFirstSlot onward; nothing here bounds the copy.
  std::copy(values.begin(), values.end(), results.begin() + kFirstSlot);
  dataAvailable = true;
}

int CTVK62Family::GetConfigString(char* config) {
  // The caller's buffer needs room for kConfigString.size() + 1 bytes.
  std::memcpy(config, kConfigString.data(), kConfigString.size());
  config[kConfigString.size()] = '\0';
  // This driver has always answered 7, the bytes written with the zero.
  return static_cast<int>(kConfigString.size() + 1);
}
