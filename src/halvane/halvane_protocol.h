// Halvane wire protocol: command frames, checksums and the readers of the
// status line, the hardware line, configuration lists and reading blocks, as
// pure functions over bytes. A position past the end of a line reads as
// kNoCharacter, which equals none of the letters and digits the lines carry.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvane {

// Command bodies (four characters, blank-padded) and the six commands stored
// with their checksum already appended.
inline constexpr std::string_view kStatus = "S   ";
inline constexpr std::string_view kHardware = "H   ";
inline constexpr std::string_view kConfigurations = "HC  ";
inline constexpr std::string_view kSpecularIncluded = "GI  00D0:";
inline constexpr std::string_view kSpecularExcluded = "GE  00CC:";
inline constexpr std::string_view kBlackReflectance = "B4RE010D:";
inline constexpr std::string_view kBlackTransmittance = "B4TE010F:";
inline constexpr std::string_view kWhiteReflectance = "W4RE0122:";
inline constexpr std::string_view kWhiteTransmittance = "W4TE0124:";
// Written as they are, outside any exchange.
inline constexpr std::string_view kWakeUp = "*:";
inline constexpr std::string_view kAcknowledge = "*";

// Longest wait for each next byte, in milliseconds.
inline constexpr int kAcknowledgeWaitMs = 1000;
inline constexpr int kWakeUpWaitMs = 1000;
inline constexpr int kQueryWaitMs = 2000;
inline constexpr int kConditionWaitMs = 5000;
inline constexpr int kConfigurationsWaitMs = 1000;
inline constexpr int kCalibrationWaitMs = 20000;
inline constexpr int kMeasureWaitMs = 10000;

// Byte limits of the reads.
inline constexpr std::size_t kAcknowledgeCapacity = 100;
inline constexpr std::size_t kWakeUpCapacity = 500;
inline constexpr std::size_t kReplyCapacity = 400;
inline constexpr std::string_view kAcknowledgeEnd = "*";
inline constexpr std::string_view kWakeUpEnd = "?\r\n";
inline constexpr std::string_view kReplyEnd = ":\r\n";

// Readings per reading block: 360..750 nm in 10 nm steps.
inline constexpr int kReadings = 40;
inline constexpr int kFirstReadingNm = 360;
inline constexpr int kLastReadingNm = 750;
inline constexpr int kReadingStepNm = 10;

inline constexpr char kNoCharacter = '\0';

// "%04X:" of the body's byte sum, each byte taken as a signed 8-bit value.
std::string Checksum(std::string_view body);
// The bytes on the wire: a command holding a ':' unchanged, any other with its checksum.
std::string Frame(std::string_view command);

// The character at `position`, kNoCharacter past the end.
char At(std::string_view line, std::size_t position);
// The decimal integer of the field's own characters: blanks skipped, optional
// sign, digits up to the first non-digit; 0 without digits. Saturates.
int FieldValue(std::string_view line, std::size_t first, std::size_t count);

// The first line of a reply (up to the first line feed; all of it without one)
// and what follows that line feed (empty without one).
std::string_view FirstLine(std::string_view reply);
std::string_view AfterFirstLine(std::string_view reply);

// A reply is complete when it holds a ':'.
bool IsComplete(std::string_view reply);

// Status line positions.
namespace status {
inline constexpr std::size_t kSpecular = 0;
inline constexpr std::size_t kAperture = 1;
inline constexpr std::size_t kType = 2;
inline constexpr std::size_t kRequested = 6;
inline constexpr std::size_t kStepAccepted = 8;
inline constexpr std::size_t kIdentity = 15;
}  // namespace status

// Hardware line positions and fields.
namespace hardware {
inline constexpr std::size_t kSpecularSwitch = 0;
inline constexpr std::size_t kApertureSwitch = 5;
inline constexpr std::size_t kUltraSmall = 6;
inline constexpr std::size_t kSmall = 7;
inline constexpr std::size_t kLarge = 8;
inline constexpr std::size_t kExtraLarge = 9;
inline constexpr std::size_t kTransmittance = 14;
inline constexpr std::size_t kTrigger = 15;
inline constexpr std::size_t kFirstNm = 16;
inline constexpr std::size_t kStepNm = 19;
inline constexpr std::size_t kOffset = 27;
inline constexpr std::size_t kPoints = 29;
inline constexpr std::size_t kConfigurations = 31;
}  // namespace hardware

int Step(std::string_view hardwareLine);
// Number of instrument configurations; a non-digit counts as 1.
int Configurations(std::string_view hardwareLine);
// First wavelength plus 10 nm per offset step.
int LoWavelength(std::string_view hardwareLine);
// 700 unless the point-count field is two digits.
int HiWavelength(std::string_view hardwareLine);

// Which readings of a block belong to the instrument's range.
struct ReportedRange {
  int count = 31;
  int offset = 0;
  // The readings i with offset <= i < offset + count, cut to 0..39.
  int FirstReading() const;
  int EndReading() const;
};
// (hi - lo) / step + 1 readings from (lo - 360) / 10, truncating toward zero. A
// step of 0 (also what a field without digits reads) is taken as the block's
// own 10 nm, so nothing divides by zero; a negative step is used as reported.
ReportedRange ComputeRange(int lo, int hi, int step);

// "M%d@ " with fewer than two configurations, else "M%d@%d".
std::string MeasureCommand(int reads, int configurations, int configurationIndex);

// The number of the first configuration line (after the status line, from
// 0) that starts with mode, specular, aperture; -1 when none does. The reply
// is cut five characters before its first ':'.
int FindConfigurationLine(std::string_view reply, char mode, char aperture, char specular);

// A decimal floating-point number at `pos` in the classic notation (white
// space skipped, sign, digits, point, exponent), whatever the process locale.
// On success moves `pos` past it; otherwise leaves `pos` and returns none.
std::optional<double> ReadNumber(std::string_view text, std::size_t& pos);
// The number as a float; values beyond the float range become infinite.
float ToFloat(double value);

// The 40 readings after the first line feed: each number is followed by one
// separator; a position that holds no number gives 0 and the walk goes on one
// character further; readings past the end of the reply are 0.
std::array<float, kReadings> ParseReadings(std::string_view reply);

}  // namespace halvane
