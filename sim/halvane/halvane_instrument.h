// A simulated Halvane instrument: a pure state machine fed with the bytes
// that reach it, answering each command with its acknowledgement and a reply
// that ends in a checksum field and ":\r\n". It checks the checksum of every
// command and refuses (answers nothing to) a command whose checksum is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvanesim {

enum class FaultKind { kNone, kNoAcknowledge, kExtraBytes, kCut, kNoColon, kSilence, kGarbage };

// A fault spoiling exchanges: every one, or only those for `command` (the
// body, e.g. "S   "), and only the first `count` of them when count >= 0.
struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::size_t cutAt = 0;  // kCut: the reply stops after this many bytes
  std::string command;
  int count = -1;
};

// "noack", "extra", "cut:K", "nocolon", "silence" or "garbage"; false for anything else.
bool ParseFault(std::string_view text, Fault& fault);

struct Options {
  std::uint32_t seed = 1;
  // The hardware line's fields.
  bool switchableSpecular = true;
  bool switchableAperture = true;
  std::string fitted = "USNX";  // apertures fitted, by letter
  bool transmittance = true;
  bool trigger = true;  // the operator can start measurements at the instrument
  int firstNm = 360;
  int stepNm = 10;
  int offset = 0;
  int points = 40;
  // One line per configuration (mode, specular, aperture), sent for "HC  ".
  // Fewer than two: the hardware line reports one configuration.
  std::vector<std::string> configurations;
  // Used as the hardware line as it is, when not empty.
  std::string hardwareOverride;
  // Status line state at power-on.
  char specular = 'I';
  char aperture = 'N';
  char type = 'R';
  char identity = 'r';
  bool leverOutOfPosition = false;  // the aperture reads '?'
  bool acceptBlack = true;
  bool acceptWhite = true;
  std::uint64_t processingMs = 0;  // stated processing time before every reply
  Fault fault;
};

struct Reply {
  std::string bytes;
  std::uint64_t delayMs = 0;
};

class Instrument {
 public:
  static constexpr int kReadings = 40;

  explicit Instrument(Options options = {});

  // Bytes as they reach the instrument; what it sends back for them.
  std::vector<Reply> Receive(std::string_view bytes);
  // The operator asks for a measurement at the instrument.
  void StartMeasurementAtInstrument() { requested_ = true; }
  // The operator cancels that request at the instrument.
  void CancelMeasurementAtInstrument() { requested_ = false; }
  // The operator takes the tile off and puts the next sample on the port (as
  // told by "Position Sample"); a status query does the same.
  void PlaceSample();
  // The operator turns a manual specular port ('I' or 'E').
  void TurnSpecularPort(char specular) { specular_ = specular; }

  // The tile's known reflectance (set 0 included, 1 excluded) at 360 + 10 i nm,
  // as its tile file states it.
  static float TileValue(int set, int i);
  // The tile file for one set ("I" or "E" line, then the 40 values).
  static std::string TileFile(int set);
  // Reflectance of sample `n` (from 1) in set `set` at 360 + 10 i nm, as the
  // instrument's readings make it after scaling by the tile.
  double SampleReflectance(int n, int set, int i) const;
  // What the instrument reads for a target of reflectance `value`.
  static double Raw(double value, int i);
  // A reading as the reply states it (the whole block fits the 400-byte reply).
  static std::string FormatReading(double value);

  std::string StatusLine() const;
  std::string HardwareLine() const;

  const Options& options() const { return options_; }
  Options& options() { return options_; }
  // Every command body heard with a good checksum, in order.
  const std::vector<std::string>& Commands() const { return commands_; }
  // Frames refused for a wrong checksum or shape.
  const std::vector<std::string>& Refused() const { return refused_; }
  int WakeUps() const { return wakeUps_; }
  // Acknowledgement bytes the driver sent after replies.
  int Acknowledgements() const { return acks_; }
  // Samples measured (both sets of one sample count once).
  int Measurements() const { return measurements_; }
  char Specular() const { return specular_; }
  char Aperture() const { return aperture_; }

 private:
  std::string Answer(const std::string& body);
  std::string Frame(std::string text) const;
  std::string Readings(const std::string& body);
  bool FaultApplies(const std::string& body);

  Options options_;
  std::string pending_;
  std::vector<std::string> commands_;
  std::vector<std::string> refused_;
  int wakeUps_ = 0;
  int acks_ = 0;
  int measurements_ = 0;
  char specular_;
  char aperture_;
  bool stepAccepted_ = false;
  bool requested_ = false;
  bool tileOnPort_ = false;
  bool newSample_ = false;
  int faultsLeft_;
  std::uint32_t random_;
};

}  // namespace halvanesim
