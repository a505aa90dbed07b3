// The simulated Halvane instrument: frames, checksums, answers and faults.
#include "sim/halvane/halvane_instrument.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace halvanesim {
namespace {

// The whole text must be decimal digits, so "cut:" and "cut:12x" both fail.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "%04X" of the signed byte sum.
std::string SumField(std::string_view text) {
  // Each byte counts as a signed char. For example, "S   " is 83 + 3 × 32 = 179, which prints as
  // "00B3".
  int sum = 0;
  for (const char c : text) sum += static_cast<signed char>(c);
  char field[16];
  std::snprintf(field, sizeof field, "%04X", static_cast<unsigned>(sum));
  return field;
}

// Only uppercase hex digits count here, matching the case SumField prints.
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A fixed scramble of 32 bits: the same input always gives the same output, so the same seed
// repeats the same samples and garbage.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace

// Only `kind` (and `cutAt` for a cut) is set; `command` and `count` are kept. On failure the fault
// is unchanged. "cut:0" gives an empty reply.
bool ParseFault(std::string_view text, Fault& fault) {
  std::uint64_t number = 0;
  if (text == "noack") {
    fault.kind = FaultKind::kNoAcknowledge;
  } else if (text == "extra") {
    fault.kind = FaultKind::kExtraBytes;
  } else if (text == "nocolon") {
    fault.kind = FaultKind::kNoColon;
  } else if (text == "silence") {
    fault.kind = FaultKind::kSilence;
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

// A count of -1 gives faultsLeft_ -1, which FaultApplies never decrements. OR-ing in 1 makes the
// generator state odd.
Instrument::Instrument(Options options)
    : options_(std::move(options)),
      specular_(options_.specular),
      aperture_(options_.aperture),
      faultsLeft_(options_.fault.count),
      random_(Mix(options_.seed) | 1u) {}

// For example, set 0 at i 0 is 0.905, and set 1 at i 39 is 0.905 + 0.0585 - 0.035 = 0.9285.
float Instrument::TileValue(int set, int i) {
  return static_cast<float>(0.905 + 0.0015 * i - 0.035 * set);
}

// Eight values per line, so the 40 values fill five lines, each ending in a line feed, the last
// one included.
std::string Instrument::TileFile(int set) {
  std::string file =
      set == 0 ? "I white tile, specular included\n" : "E white tile, specular excluded\n";
  for (int i = 0; i < kReadings; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%.4f%c", static_cast<double>(TileValue(set, i)),
                  i % 8 == 7 ? '\n' : ' ');
    file += value;
  }
  return file;
}

double Instrument::SampleReflectance(int n, int set, int i) const {
  // The curve depends only on the seed and the sample number n, so each new n gives another
  // colour; `set` only adds the gloss.
  const std::uint32_t h = Mix(options_.seed * 7919u + static_cast<std::uint32_t>(n));
  const double hue = (h % 1000) / 1000.0 * 6.283;
  const double base = 0.35 + 0.25 * std::sin(hue + i * 0.12);
  // The gloss of the surface is in the included set only.
  return base + (set == 0 ? 0.04 : 0.0);
}

std::string Instrument::FormatReading(double value) {
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", value);
  return number;
}

// The scale grows with i: 0.5 reads 1000 at i 0 and 1585 at i 39.
double Instrument::Raw(double value, int i) {
  return value * (2000.0 + 30.0 * i);
}

std::string Instrument::StatusLine() const {
  // Positions not set below stay '0'.
  std::string line(16, '0');
  line[0] = specular_;
  line[1] = options_.leverOutOfPosition ? '?' : aperture_;
  line[2] = options_.type;
  line[6] = requested_ ? 'F' : 'N';
  line[8] = stepAccepted_ ? 'x' : '-';
  line[15] = options_.identity;
  return line;
}

std::string Instrument::HardwareLine() const {
  // An override replaces the whole line, including the computed fields.
  if (!options_.hardwareOverride.empty()) return options_.hardwareOverride;
  std::string line(32, '0');
  line[0] = options_.switchableSpecular ? 'A' : 'M';
  line[5] = options_.switchableAperture ? 'S' : 'M';
  const char letters[] = {'U', 'S', 'N', 'X'};
  for (int k = 0; k < 4; ++k) {
    line[6 + k] = options_.fitted.find(letters[k]) != std::string::npos ? 'Y' : 'N';
  }
  line[14] = options_.transmittance ? 'B' : 'N';
  line[15] = options_.trigger ? 'F' : 'N';
  char fields[16];
  // Positions 16 to 20 hold the first wavelength and the step: 360 and 10 give "36010". Positions
  // 27 to 30 hold the offset and the points: "0040".
  std::snprintf(fields, sizeof fields, "%03d%02d", options_.firstNm % 1000, options_.stepNm % 100);
  line.replace(16, 5, fields);
  std::snprintf(fields, sizeof fields, "%02d%02d", options_.offset % 100, options_.points % 100);
  line.replace(27, 4, fields);
  const std::size_t n = options_.configurations.size();
  // The configuration count is clamped to 1 to 9: none or one gives '1', and twelve gives '9'.
  line[31] = n < 2 ? '1' : static_cast<char>('0' + (n > 9 ? 9 : n));
  return line;
}

std::string Instrument::Frame(std::string text) const {
  // The line end, then the checksum field over everything before it.
  text += "\r\n";
  text += SumField(text);
  text += ":\r\n";
  return text;
}

// Commands that do not match use none of the count. A count of 2 spoils the first two matching
// exchanges; -1 spoils every one.
bool Instrument::FaultApplies(const std::string& body) {
  if (options_.fault.kind == FaultKind::kNone) return false;
  if (!options_.fault.command.empty() && options_.fault.command != body) return false;
  if (faultsLeft_ == 0) return false;
  if (faultsLeft_ > 0) --faultsLeft_;
  return true;
}

std::vector<Reply> Instrument::Receive(std::string_view bytes) {
  std::vector<Reply> replies;
  // pending_ persists across calls, so a frame split over several chunks is put together byte by
  // byte.
  for (const char c : bytes) {
    // In "**:" each '*' is counted as an acknowledgement, and the colon then takes one back,
    // leaving one acknowledgement and one wake-up.
    if (c == '*' && (pending_.empty() || pending_ == "*")) {
      // The driver's acknowledgement of a reply, or the start of a wake-up.
      ++acks_;
      pending_.assign(1, '*');
      continue;
    }
    if (c != ':') {
      // Acknowledgements before a command are not part of it.
      if (pending_ == "*") pending_.clear();
      pending_ += c;
      // More than 64 bytes without a colon discards the partial frame.
      if (pending_.size() > 64) pending_.clear();  // line noise
      continue;
    }
    const std::string frame = pending_;
    pending_.clear();
    if (frame == "*") {
      --acks_;  // that '*' was the wake-up's, not an acknowledgement
      ++wakeUps_;
      replies.push_back({"HALVANE 450 READY?\r\n", options_.processingMs});
      continue;
    }
    // Body, four hexadecimal digits, the colon.
    if (frame.size() < 5 || !IsHex(frame[frame.size() - 4]) || !IsHex(frame[frame.size() - 3]) ||
        !IsHex(frame[frame.size() - 2]) || !IsHex(frame[frame.size() - 1])) {
      refused_.push_back(frame + ":");
      continue;
    }
    const std::string body = frame.substr(0, frame.size() - 4);
    // The digits must equal the body's sum exactly, so "S   00B3:" is accepted and "S   00b3:" is
    // refused.
    if (SumField(body) != frame.substr(frame.size() - 4)) {
      refused_.push_back(frame + ":");
      continue;
    }
    // Recorded before any fault is applied, so spoiled exchanges still count as heard.
    commands_.push_back(body);
    const bool spoiled = FaultApplies(body);
    const FaultKind kind = spoiled ? options_.fault.kind : FaultKind::kNone;
    // With this fault nothing at all is sent, not even the acknowledgement.
    if (kind == FaultKind::kNoAcknowledge) continue;
    // The acknowledgement goes out without delay, ahead of the answer; the extra-bytes fault puts
    // "#!" before it.
    replies.push_back({kind == FaultKind::kExtraBytes ? "#!*" : "*", 0});
    // Answer runs even when the reply is then withheld, so state changes such as placing a sample
    // still happen.
    std::string reply = Answer(body);
    switch (kind) {
      case FaultKind::kSilence:
        continue;
      case FaultKind::kCut:
        // substr stops at the reply's end, so a cutAt larger than the reply leaves it whole.
        reply = reply.substr(0, options_.fault.cutAt);
        break;
      case FaultKind::kNoColon:
        for (char& ch : reply) {
          if (ch == ':') ch = ';';
        }
        break;
      case FaultKind::kGarbage:
        reply.clear();
        for (int i = 0; i < 60; ++i) {
          random_ = Mix(random_ + 1);
          // Characters run from ' ' to 'y'; a colon becomes '.', so the garbage never holds the
          // frame's end mark.
          char g = static_cast<char>(' ' + random_ % 90);
          reply += g == ':' ? '.' : g;
        }
        break;
      default:
        break;
    }
    replies.push_back({reply, options_.processingMs});
  }
  return replies;
}

void Instrument::PlaceSample() {
  tileOnPort_ = false;
  newSample_ = true;
}

std::string Instrument::Answer(const std::string& body) {
  const bool switchesAperture = options_.switchableAperture;
  // Commands that only change state, refused switches and unknown bodies all fall through to a
  // status-line answer.
  if (body == "S   ") {
    // A status query starts every measurement: what follows reads the next sample.
    PlaceSample();
  } else if (body == "H   ") {
    return Frame(StatusLine() + "\r\n" + HardwareLine());
  } else if (body == "HC  ") {
    std::string text = StatusLine();
    for (const std::string& line : options_.configurations) text += "\r\n" + line;
    return Frame(text);
  } else if (body == "GI  " && options_.switchableSpecular) {
    specular_ = 'I';
  } else if (body == "GE  " && options_.switchableSpecular) {
    specular_ = 'E';
  } else if (body.size() == 4 && body[0] == 'A' && body.substr(2) == "  " && switchesAperture) {
    const char letter = body[1];
    // An aperture that is not fitted leaves the current one but is still answered.
    if (options_.fitted.find(letter) != std::string::npos) aperture_ = letter;
  } else if (body == "B4RE" || body == "B4TE") {
    stepAccepted_ = options_.acceptBlack;
    tileOnPort_ = false;
  } else if (body == "W4RE" || body == "W4TE") {
    stepAccepted_ = options_.acceptWhite;
    tileOnPort_ = true;
  } else if (body.size() >= 3 && body[0] == 'M' && body.find('@') != std::string::npos) {
    return Frame(StatusLine() + "\r\n" + Readings(body));
  }
  return Frame(StatusLine());
}

std::string Instrument::Readings(const std::string& body) {
  (void)body;
  requested_ = false;
  const int set = specular_ == 'E' ? 1 : 0;
  // The count moves on only for a sample placed since the last count, or for the first
  // measurement. Measuring again after turning the specular port reuses n, so both sets belong to
  // one sample.
  if (!tileOnPort_ && (newSample_ || measurements_ == 0)) {
    ++measurements_;
    newSample_ = false;
  }
  std::string text;
  for (int i = 0; i < kReadings; ++i) {
    double value = 0.0;
    // The tile reads raw values; a 'T' instrument gives percent; any other type gives sample raw
    // values.
    if (tileOnPort_) {
      value = Raw(TileValue(set, i), i);
    } else if (options_.type == 'T') {
      value = 100.0 * SampleReflectance(measurements_, set, i);
    } else {
      value = Raw(SampleReflectance(measurements_, set, i), i);
    }
    text += FormatReading(value);
    // A comma separates values within a line, a line feed follows every eighth value, and nothing
    // follows the last.
    if (i + 1 < kReadings) text += i % 8 == 7 ? '\n' : ',';
  }
  return text;
}

}  // namespace halvanesim
