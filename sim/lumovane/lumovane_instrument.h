// A simulated LumoVane instrument: a pure state machine fed with the bytes
// that reach it and answering each CR-ended command with one reply (and the
// delay before it). The specular port of the base model moves only when the
// operator moves it (MovePort); the A variant's moves by "E0\r"/"E1\r".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumovanesim {

enum class FaultKind { kNone, kSilence, kCut, kNoPrompt, kGarbage };

// A fault spoiling replies: every reply, or only those to `command` (without
// its CR), and only the first `count` of them when count >= 0.
struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::size_t cutAt = 0;  // kCut: the reply stops after this many bytes
  std::string command;    // empty: any command
  int count = -1;
};

// "silence", "cut:K", "noprompt" or "garbage"; false for anything else.
bool ParseFault(std::string_view text, Fault& fault);

struct Options {
  std::uint32_t seed = 1;
  char modelLetter = 'L';              // 'L' base model, 'A' A variant
  std::string serialDigits = "30417";  // the serial number is digit 0, the letter, digits 1..4
  char lensDigit = '0';                // '0'..'3'; anything else: lens out of position
  char apertureDigit = '0';            // '0'..'3'; anything else: aperture out of position
  bool transmittance = false;
  char port = '0';  // '0' included, '1' excluded
  bool acceptBlack = true;
  bool acceptWhite = true;
  bool calibrated = false;  // every condition calibrated from the start
  int uvPosition = 500;     // UV filter, 0..1020
  // The sample on the port is a fluorescent white: its blue emission, and so
  // its whiteness, grows smoothly and monotonically with the UV filter
  // position (the seed sets the bend of the curve). `uvGain` is the peak
  // emission at full travel in hundredths of a percent: small gains leave
  // high targets out of reach, 0 makes the response flat, and a negative gain
  // absorbs instead, so that the whiteness falls as the position rises.
  bool fluorescentWhite = false;
  int uvGain = 3000;
  std::uint64_t processingMs = 0;  // stated processing time before every reply
  Fault fault;
};

struct Reply {
  std::string bytes;
  std::uint64_t delayMs = 0;
};

class Instrument {
 public:
  static constexpr int kValues = 40;  // 360..750 nm
  static constexpr int kUvTop = 1020;

  explicit Instrument(Options options = {});

  // Bytes as they reach the instrument; one reply per command they complete.
  std::vector<Reply> Receive(std::string_view bytes);

  // Replaces the fault from now on (its count starts afresh).
  void SetFault(Fault fault) {
    options_.fault = std::move(fault);
    faultsLeft_ = options_.fault.count;
  }

  // The operator moves the specular port ('0' included, '1' excluded).
  void MovePort(char position) { port_ = position; }
  void TogglePort() { port_ = port_ == '0' ? '1' : '0'; }

  // The 40 values measurement `n` (from 1) gives at port position `port`, in
  // hundredths of a percent, exactly as the reply states them.
  std::array<int, kValues> Spectrum(int n, char port) const;
  // The fluorescent white's emission at the filter position, 0..1 of uvGain.
  double UvResponse(int position) const;

  // The status line without its CR LF.
  std::string StatusLine() const;

  const Options& options() const { return options_; }
  Options& options() { return options_; }
  // Every command heard (without its CR), in order.
  const std::vector<std::string>& Commands() const { return commands_; }
  char Port() const { return port_; }
  bool Transmittance() const { return transmittance_; }
  char UvState() const { return uvState_; }
  int UvPosition() const { return uvPosition_; }
  int Flashes() const { return flashes_; }
  int Measurements() const { return measurements_; }

 private:
  std::string Answer(const std::string& command);
  std::string CalibrationReply() const;
  std::string MeasurementReply();
  bool Positioned() const;
  int Lens() const { return options_.lensDigit - '0'; }
  int Aperture() const { return options_.apertureDigit - '0'; }
  int Uv() const { return uvState_ - '0'; }
  bool WhiteDone() const;
  bool BlackDone() const;
  void Spoil(const std::string& command, Reply& reply, bool& silent);

  Options options_;
  std::string line_;
  std::vector<std::string> commands_;
  char port_;
  bool transmittance_;
  char uvState_ = '1';  // '1' excluded, '2' at a stored setting
  int uvPosition_;
  std::array<int, 3> storedUv_{200, 400, 600};
  // Flags per condition: white per port, UV state, lens and aperture (index
  // 20u + 5l + a); black per lens and aperture (5l + a); the transmittance
  // reference per lens and aperture.
  std::array<std::array<bool, 60>, 2> white_{};
  std::array<bool, 20> black_{};
  std::array<bool, 20> transmittanceReference_{};
  int flashes_ = 0;
  int measurements_ = 0;
  int faultsLeft_;
  std::uint32_t garbageState_;
};

}  // namespace lumovanesim
