// The simulated TVK instrument: frame recognition, command answers and faults.
#include "sim/tvk/tvk_instrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tvksim {
namespace {

// Appends a blank and a token (in two steps: GCC 12 at -O3 warns falsely on " " + token).
void AppendToken(std::string& reply, const std::string& token) {
  reply += ' ';
  reply += token;
}

// Command texts are 2 to 10 bytes; anything else between ';' and CR LF is
// line noise, not a command.
constexpr std::size_t kShortestCommand = 2;
constexpr std::size_t kLongestCommand = 10;

// True only when the whole text is an unsigned decimal that fits; empty text, signs and trailing
// characters fail.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A zero state would stay zero, so each caller keeps it nonzero.
std::uint32_t NextRandom(std::uint32_t& state) {
  // xorshift32: small, deterministic per seed.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// The fraction is zero-padded to four digits, so 10500 gives "1.0500" and 200 gives "0.0200".
std::string TenThousandths(int value) {
  const int whole = value / 10000;
  const int fraction = value % 10000;
  std::string digits = std::to_string(fraction);
  return std::to_string(whole) + "." + std::string(4 - digits.size(), '0') + digits;
}

}  // namespace

// late:MS adds MS milliseconds to the reply's delay and, like cut:, needs a number after the
// colon. Unknown text leaves fault unchanged.
bool ParseFault(std::string_view text, Fault& fault) {
  std::uint64_t number = 0;
  if (text == "silence") {
    fault.kind = FaultKind::kSilence;
  } else if (text == "nocolon") {
    fault.kind = FaultKind::kNoColon;
  } else if (text == "garbage") {
    fault.kind = FaultKind::kGarbage;
  } else if (text.starts_with("cut:") && ParseNumber(text.substr(4), number)) {
    fault.kind = FaultKind::kCut;
    fault.cutAt = static_cast<std::size_t>(number);
  } else if (text.starts_with("late:") && ParseNumber(text.substr(5), number)) {
    fault.kind = FaultKind::kLate;
    fault.lateMs = number;
  } else {
    return false;
  }
  return true;
}

// One byte for every 40 bits per second, rounded down: 9600 gives 240, 2400 gives 60, and rates
// under 40 give 0.
std::size_t WakeUpRunFor(int bitRate) {
  return bitRate < 40 ? 0 : static_cast<std::size_t>(bitRate / 40);
}

// writtenBack_ starts from the option, so a test can begin as if a write-back had already
// happened.
Instrument::Instrument(Options options)
    : options_(std::move(options)),
      writtenBack_(options_.writtenBack),
      faultsLeft_(options_.fault.count),
      garbageState_(options_.seed * 2654435761u | 1u) {}

std::vector<Reply> Instrument::Receive(std::string_view bytes) {
  std::vector<Reply> replies;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0xFF) {
      // A wake-up byte starts a new frame, even in the middle of a broken one.
      ++run_;
      inCommand_ = false;
      continue;
    }
    // Outside a frame every byte but 0xFF is discarded. A ';' opens a frame and takes the run
    // counted just before it, and any other byte, the ';' included, resets the run. Wake-up bytes
    // count only when nothing lies between them and the ';'.
    if (!inCommand_) {
      if (c == ';') {
        inCommand_ = true;
        frameRun_ = run_;
        line_.clear();
      }
      run_ = 0;
      continue;
    }
    // A frame may hold the command and its CR, up to 11 bytes. A 12th byte that does not complete
    // CR LF abandons the frame, and bytes up to the next ';' are ignored.
    line_.push_back(c);
    // The first CR LF ends the frame; the command is everything between the ';' and it.
    if (line_.size() >= 2 && line_.ends_with("\r\n")) {
      inCommand_ = false;
      const std::string command = line_.substr(0, line_.size() - 2);
      if (frameRun_ < options_.minimumRun) {  // asleep: the run was too short
        ++unheard_;
        continue;
      }
      // An empty or one-byte command is dropped silently and not recorded.
      if (command.size() < kShortestCommand) continue;
      // Commands and their wake-up runs are recorded in parallel, so runs_[i] belongs to
      // commands_[i].
      commands_.push_back(command);
      runs_.push_back(frameRun_);
      Reply reply{Answer(command), options_.processingMs};
      bool silent = false;
      Spoil(command, reply, silent);
      if (!silent) replies.push_back(std::move(reply));
    } else if (line_.size() > kLongestCommand + 1) {
      // Room for the command and the CR of its line end, no more.
      inCommand_ = false;
    }
  }
  return replies;
}

// Counts a measurement and makes the data ready at once, cancelling any poll countdown left by a
// host-started measurement.
void Instrument::StartMeasurementAtInstrument() {
  ++measurements_;
  ready_ = true;
  pending_ = false;
}

std::array<int, Instrument::kValues> Instrument::Spectrum(int n) const {
  // A smooth reflectance curve from the seed, shifted a little per measurement.
  std::uint32_t state = options_.seed * 747796405u + 2891336453u;
  // The state depends only on the seed, so every measurement shares one base curve; 0 is replaced
  // because xorshift would stay at 0.
  if (state == 0) state = 1;
  // Ranges: base 0.25..0.7499, amplitude 0.05..0.2999, phase 0..6.282 radians, tilt -0.01..+0.01
  // per band.
  const double base = 0.25 + (NextRandom(state) % 5000) / 10000.0;
  const double amplitude = 0.05 + (NextRandom(state) % 2500) / 10000.0;
  const double phase = (NextRandom(state) % 6283) / 1000.0;
  const double tilt = ((NextRandom(state) % 2001) - 1000.0) / 100000.0;
  std::array<int, kValues> values{};
  for (int i = 0; i < kValues; ++i) {
    // Measurement n lifts every value by 0.0007·n. Values are then clamped to 0.02..1.05 and
    // stored in ten-thousandths, 200..10500.
    double v = base + amplitude * std::sin(phase + i * 0.18) + tilt * i + 0.0007 * n;
    v = std::clamp(v, 0.0200, 1.0500);
    values[i] = static_cast<int>(std::lround(v * 10000.0));
  }
  return values;
}

std::string Instrument::Answer(const std::string& command) {
  if (command == "00") return ParameterReply();
  if (command.starts_with("16")) {
    // Write-back: "16" + first group + "01" + second group.
    lastWriteBack_ = command;
    writtenBack_ = true;
    // The first group is bytes 2-3 and the second bytes 6-9, or fewer when the command is shorter.
    // Bytes 4-5 are not checked. Example: "1612010345" gives 12 and 0345.
    if (command.size() >= 4) group1_ = command.substr(2, 2);
    if (command.size() > 6) group2_ = command.substr(6, 4);
    return ":16\r\n";
  }
  // The identification command is matched with its leading blank.
  if (command == " 43") return IdentificationReply();
  // One of two fixed replies, chosen by acceptCalibration.
  if (command == "21") return options_.acceptCalibration ? ":2513\r\n" : ":2501\r\n";
  if (command == "07") {
    // Example with readyAfterPolls 2: after 220900, the first two polls count down and report 0,
    // and the third reports 1.
    if (pending_) {
      if (pollsUntilReady_ <= 0) {
        ready_ = true;
        pending_ = false;
      } else {
        --pollsUntilReady_;
      }
    }
    return std::string(":120") + (ready_ ? '1' : '0') + "\r\n";
  }
  if (command == "220900") {
    ++measurements_;
    // readyAfterPolls of 0 or less makes the data ready at once.
    if (options_.readyAfterPolls <= 0) {
      ready_ = true;
    } else {
      ready_ = false;
      pending_ = true;
      pollsUntilReady_ = options_.readyAfterPolls;
    }
    return ":22\r\n";
  }
  if (command == " 5 9 0") {
    std::string reply = SpectrumReply();
    // Fetching clears ready_, so the next poll reports not ready until another measurement. A
    // repeated fetch still sends the spectrum.
    ready_ = false;
    return reply;
  }
  // Any other command gets the one fixed error reply.
  return ":EE\r\n";
}

std::string Instrument::ParameterReply() const {
  // ":0B" g1(2) "00"|"01" g2(4) '0' filter, so the filter code sits 12 after the ':'.
  std::string g1 = group1_;
  std::string g2 = group2_;
  // Groups are padded with '0' or cut to 2 and 4 characters, so the reply length stays fixed
  // whatever was written back.
  g1.resize(2, '0');
  g2.resize(4, '0');
  return ":0B" + g1 + (writtenBack_ ? "01" : "00") + g2 + "0" + options_.filterCode + "\r\n";
}

std::string Instrument::IdentificationReply() const {
  // Tokens: ":43", version, 10 model codes, 8 firmware codes, serial, 0, 12 option codes.
  std::string reply = ":43 1";
  for (std::size_t i = 0; i < 10; ++i) {
    // Each model character is sent as its byte value, one token each. Codes past the model text
    // are 0, and text beyond 10 characters is not sent.
    const int code = i < options_.model.size() ? static_cast<unsigned char>(options_.model[i]) : 0;
    AppendToken(reply, std::to_string(code));
  }
  // The explicit length makes the embedded zero bytes part of the view, so they are sent as three
  // 0 tokens.
  for (const char c : std::string_view("V1.07\0\0\0", 8))
    AppendToken(reply, std::to_string(static_cast<unsigned char>(c)));
  AppendToken(reply, std::to_string(options_.serialNumber));
  reply += " 0";
  for (int i = 0; i < 12; ++i) reply += " 0";
  return reply + "\r\n";
}

std::string Instrument::SpectrumReply() const {
  // ":5 36 380" (three integers), then 36 values, one separator after each.
  std::string reply = ":5 36 380";
  // Uses the curve of measurement 1 when nothing has been measured yet.
  for (const int v : Spectrum(std::max(measurements_, 1))) AppendToken(reply, TenThousandths(v));
  return reply + "\r\n";
}

void Instrument::Spoil(const std::string& command, Reply& reply, bool& silent) {
  const Fault& f = options_.fault;
  if (f.kind == FaultKind::kNone) return;
  if (!f.command.empty() && f.command != command) return;
  // A count of 0 left means no more spoiling; a negative count never runs down.
  if (faultsLeft_ == 0) return;
  if (faultsLeft_ > 0) --faultsLeft_;
  switch (f.kind) {
    case FaultKind::kNone:
      break;
    case FaultKind::kSilence:
      silent = true;
      break;
    case FaultKind::kCut:
      // A cut at or beyond the reply length leaves it whole; cutting to nothing sends no reply at
      // all.
      if (f.cutAt < reply.bytes.size()) reply.bytes.resize(f.cutAt);
      silent = reply.bytes.empty();
      break;
    case FaultKind::kNoColon:
      // Removes every colon, wherever it is.
      std::erase(reply.bytes, ':');
      break;
    case FaultKind::kGarbage: {
      std::string junk;
      for (int i = 0; i < 12; ++i) {
        // Twelve bytes from 0x21 to 0x7A, with ':' replaced so the junk never starts like a reply;
        // CR LF still ends it.
        char c = static_cast<char>(0x21 + NextRandom(garbageState_) % 90);
        if (c == ':') c = '#';
        junk.push_back(c);
      }
      reply.bytes = junk + "\r\n";
      break;
    }
    case FaultKind::kLate:
      // Adds to the processing delay rather than replacing it.
      reply.delayMs += f.lateMs;
      break;
  }
}

}  // namespace tvksim
