// TVK wire protocol: frame building and bounded reply parsers.
#include "tvk/tvk_protocol.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/decimal_text.h"

namespace tvk {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The character at `index`, or none when it lies past the reply.
std::optional<char> At(std::string_view reply, std::size_t index) {
  if (index >= reply.size()) return std::nullopt;
  return reply[index];
}

// Leading-digits rule: optional sign and leading digits, anything else 0.
// Saturates instead of overflowing.
std::int64_t LeadingInteger(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && IsSpace(token[i])) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (; i < token.size() && IsDigit(token[i]); ++i) {
    const int digit = token[i] - '0';
    if (value > (kMax - digit) / 10) {
      value = kMax;
    } else {
      value = value * 10 + digit;
    }
  }
  return negative ? -value : value;
}

// Reads a signed decimal integer at `pos` (leading white space skipped). On
// success moves `pos` past it; without digits `pos` stays where it was.
void SkipInteger(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i > digits) pos = i;
}

// Copies up to `count` characters from `index`, stopping at the end of the
// reply, a zero byte or the reply's line end.
std::string CopyGroup(std::string_view reply, std::size_t index, std::size_t count) {
  std::string group;
  for (std::size_t i = index; i < reply.size() && i < index + count; ++i) {
    const char c = reply[i];
    if (c == '\0' || c == '\r' || c == '\n') break;
    group.push_back(c);
  }
  return group;
}

}  // namespace

std::size_t WakeUpRunLength(std::int32_t bitRate) {
  if (bitRate < 40) return 0;
  if (bitRate > kFastestBitRate) return kLongestWakeUpRun;
  return static_cast<std::size_t>(bitRate / 40);
}

std::vector<std::uint8_t> BuildFrame(std::int32_t bitRate, std::string_view command) {
  const std::size_t run = WakeUpRunLength(bitRate);
  std::vector<std::uint8_t> frame;
  frame.reserve(run + 1 + command.size() + 2);
  frame.assign(run, 0xFF);
  frame.push_back(';');
  frame.insert(frame.end(), command.begin(), command.end());
  frame.push_back('\r');
  frame.push_back('\n');
  return frame;
}

bool IsValidReply(std::string_view reply) {
  return !reply.empty() && reply.find(':') != std::string_view::npos;
}

std::optional<std::size_t> FindCode(std::string_view reply, std::string_view code) {
  const std::size_t p = reply.find(code);
  if (p == std::string_view::npos) return std::nullopt;
  return p;
}

std::optional<std::string> WriteBackCommand(std::string_view reply) {
  const auto p = FindCode(reply, ":0B");
  if (!p) return std::nullopt;
  const auto flag = At(reply, *p + 6);
  if (!flag || *flag == '1') return std::nullopt;
  return "16" + CopyGroup(reply, *p + 3, 2) + "01" + CopyGroup(reply, *p + 7, 4);
}

std::optional<char> FilterCode(std::string_view reply) {
  const auto q = FindCode(reply, ":");
  if (!q) return std::nullopt;
  return At(reply, *q + 12);
}

int FilterTextId(char code) {
  switch (code) {
    case '0':
      return 19;  // "No Filter Is Defined"
    case '1':
      return 20;  // "No Filter"
    case '2':
      return 21;  // "Polorized"
    case '3':
      return 22;  // "D65"
    case '5':
      return 23;  // "UV Excluded"
    default:
      return 0;
  }
}

std::string Identification::ModelName() const {
  std::string name;
  for (std::uint8_t code : modelCodes) {
    if (code == 0) break;
    name.push_back(static_cast<char>(code));
  }
  return name;
}

bool Identification::IsTvk() const {
  return modelCodes[0] == 'T' && modelCodes[1] == 'V' && modelCodes[2] == 'K';
}

Identification ParseIdentification(std::string_view reply) {
  // Token numbers (from 1): 3..12 model codes, 21 serial number.
  constexpr int kFirstModelToken = 3;
  constexpr int kSerialToken = 21;
  Identification id;
  bool nameEnded = false;
  int number = 0;
  std::size_t i = 0;
  while (i < reply.size()) {
    while (i < reply.size() && reply[i] == ' ') ++i;
    if (i >= reply.size()) break;
    const std::size_t start = i;
    while (i < reply.size() && reply[i] != ' ') ++i;
    const std::string_view token = reply.substr(start, i - start);
    ++number;
    if (number >= kFirstModelToken && number < kFirstModelToken + 10) {
      const int slot = number - kFirstModelToken;
      // Each code becomes one byte; a 0 ends the name and later codes are not kept.
      const auto code = static_cast<std::uint8_t>(LeadingInteger(token) & 0xFF);
      if (code == 0) nameEnded = true;
      if (!nameEnded) id.modelCodes[slot] = code;
    } else if (number == kSerialToken) {
      id.serialNumber = LeadingInteger(token);
      break;
    }
  }
  return id;
}

bool CalibrationAccepted(std::string_view reply) {
  const auto p = FindCode(reply, ":25");
  if (!p) return false;
  const auto a = At(reply, *p + 3);
  const auto b = At(reply, *p + 4);
  if (!a || !b) return false;
  return (*a == '1' && *b == '3') || (*a == '0' && *b == '0');
}

bool DataReady(std::string_view reply) {
  const auto p = FindCode(reply, ":12");
  if (!p) return false;
  const auto c = At(reply, *p + 4);
  return c && *c != '0';
}

std::array<float, kSpectrumValues> ParseReadings(std::string_view reply) {
  std::array<float, kSpectrumValues> values{};
  const auto colon = FindCode(reply, ":");
  if (!colon) return values;
  std::size_t pos = *colon + 1;
  // Three leading integers the driver has no use for, each with its separator.
  for (int n = 0; n < 3 && pos < reply.size(); ++n) {
    SkipInteger(reply, pos);
    if (pos < reply.size()) ++pos;
  }
  for (float& value : values) {
    if (pos >= reply.size()) break;
    const double scaled = text::ReadDecimal(reply, pos) * 100.0;
    if (pos < reply.size()) ++pos;
    // A value a float cannot hold counts as unreadable, like any other.
    if (std::isfinite(scaled) && std::fabs(scaled) <= std::numeric_limits<float>::max()) {
      value = static_cast<float>(scaled);
    }
  }
  return values;
}

}  // namespace tvk
