// Halvane wire protocol: frames and bounded readers.
#include "halvane/halvane_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace halvane {
namespace {

// The same six characters the C library counts as white space in the "C" locale, tested directly
// so the result never depends on the process locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// A worked case: "GI  " sums 71 + 73 + 32 + 32 = 208, which prints as "00D0:", the checksum
// already stored in kSpecularIncluded.
std::string Checksum(std::string_view body) {
  int sum = 0;
  for (const char c : body) sum += static_cast<std::int8_t>(c);
  char text[16];
  // A negative sum comes from bytes above 0x7F; converted to unsigned it prints as eight hex
  // digits, and the 16-byte buffer holds them with the colon.
  std::snprintf(text, sizeof text, "%04X:", static_cast<unsigned>(sum));
  return text;
}

// A command holding a ':' already carries its checksum, so it is not appended twice. Example: "S
// " becomes "S   00B3:" because 83 + 3 × 32 = 179.
std::string Frame(std::string_view command) {
  if (command.find(':') != std::string_view::npos) return std::string(command);
  return std::string(command) + Checksum(command);
}

char At(std::string_view line, std::size_t position) {
  return position < line.size() ? line[position] : kNoCharacter;
}

int FieldValue(std::string_view line, std::size_t first, std::size_t count) {
  // A field that starts past the end reads 0, and one that runs past the end is cut there by
  // substr.
  if (first >= line.size()) return 0;
  const std::string_view field = line.substr(first, count);
  std::size_t i = 0;
  while (i < field.size() && IsSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < field.size() && IsDigit(field[i]); ++i) {
    // Capping at INT_MAX on each step keeps value * 10 far inside long long, so a long run of
    // digits cannot overflow. A negative field therefore bottoms out at -INT_MAX.
    value = std::min<long long>(value * 10 + (field[i] - '0'), std::numeric_limits<int>::max());
  }
  // Example: " -7x" yields -7, and a lone sign yields 0.
  return static_cast<int>(negative ? -value : value);
}

// Only '\n' ends a line, so a '\r' before it stays in the returned line.
std::string_view FirstLine(std::string_view reply) {
  const std::size_t lf = reply.find('\n');
  return lf == std::string_view::npos ? reply : reply.substr(0, lf);
}

std::string_view AfterFirstLine(std::string_view reply) {
  const std::size_t lf = reply.find('\n');
  return lf == std::string_view::npos ? std::string_view() : reply.substr(lf + 1);
}

bool IsComplete(std::string_view reply) {
  return reply.find(':') != std::string_view::npos;
}

int Step(std::string_view hardwareLine) {
  return FieldValue(hardwareLine, hardware::kStepNm, 2);
}

// Only one character is read, so '0' gives 0 and the line can report at most 9.
int Configurations(std::string_view hardwareLine) {
  const char c = At(hardwareLine, hardware::kConfigurations);
  return IsDigit(c) ? c - '0' : 1;
}

// Example: a first wavelength of "400" and an offset of "04" give 400 + 10 × 4 = 440.
int LoWavelength(std::string_view hardwareLine) {
  return FieldValue(hardwareLine, hardware::kFirstNm, 3) +
         kReadingStepNm * FieldValue(hardwareLine, hardware::kOffset, 2);
}

// Example: points "31", step "10" and a low end of 400 give (31 - 1) × 10 + 400 = 700. A blank or
// a sign in either point position also gives 700.
int HiWavelength(std::string_view hardwareLine) {
  if (!IsDigit(At(hardwareLine, hardware::kPoints)) ||
      !IsDigit(At(hardwareLine, hardware::kPoints + 1))) {
    return 700;
  }
  return (FieldValue(hardwareLine, hardware::kPoints, 2) - 1) * Step(hardwareLine) +
         LoWavelength(hardwareLine);
}

int ReportedRange::FirstReading() const {
  return std::clamp(offset, 0, kReadings);
}

int ReportedRange::EndReading() const {
  // The sum is taken in long long so that an offset and a count near INT_MAX cannot overflow. The
  // lower clamp bound keeps EndReading at or above FirstReading, so a count of zero or below
  // selects nothing.
  const long long end = static_cast<long long>(offset) + count;
  return static_cast<int>(std::clamp<long long>(end, FirstReading(), kReadings));
}

// Example: lo 400, hi 700 and step 10 give a count of 31 and an offset of 4, which selects
// readings 4 to 34 of the block.
ReportedRange ComputeRange(int lo, int hi, int step) {
  if (step == 0) step = kReadingStepNm;  // no division by zero
  ReportedRange range;
  range.count = (hi - lo) / step + 1;
  range.offset = (lo - kFirstReadingNm) / kReadingStepNm;
  return range;
}

// The body carries no checksum. The trailing blank keeps a one-digit read count at four
// characters, as in "M3@ ", while two or more configurations give "M3@2" for index 2.
std::string MeasureCommand(int reads, int configurations, int configurationIndex) {
  char text[48];
  if (configurations < 2) {
    std::snprintf(text, sizeof text, "M%d@ ", reads);
  } else {
    std::snprintf(text, sizeof text, "M%d@%d", reads, configurationIndex);
  }
  return text;
}

int FindConfigurationLine(std::string_view reply, char mode, char aperture, char specular) {
  const std::size_t colon = reply.find(':');
  // The line feed and the four checksum digits before the colon go with it.
  const std::size_t cut = colon == std::string_view::npos ? reply.size() : colon;
  // When the colon lies fewer than five characters from the start, nothing is left and the result
  // is -1.
  std::string_view lines = AfterFirstLine(reply.substr(0, cut >= 5 ? cut - 5 : 0));
  int number = 0;
  while (!lines.empty()) {
    const std::string_view line = FirstLine(lines);
    // The line carries specular before aperture, the reverse of the parameter order. A zero
    // argument is refused because At returns kNoCharacter past the end of a short line and would
    // otherwise match it.
    if (At(line, 0) == mode && At(line, 1) == specular && At(line, 2) == aperture &&
        mode != kNoCharacter && specular != kNoCharacter && aperture != kNoCharacter) {
      return number;
    }
    ++number;
    // The last line has no line feed after it, so skipping one more character would run past the
    // end.
    if (line.size() == lines.size()) break;
    lines = lines.substr(line.size() + 1);
  }
  return -1;
}

std::optional<double> ReadNumber(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const std::size_t start = i;
  // The sign is stepped over here and applied at the end from text[start], because from_chars
  // takes no '+'.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // Nothing is consumed when no digit appears, so "." or "-" on its own leaves pos where it was.
  if (digits == 0) return std::nullopt;
  // An 'e' is taken only when at least one digit follows its optional sign, so "2e" reads 2 and
  // stops at the 'e'.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) ++e;
      i = e;
    }
  }
  // from_chars is bounded and ignores the process locale; it takes no '+'.
  double value = 0.0;
  const auto result = std::from_chars(text.data() + mantissa, text.data() + i, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small rounds to zero, too large to infinity, as the C library does:
    // tiny when the exponent is negative or the integer part holds no other digit than 0.
    const std::string_view number(text.data() + mantissa, i - mantissa);
    const std::size_t e = number.find_first_of("eE");
    const std::string_view integer = number.substr(0, number.find_first_of(".eE"));
    // Examples: "1e-400" is tiny through its exponent sign, "1e400" and "1e+400" become infinity,
    // and "0.0…01" with no exponent is tiny through its integer part.
    bool tiny = integer.find_first_not_of('0') == std::string_view::npos;
    if (e != std::string_view::npos && e + 1 < number.size()) tiny = number[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  pos = i;
  // start lies inside text here because at least one digit was read. "-0" returns negative zero.
  return text[start] == '-' ? -value : value;
}

// Values beyond the largest finite float are mapped explicitly, so the cast only ever narrows
// values within float range.
float ToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// A reply without a line feed gives all 40 readings as zero.
std::array<float, kReadings> ParseReadings(std::string_view reply) {
  std::array<float, kReadings> values{};
  const std::size_t lf = reply.find('\n');
  if (lf == std::string_view::npos) return values;
  std::size_t pos = lf + 1;
  for (float& value : values) {
    if (pos >= reply.size()) break;
    const std::optional<double> number = ReadNumber(reply, pos);
    value = number ? ToFloat(*number) : 0.0f;
    // After a number, pos sits on its separator. After a failed read, pos has not moved, so this
    // step skips the offending character. Example: "1.5,,2" gives 1.5, then 0 for the empty field,
    // then 2.
    ++pos;  // the separator, or the character that held no number
  }
  return values;
}

}  // namespace halvane
