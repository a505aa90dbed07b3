// CTVK62Family: the TVK62_124 driver proper: the command exchange, connecting
// and identifying, white calibration, measuring, polling and the hand-over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/connect_loop.h"
#include "core/family_base.h"
#include "dialogs/configure_sheet.h"
#include "tvk/tvk_protocol.h"
#include "tvk/tvk_settings.h"

class CTVK62Family : public FamilyBase<TVKSettings> {
 public:
  // Reply bytes (at most 500) followed by a zero byte.
  using ReplyBuffer = std::array<char, tvk::kReplyCapacity + 1>;

  // Slots 4..39 of row 0 hold 380..730 nm; the others are never written.
  static constexpr std::size_t kFirstSlot = (380 - kSpectrumFirstNm) / kSpectrumStepNm;
  static constexpr int kLoWavelength = 380;
  static constexpr int kHiWavelength = 730;
  static constexpr std::string_view kConfigString = "R 45/0";

  explicit CTVK62Family(DriverContext& context, std::u16string_view familyBaseName = u"TVK");
  ~CTVK62Family() override;

  // Connects and identifies; true with the port open and a TVK answering.
  bool Initialize();
  // Prompts for the white reference, calibrates and reports the outcome.
  bool Calibrate();
  // The calibration exchange itself; false when the instrument rejects it.
  bool CalibrateWhite();
  bool Measure();
  bool IsDataAvailable();
  // Writes "R 45/0" and its zero (7 bytes); returns 7.
  int GetConfigString(char* config);
  std::u16string ModelText() const { return reportedModel; }

  // Frame, purge, write, read to CR LF; the reply's byte count (1..500).
  // Raises InstrumentException (string 3, the command) without a valid reply.
  int SendCommand(std::string_view command, int waitMs, ReplyBuffer& reply);
  // Reads the parameter block and writes it back when the instrument asks for it.
  void SyncParameters();
  // Parses a " 43" reply and stores its serial number in the record.
  tvk::Identification ReadIdentification(std::string_view reply);

  // The configuration sheet: communications page always, status page when the port is open.
  std::unique_ptr<CConfigure> BuildSheet(const std::u16string& title, int startPage);

  // Steps of the shared connect loop.
  bool WakeInstrument();
  Identification IdentifyInstrument();

  static const ConnectRules& Rules();

  std::u16string reportedModel;  // at most 10 characters

 private:
  void StoreReadings(std::string_view reply);
};
