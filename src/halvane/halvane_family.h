// CHalvaneFamily: the Halvane450 driver proper: the one command exchange,
// connecting and identifying, black and white calibration, measuring,
// polling and the descriptive queries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/connect_loop.h"
#include "core/family_base.h"
#include "dialogs/configure_sheet.h"
#include "halvane/halvane_protocol.h"
#include "halvane/halvane_settings.h"

// The instrument error of this driver; carries a string-table text.
struct HalvaneException {
  std::u16string message;
};

class CHalvaneFamily : public FamilyBase<HalvaneSettings> {
 public:
  // Reply bytes (at most 400) followed by a zero byte.
  using ReplyBuffer = std::array<char, halvane::kReplyCapacity + 1>;

  static constexpr std::u16string_view kModel = u"Vantrel";
  // Reading i of a block (360 + 10 i nm) goes to slot i + 2 (340 nm grid).
  static constexpr int kSlotOfFirstReading = (halvane::kFirstReadingNm - kSpectrumFirstNm) / 10;

  explicit CHalvaneFamily(DriverContext& context);
  ~CHalvaneFamily() override;

  // Connects and checks status position 15 against `identity`.
  bool Initialize(char identity);
  bool Calibrate();
  bool CalibrateBlack();
  bool CalibrateWhite();
  // The host's measurement: asks again whatever the operator answered before.
  bool Measure();
  // Measures when the operator asked at the instrument, unless the operator
  // turned that down in the instrument's present state.
  bool IsDataAvailable();
  bool IsReflectance() const { return settings.mode == 'R'; }
  // Mode, specular, aperture ('N' as 'L') and a zero; returns 3.
  int GetConfigString(char* config);
  std::u16string ModelText() const { return std::u16string(kModel); }

  // One exchange; the reply's byte count. Raises HalvaneException (string 2
  // without a single acknowledgement byte, string 3 without a ':').
  int Transact(std::string_view command, int waitMs, ReplyBuffer& reply);
  // "*:" and a read to "?\r\n"; the answer is discarded.
  void WakeUp();
  bool QueryStatus();
  bool QueryHardware();
  bool SetSpecularIncluded();
  bool SetSpecularExcluded();
  bool SetConditions(char mode, char aperture, char specular);
  int FindConfiguration(char mode, char aperture, char specular);
  int GetStep() const { return halvane::Step(hardwareLine); }
  int GetLoWavelength();
  int GetHiWavelength() const { return halvane::HiWavelength(hardwareLine); }
  int Configurations() const { return halvane::Configurations(hardwareLine); }
  char StatusAt(std::size_t position) const { return halvane::At(statusLine, position); }
  char HardwareAt(std::size_t position) const { return halvane::At(hardwareLine, position); }

  // The configuration sheet: communications and white tile pages always, the
  // settings page while the port is open.
  std::unique_ptr<CConfigure> BuildSheet(const std::u16string& title, int startPage);

  // Steps of the shared connect loop.
  bool WakeInstrument();
  Identification IdentifyInstrument();
  static const ConnectRules& Rules();

  std::string statusLine;    // first line of the last successful reply
  std::string hardwareLine;  // what followed the first line of the "H   " reply
  halvane::ReportedRange range;

 private:
  // The record follows the instrument's aperture and specular component.
  void AdoptInstrumentState();
  // The aperture lever is out of position: box, and true.
  bool ApertureOutOfPosition();
  // No entry for the adopted condition: box, and false.
  bool ReportNoEntry();
  void ShowBox(int textId, int captionId);
  std::string BuildMeasureCommand(char specular);
  int MeasureInto(char specular, ReplyBuffer& reply);
  bool IsCalibrated();
  // The entry holds white readings for `set` within the instrument's range
  // (one that is not 0), or the range holds none of the block's readings.
  bool WhiteSetRead(const CalibrationEntry& entry, int set) const;
  bool RunMeasurement();

  // What a measurement depends on: the instrument's specular component,
  // aperture and type, the record's condition and its calibration time.
  struct MeasuringState {
    char specular, aperture, type;
    char mode, recordAperture, recordSpecular;
    std::int32_t calibrated;
    bool operator==(const MeasuringState&) const = default;
  };
  MeasuringState CurrentState();
  // Set when a measurement ended without a result at the operator's word (or
  // at the aperture lever's box): the state it ended in.
  std::optional<MeasuringState> declined_;

  char identity_ = 'r';
};
