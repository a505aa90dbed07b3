// A simulated TVK instrument: a pure state machine fed with the bytes that
// reach it and answering with reply lines (each with the delay before it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvksim {

enum class FaultKind { kNone, kSilence, kCut, kNoColon, kGarbage, kLate };

// A fault spoiling replies: every reply, or only those to `command`, and only
// the first `count` of them when count >= 0.
struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::size_t cutAt = 0;     // kCut: the reply stops after this many bytes (no line end)
  std::uint64_t lateMs = 0;  // kLate: extra delay before the reply
  std::string command;       // empty: any command
  int count = -1;
};

// "silence", "cut:K", "nocolon", "garbage" or "late:MS"; false for anything else.
bool ParseFault(std::string_view text, Fault& fault);

// The 0xFF bytes a sleeping instrument must hear before ';' at `bitRate`:
// a quarter second at ten bits per character, none below 40 bit/s.
std::size_t WakeUpRunFor(int bitRate);

struct Options {
  std::uint32_t seed = 1;
  std::string model = "TVK62";  // up to 10 characters, reported as character codes
  std::int64_t serialNumber = 624117;
  char filterCode = '3';     // D65
  bool writtenBack = false;  // the parameter block's write-back flag at power-on
  bool acceptCalibration = true;
  int readyAfterPolls = 0;         // status queries after a start before the data are ready
  std::uint64_t processingMs = 0;  // stated processing time before every reply
  std::size_t minimumRun = 0;      // frames with a shorter wake-up run are not heard
  Fault fault;
};

struct Reply {
  std::string bytes;
  std::uint64_t delayMs = 0;
};

class Instrument {
 public:
  static constexpr int kValues = 36;  // 380..730 nm

  explicit Instrument(Options options = {});

  // Bytes as they reach the instrument; the replies to every frame they complete.
  std::vector<Reply> Receive(std::string_view bytes);
  // The operator starts a measurement at the instrument.
  void StartMeasurementAtInstrument();

  // Spectrum of measurement `n` (from 1) in ten-thousandths of reflectance,
  // exactly as the reply states it ("0.8123" is 8123).
  std::array<int, kValues> Spectrum(int n) const;

  const Options& options() const { return options_; }
  Options& options() { return options_; }
  // Every command heard, in order, and the wake-up run before each.
  const std::vector<std::string>& Commands() const { return commands_; }
  const std::vector<std::size_t>& Runs() const { return runs_; }
  // Frames slept through because their wake-up run was too short.
  std::size_t Unheard() const { return unheard_; }
  bool WrittenBack() const { return writtenBack_; }
  // The command text of the last write-back.
  const std::string& LastWriteBack() const { return lastWriteBack_; }
  int Measurements() const { return measurements_; }
  bool DataReady() const { return ready_; }

 private:
  std::string Answer(const std::string& command);
  std::string ParameterReply() const;
  std::string IdentificationReply() const;
  std::string SpectrumReply() const;
  void Spoil(const std::string& command, Reply& reply, bool& silent);

  Options options_;
  // Frame recogniser state.
  std::size_t run_ = 0;
  bool inCommand_ = false;
  std::size_t frameRun_ = 0;
  std::string line_;
  // Instrument state.
  std::vector<std::string> commands_;
  std::vector<std::size_t> runs_;
  std::size_t unheard_ = 0;
  bool writtenBack_;
  std::string group1_ = "12";
  std::string group2_ = "3456";
  std::string lastWriteBack_;
  int measurements_ = 0;
  bool ready_ = false;
  bool pending_ = false;
  int pollsUntilReady_ = 0;
  int faultsLeft_;
  std::uint32_t garbageState_;
};

}  // namespace tvksim
