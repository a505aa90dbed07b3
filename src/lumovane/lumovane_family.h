// CLumoVaneFamily: the LumoVane3300 driver proper: the command exchange, the
// status line, connecting and identifying, the specular port, calibration,
// measuring, polling and the hand-over. One family serves the base model and
// the A variant, told apart by the model text it is built with.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/connect_loop.h"
#include "core/family_base.h"
#include "core/instrument_error.h"
#include "dialogs/configure_sheet.h"
#include "lumovane/lumovane_protocol.h"
#include "lumovane/lumovane_settings.h"

class CLumoVaneFamily;

// The instrument's last status line and the questions answered from it.
// Only Refresh and IsCalibrated talk to the instrument.
class CLumoVaneStatus {
 public:
  explicit CLumoVaneStatus(CLumoVaneFamily& family) : family_(family) {}

  // Sends "S\r"; false when no complete reply came (the line is then empty).
  bool Refresh();
  // Sends "D\r" and applies the calibration-state rule; a failed exchange is "not calibrated".
  bool IsCalibrated();

  char GetMode() const { return lumovane::ModeOf(line_); }
  char GetSpecular() const { return lumovane::SpecularOf(line_); }
  char GetLens() const { return lumovane::LensOf(line_); }
  char GetAperture() const { return lumovane::ApertureOf(line_); }
  // The character at a status position, 0 past the end of the line.
  char At(std::size_t position) const { return lumovane::StatusAt(line_, position); }

  void Store(std::string_view line) { line_.assign(line); }
  void Clear() { line_.clear(); }
  // The stored line as text (a CR included when the instrument sent one).
  std::u16string Line() const;

 private:
  CLumoVaneFamily& family_;
  std::string line_;  // at most lumovane::kStatusLineCapacity bytes
};

class CLumoVaneFamily : public FamilyBase<LumoVaneSettings> {
 public:
  // Reply bytes (at most 500) followed by a zero byte.
  using ReplyBuffer = std::array<char, lumovane::kReplyCapacity + 1>;

  static constexpr std::u16string_view kBaseModel = u"Lumo-Vane 3300";
  static constexpr std::u16string_view kAVariant = u"Lumo-Vane 3300A";
  // Slots 2..41 of a row hold 360..750 nm.
  static constexpr std::size_t kFirstSlot = (360 - kSpectrumFirstNm) / kSpectrumStepNm;
  static constexpr int kLoWavelength = 360;
  static constexpr int kHiWavelength = 750;
  static constexpr float kUnmeasured = -1.0f;
  // The base model's port prompt is shown at most this often: an operator
  // input that answers at once must not flood the line.
  static constexpr int kPortPromptIntervalMs = 1000;
  // Status queries in a row without an answer that end the port prompt loop.
  static constexpr int kPortPromptSilentRounds = 5;
  // Prompts answered without the port arriving after which the operation
  // fails: a port that cannot be moved or a stuck position sensor would
  // otherwise hold the host for ever. Generous for a person at the instrument.
  static constexpr int kPortPromptRounds = 30;

  explicit CLumoVaneFamily(DriverContext& context, std::u16string_view familyBaseName = kBaseModel);
  ~CLumoVaneFamily() override;

  bool IsAVariant() const { return baseName == kAVariant; }
  bool IsKnownModel() const { return baseName == kBaseModel || IsAVariant(); }

  // Connects and identifies; true with the port open and the right model letter.
  bool Initialize();
  bool Calibrate();
  bool CalibrateBlack();
  bool CalibrateWhite();
  bool Measure();
  bool IsDataAvailable();
  // Three letters (type, specular, lens) and a zero; returns 3.
  int GetConfigString(char* config);
  bool IsReflectance() const { return status.GetMode() == 'R'; }
  std::u16string ModelText() const { return baseName; }

  // Bring the specular port to "included" / "excluded": the A variant's motor,
  // or the operator at the base model. Always true.
  bool MoveToSpecularIncluded();
  bool MoveToSpecularExcluded();

  // Purge, write, read to "\r\n>" (each byte waited for at most `waitMs`); the
  // reply's byte count. Raises InstrumentException (string 3) when no '>' came
  // or a status-bearing reply has no line feed. Stores the status line.
  int SendCommand(std::string_view command, int waitMs, ReplyBuffer& reply);

  // The configuration sheet: communications page always, the settings page
  // when the port is open and the model known.
  std::unique_ptr<CConfigure> BuildSheet(const std::u16string& title, int startPage);

  // Steps of the shared connect loop.
  bool WakeInstrument();
  Identification IdentifyInstrument();

  static const ConnectRules& Rules();

  CLumoVaneStatus status{*this};

 private:
  bool MoveSpecular(char wanted);
  // One black or white reading; false (after its message) when not accepted.
  bool Reading(std::string_view command, std::size_t flagPosition, int invalidId);
  void MoveToOtherPosition();
  // Refreshes the status line; a query without a usable answer (a dead or
  // never-opened line) raises the communication error.
  void RequireStatus();
  InstrumentException Incomplete() const;
  void FlashWhenDue();
  void ReadSpectrum();
};
