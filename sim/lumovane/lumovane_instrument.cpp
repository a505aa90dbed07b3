// The simulated LumoVane instrument: command answers, calibration flags and faults.
#include "sim/lumovane/lumovane_instrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace lumovanesim {
namespace {

// Every reply ends with CR LF and the prompt '>'; the noprompt and garbage faults act on that
// prompt character.
constexpr std::string_view kEnd = "\r\n>";
constexpr std::size_t kLongestCommand = 32;  // longer runs without CR are line noise

// True only when the whole text is an unsigned decimal number that fits. Empty text, a sign,
// trailing characters or overflow all fail, so "cut:" with no number is rejected.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Advances the state in place and returns it. A zero state would stay zero forever, so each
// caller's seed is ORed with 1.
std::uint32_t NextRandom(std::uint32_t& state) {
  // xorshift32: small, deterministic per seed.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// "%d.%02d" of a value in hundredths.
std::string Hundredths(int value) {
  char text[16];
  // Example: 8800 gives "88.00" and 1234 gives "12.34".
  std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
  return text;
}

}  // namespace

// On unknown text it returns false and leaves fault as it was. On success only kind, and cutAt for
// cut:K, change, so a command and count set elsewhere are kept.
bool ParseFault(std::string_view text, Fault& fault) {
  std::uint64_t number = 0;
  if (text == "silence") {
    fault.kind = FaultKind::kSilence;
  } else if (text == "noprompt") {
    fault.kind = FaultKind::kNoPrompt;
  } else if (text == "garbage") {
    fault.kind = FaultKind::kGarbage;
  } else if (text.starts_with("cut:") && ParseNumber(text.substr(4), number)) {
    fault.kind = FaultKind::kCut;
    fault.cutAt = static_cast<std::size_t>(number);
  } else {
    return false;
  }
  return true;
}

// The UV position is clamped into 0..kUvTop, so 1500 starts at 1020 and -5 starts at 0.
// faultsLeft_ copies the fault's count, so -1 means no limit.
Instrument::Instrument(Options options)
    : options_(std::move(options)),
      port_(options_.port),
      transmittance_(options_.transmittance),
      uvPosition_(std::clamp(options_.uvPosition, 0, kUvTop)),
      faultsLeft_(options_.fault.count),
      garbageState_(options_.seed * 2654435761u | 1u) {
  // With calibrated, every white, black and transmittance-reference flag starts true, so WhiteDone
  // and BlackDone hold for any positioned condition.
  if (options_.calibrated) {
    for (auto& flags : white_) flags.fill(true);
    black_.fill(true);
    transmittanceReference_.fill(true);
  }
}

std::vector<Reply> Instrument::Receive(std::string_view bytes) {
  std::vector<Reply> replies;
  for (const char c : bytes) {
    // Line feeds are dropped wherever they occur, so CR and CR LF both end a command.
    if (c == '\n') continue;
    if (c != '\r') {
      // Characters past 32 are dropped but the line is kept, so an overlong command is answered as
      // its first 32 characters.
      if (line_.size() < kLongestCommand) line_.push_back(c);
      continue;
    }
    const std::string command = line_;
    line_.clear();
    // A bare CR gets no reply and is not recorded.
    if (command.empty()) continue;
    // Recorded before answering, so Commands() also lists commands whose reply a fault later
    // silences.
    commands_.push_back(command);
    // Every reply carries the same stated processing delay; Spoil may then replace, trim or drop
    // it.
    Reply reply{Answer(command), options_.processingMs};
    bool silent = false;
    Spoil(command, reply, silent);
    if (!silent) replies.push_back(std::move(reply));
  }
  return replies;
}

bool Instrument::Positioned() const {
  // Both digits must be '0'..'3'. This keeps 5l+a within 0..18 for the 20-flag arrays, and, for
  // the UV states '1' and '2' this code sets, keeps 20u+5l+a within the 60 white flags.
  return Lens() >= 0 && Lens() <= 3 && Aperture() >= 0 && Aperture() <= 3;
}

bool Instrument::WhiteDone() const {
  if (!Positioned()) return false;
  // In transmittance mode, white and black share one reference flag per lens and aperture, which
  // only B sets.
  if (transmittance_) return transmittanceReference_[5 * Lens() + Aperture()];
  // Example: excluded port, UV state '2', lens 1 and aperture 3 read white_[1][40+5+3], flag 48.
  return white_[port_ == '1' ? 1 : 0][20 * Uv() + 5 * Lens() + Aperture()];
}

bool Instrument::BlackDone() const {
  if (!Positioned()) return false;
  if (transmittance_) return transmittanceReference_[5 * Lens() + Aperture()];
  return black_[5 * Lens() + Aperture()];
}

std::string Instrument::StatusLine() const {
  // Seven characters: the white, black and transmittance flags, then the port, UV state, lens and
  // aperture digits. The default options give "0000100".
  std::string line;
  line += WhiteDone() ? '1' : '0';
  line += BlackDone() ? '1' : '0';
  line += transmittance_ ? '1' : '0';
  line += port_;
  line += uvState_;
  line += options_.lensDigit;
  line += options_.apertureDigit;
  return line;
}

std::string Instrument::CalibrationReply() const {
  // Lines 2 and 3: white flags at "included" and "excluded"; line 4: black flags.
  std::string reply = StatusLine() + "\r\n";
  for (const auto& flags : white_) {
    for (const bool f : flags) reply += f ? '1' : '0';
    reply += "\r\n";
  }
  for (const bool f : black_) reply += f ? '1' : '0';
  reply += "\r\n>";
  return reply;
}

// bend is 0.5, 0.9, 1.3, 1.7 or 2.1, by seed modulo 5. Dividing by 1 - exp(-bend) makes the
// response 0 at position 0 and 1 at kUvTop; for example, bend 0.5 at position 510 gives about
// 0.56.
double Instrument::UvResponse(int position) const {
  const double bend = 0.5 + 0.4 * static_cast<double>(options_.seed % 5);
  const double p = std::clamp(position, 0, kUvTop) / static_cast<double>(kUvTop);
  return (1.0 - std::exp(-bend * p)) / (1.0 - std::exp(-bend));
}

std::array<int, Instrument::kValues> Instrument::Spectrum(int n, char port) const {
  if (options_.fluorescentWhite) {
    // A flat 88 % white plus an emission band around 440 nm; no noise, so
    // the whiteness is a function of the filter position alone.
    std::array<int, kValues> values{};
    const double emission = options_.uvGain * UvResponse(uvPosition_);
    for (int i = 0; i < kValues; ++i) {
      // offset is the distance from 440 nm in units of 25 nm. Band 8 (440 nm) gets the full
      // emission, and band 9 (450 nm) gets exp(-0.16), about 0.85 of it.
      const double offset = (360.0 + 10.0 * i - 440.0) / 25.0;
      values[static_cast<std::size_t>(i)] =
          8800 + static_cast<int>(std::lround(emission * std::exp(-offset * offset)));
    }
    return values;
  }
  // A smooth curve per seed, a little noise per measurement; "excluded" loses the gloss.
  std::array<int, kValues> values{};
  // The shape state depends only on the seed, so base (2000..6999) and slope (0..59 per band) are
  // fixed for a seed. The noise state also mixes in n, so measurement n adds the same 0..49 per
  // band on every run.
  std::uint32_t shape = options_.seed * 2246822519u | 1u;
  const int base = 2000 + static_cast<int>(NextRandom(shape) % 5000);
  const int slope = static_cast<int>(NextRandom(shape) % 60);
  std::uint32_t noise =
      (options_.seed * 2246822519u + static_cast<std::uint32_t>(n) * 3266489917u) | 1u;
  for (int i = 0; i < kValues; ++i) {
    int value = base + slope * i + static_cast<int>(NextRandom(noise) % 50);
    if (port == '1') value -= 400;
    values[static_cast<std::size_t>(i)] = value;
  }
  return values;
}

std::string Instrument::MeasurementReply() {
  // Incremented before Spectrum, so the first measurement uses n = 1, the same as Spectrum(1,
  // port) called from a test.
  ++measurements_;
  std::string reply = StatusLine() + "\r\n";
  const auto values = Spectrum(measurements_, port_);
  for (int i = 0; i < kValues; ++i) {
    reply += Hundredths(values[static_cast<std::size_t>(i)]);
    // Values are separated by commas with none after the last, then the end sequence follows.
    if (i + 1 < kValues) reply += ',';
  }
  reply += kEnd;
  return reply;
}

std::string Instrument::Answer(const std::string& command) {
  // status is taken before any state change and only S returns it. Commands that change state
  // reach the final return, which recomputes the line so their reply shows the new state.
  const std::string status = [&] { return StatusLine() + std::string(kEnd); }();
  const bool aVariant = options_.modelLetter == 'A';
  if (command == "S") return status;
  if (command == "D") return CalibrationReply();
  if (command == "R") {
    // Padding with zeros gives substr five digits to take even from a short serial; the defaults
    // give "3L0417".
    const std::string digits = options_.serialDigits + "00000";
    return digits.substr(0, 1) + options_.modelLetter + digits.substr(1, 4) + std::string(kEnd);
  }
  if (command == "E0" || command == "E1") {
    // On the base model E0 and E1 leave the port alone and still get the status reply.
    if (aVariant) port_ = command[1];
  } else if (command == "I") {
    if (Positioned()) black_[5 * Lens() + Aperture()] = options_.acceptBlack;
  } else if (command == "C") {
    if (Positioned()) {
      // C records white for the current port, UV state, lens and aperture, according to
      // acceptWhite.
      white_[port_ == '1' ? 1 : 0][20 * Uv() + 5 * Lens() + Aperture()] = options_.acceptWhite;
    }
  } else if (command == "B") {
    if (Positioned()) transmittanceReference_[5 * Lens() + Aperture()] = true;
  } else if (command == "L") {
    // L only counts flashes.
    ++flashes_;
  } else if (command == "M") {
    return MeasurementReply();
  } else if (command == "T0" || command == "T1") {
    transmittance_ = command[1] == '1';
  } else if (command == "G") {
    uvState_ = '1';
  } else if (command.size() == 7 && command.starts_with("UM0") && command[3] >= '0' &&
             command[3] <= '2') {
    // UM0n (seven characters) recalls stored setting n, 0..2, and marks the filter as at a stored
    // setting. The three characters after the digit are not checked.
    uvState_ = '2';
    uvPosition_ = storedUv_[static_cast<std::size_t>(command[3] - '0')];
  } else if (command.size() == 3 && command.starts_with("W0") && command[2] >= '0' &&
             command[2] <= '2') {
    // W0n stores the current position as setting n and leaves the UV state unchanged.
    storedUv_[static_cast<std::size_t>(command[2] - '0')] = uvPosition_;
  } else if (command == "K") {
    char text[24];
    // The position is zero-padded to four digits, so 50 reads "UVPOS: 0050".
    std::snprintf(text, sizeof text, "UVPOS: %04d", uvPosition_);
    return text + std::string(kEnd);
  } else if (command.size() == 7 && (command.starts_with("UV00") || command.starts_with("UV01"))) {
    // UV00 moves down and UV01 moves up by the count that follows. For example, UV01050 at 500
    // goes to 550, and UV00999 at 500 stops at 0. A count that does not parse leaves the position
    // alone.
    std::uint64_t steps = 0;
    if (ParseNumber(std::string_view(command).substr(4), steps)) {
      const int delta = static_cast<int>(steps) * (command[3] == '1' ? 1 : -1);
      uvPosition_ = std::clamp(uvPosition_ + delta, 0, kUvTop);
    }
  }
  // Every other command, known or not, is answered with the status line.
  return StatusLine() + std::string(kEnd);
}

void Instrument::Spoil(const std::string& command, Reply& reply, bool& silent) {
  const Fault& fault = options_.fault;
  if (fault.kind == FaultKind::kNone) return;
  if (!fault.command.empty() && fault.command != command) return;
  // A count of 0 left means no more spoiling; a negative count never runs down, so every matching
  // reply is spoiled.
  if (faultsLeft_ == 0) return;
  if (faultsLeft_ > 0) --faultsLeft_;
  switch (fault.kind) {
    case FaultKind::kSilence:
      silent = true;
      break;
    case FaultKind::kCut:
      // Keeps at most cutAt bytes, so a cut longer than the reply leaves it whole, and cut:0 sends
      // an empty reply rather than none.
      reply.bytes.resize(std::min(reply.bytes.size(), fault.cutAt));
      break;
    case FaultKind::kNoPrompt:
      // Each '>' becomes a line feed, so the reply keeps its length but loses its prompt.
      std::replace(reply.bytes.begin(), reply.bytes.end(), '>', '\n');
      break;
    case FaultKind::kGarbage: {
      std::string noise;
      // 8 to 47 bytes of any value, with '>' swapped out so the noise never contains a prompt.
      const std::size_t length = 8 + NextRandom(garbageState_) % 40;
      for (std::size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(NextRandom(garbageState_) & 0xFF);
        if (c == '>') c = '<';
        noise.push_back(c);
      }
      reply.bytes = noise;
      break;
    }
    case FaultKind::kNone:
      break;
  }
}

}  // namespace lumovanesim
