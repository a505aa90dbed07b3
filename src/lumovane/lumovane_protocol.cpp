// LumoVane wire protocol: bounded reply parsing.
#include "lumovane/lumovane_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/decimal_text.h"

namespace lumovane {
namespace {

// Only ASCII '0' to '9' count as digits.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The reply split at its line feeds; the last piece runs to the reply's end.
std::vector<std::string_view> Lines(std::string_view reply) {
  // A reply ending in a line feed yields an empty last piece, and an empty reply yields one empty
  // piece, so the result is never empty.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t feed = reply.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(reply.substr(start));
      return lines;
    }
    lines.push_back(reply.substr(start, feed - start));
    start = feed + 1;
  }
}

// True when `line` holds '1' at `index`; an index outside the line is false.
bool FlagSet(std::string_view line, long index) {
  return index >= 0 && static_cast<std::size_t>(index) < line.size() &&
         line[static_cast<std::size_t>(index)] == '1';
}

}  // namespace

std::string UvMoveCommand(bool up, int count) {
  // Clamping keeps the count to three digits: up with 42 gives "UV01042\r", and a negative count
  // gives "000".
  const int steps = std::clamp(count, 0, 999);
  std::string command = up ? "UV01" : "UV00";
  command += static_cast<char>('0' + steps / 100);
  command += static_cast<char>('0' + steps / 10 % 10);
  command += static_cast<char>('0' + steps % 10);
  command += '\r';
  return command;
}

std::vector<std::string> UvMoveCommands(int steps) {
  const bool up = steps > 0;
  // The magnitude is taken as a long long, so the most negative int still has a positive count.
  // Example: -2500 gives "UV00999\r" twice, then "UV00502\r".
  long long count = std::llabs(static_cast<long long>(steps));
  std::vector<std::string> commands;
  while (count > kUvMoveLimit) {
    commands.push_back(UvMoveCommand(up, kUvMoveLimit));
    count -= kUvMoveLimit;
  }
  // The remainder is always sent, so zero steps still yield one command.
  commands.push_back(UvMoveCommand(up, static_cast<int>(count)));
  return commands;
}

bool HasPrompt(std::string_view reply) {
  return reply.find('>') != std::string_view::npos;
}

bool CarriesStatusLine(std::string_view command) {
  // An empty command counts as carrying a status line.
  return command.empty() ||
         (command.front() != 'R' && command.front() != 'K' && command.front() != 'X');
}

std::optional<std::string_view> StatusLine(std::string_view reply) {
  const std::size_t feed = reply.find('\n');
  if (feed == std::string_view::npos) return std::nullopt;
  // A line longer than kStatusLineCapacity is cut, not refused.
  return reply.substr(0, std::min(feed, kStatusLineCapacity));
}

char StatusAt(std::string_view status, std::size_t position) {
  return position < status.size() ? status[position] : '\0';
}

char ModeOf(std::string_view status) {
  // Any character but '1', a missing one included, reads as reflectance.
  return StatusAt(status, 2) == '1' ? 'T' : 'R';
}

char SpecularOf(std::string_view status) {
  switch (StatusAt(status, 3)) {
    case '0':
      return 'I';
    case '1':
      return 'E';
    default:
      return '?';
  }
}

char LensOf(std::string_view status) {
  switch (StatusAt(status, 5)) {
    case '0':
      return 'L';
    case '1':
      return 'M';
    case '2':
      return 'S';
    case '3':
      return 'V';
    default:
      return '?';
  }
}

char ApertureOf(std::string_view status) {
  // Not the lens order: "1" is Very Small here.
  switch (StatusAt(status, 6)) {
    case '0':
      return 'L';
    case '1':
      return 'V';
    case '2':
      return 'M';
    case '3':
      return 'S';
    default:
      return '?';
  }
}

bool IsCalibratedReply(std::string_view reply) {
  const auto status = StatusLine(reply);
  if (!status) return false;
  const bool whiteAndBlack = StatusAt(*status, 0) == '1' && StatusAt(*status, 1) == '1';
  // Transmittance never looks at the port or the flag lines.
  if (ModeOf(*status) == 'T') return whiteAndBlack;
  const char specular = SpecularOf(*status);
  if (specular == '?' || !whiteAndBlack) return false;
  // Positions 4..6 must exist; their digits index the flag lines.
  if (status->size() < 7) return false;
  const long u = (*status)[4] - '0';
  const long l = (*status)[5] - '0';
  const long a = (*status)[6] - '0';
  const std::vector<std::string_view> lines = Lines(reply);
  // Line 4 is the fourth piece; the piece after its line feed is the prompt.
  if (lines.size() < 5) return false;
  const std::string_view portLine = specular == 'I' ? lines[1] : lines[2];
  return FlagSet(portLine, 20 * u + 5 * l + a) && FlagSet(lines[3], 5 * l + a);
}

std::string SerialNumberOf(std::string_view reply) {
  return std::string(reply.substr(0, std::min(reply.size(), kSerialNumberLength)));
}

char ModelLetterOf(std::string_view serialNumber) {
  return serialNumber.size() > 1 ? serialNumber[1] : '\0';
}

int UvPositionOf(std::string_view reply) {
  // Characters 7 to 10 read as a decimal integer: leading blanks and a sign
  // are allowed (an instrument may pad the number with blanks), then digits.
  const std::string_view field = reply.size() > 7 ? reply.substr(7, 4) : std::string_view();
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  // A sign with no digits after it yields 0.
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int value = 0;
  for (; i < field.size() && IsDigit(field[i]); ++i) value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

std::array<float, kReadings> ParseReadings(std::string_view reply) {
  std::array<float, kReadings> values{};
  const std::size_t feed = reply.find('\n');
  // Without a line feed, all 40 readings stay 0.
  if (feed == std::string_view::npos) return values;
  std::size_t pos = feed + 1;
  for (float& value : values) {
    const double number = text::ReadDecimal(reply, pos);
    // Converting a double outside float's range to float is undefined, so such a value, and any
    // NaN or infinity, is stored as 0.
    const bool fits =
        std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max();
    value = fits ? static_cast<float>(number) : 0.0f;
    // The step is guarded so that pos stops at the reply's end; any later numbers are then read
    // from there.
    if (pos < reply.size()) ++pos;  // the separator after each number
  }
  return values;
}

}  // namespace lumovane
