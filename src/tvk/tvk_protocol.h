// TVK wire protocol: command frames and reply parsing as pure functions over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvk {

// Command texts, sent exactly as written (a leading space is part of the text).
inline constexpr std::string_view kReadParameters = "00";
inline constexpr std::string_view kIdentify = " 43";
inline constexpr std::string_view kCalibrateWhite = "21";
inline constexpr std::string_view kReadStatus = "07";
inline constexpr std::string_view kStartMeasurement = "220900";
inline constexpr std::string_view kReadSpectrum = " 5 9 0";

// Longest wait for each next reply byte, in milliseconds.
inline constexpr int kParametersWaitMs = 2000;
inline constexpr int kStatusPageWaitMs = 500;  // the status page must not stall the sheet
inline constexpr int kIdentifyWaitMs = 500;
inline constexpr int kCalibrateWaitMs = 20000;  // the instrument flashes and settles first
inline constexpr int kStatusWaitMs = 1000;
inline constexpr int kPollWaitMs = 10000;
inline constexpr int kStartMeasurementWaitMs = 10000;
inline constexpr int kSpectrumWaitMs = 10000;

// Reply bytes kept per exchange; the reply buffer holds one more for the zero.
inline constexpr std::size_t kReplyCapacity = 500;

// The rule gives rate / 40 bytes of 0xFF (a quarter second at ten bits per
// character). The fastest rate the communications page offers is 921600, so
// the run is never longer than 23040 bytes; a larger rate read from a damaged
// settings file gets that longest run instead of an unbounded one.
inline constexpr std::int32_t kFastestBitRate = 921600;
inline constexpr std::size_t kLongestWakeUpRun = kFastestBitRate / 40;

std::size_t WakeUpRunLength(std::int32_t bitRate);

// Frame on the wire:
//   N bytes 0xFF (wake-up run, N = WakeUpRunLength)
//   ";"
//   command text (2..10 bytes)
//   CR LF
// Nothing else: no terminating zero.
std::vector<std::uint8_t> BuildFrame(std::int32_t bitRate, std::string_view command);

// A reply is usable when at least one byte came and one of them is ':'.
bool IsValidReply(std::string_view reply);

// Index of the first occurrence of `code` in the reply.
std::optional<std::size_t> FindCode(std::string_view reply, std::string_view code);

// Reply of "00": ":0B" at p, then the parameter block
//   p+3..p+4  first kept group
//   p+5..p+6  "01" when the block has been written back (only p+6 is tested)
//   p+7..p+10 second kept group
// The write-back command "16" + group 1 + "01" + group 2 when the block needs
// it; none when ":0B" is missing, p+6 is '1' or p+6 lies past the reply.
// A group ends early at the end of the reply, a zero byte or CR/LF.
std::optional<std::string> WriteBackCommand(std::string_view reply);

// The filter code at q+12, q being the first ':'; none when it lies past the reply.
std::optional<char> FilterCode(std::string_view reply);
// String-table id of a filter code's text, 0 for codes without one.
int FilterTextId(char code);

// Reply of " 43": space-separated tokens (runs of spaces are one separator),
// tokens 3..12 model character codes, token 21 the serial number.
struct Identification {
  std::array<std::uint8_t, 10> modelCodes{};  // as reported; a code 0 ends the name
  std::int64_t serialNumber = 0;
  // The model name: the codes up to the first 0.
  std::string ModelName() const;
  // The first three model codes are "TVK" (case-sensitive).
  bool IsTvk() const;
};
Identification ParseIdentification(std::string_view reply);

// Reply of "21": ":25" followed by "13" or "00".
bool CalibrationAccepted(std::string_view reply);

// Reply of "07": ":12" at p and the character at p+4 present and not '0'.
bool DataReady(std::string_view reply);

// Reply of " 5 9 0": after the first ':', three integers and then the 36
// values for 380..730 nm, each followed by one separator; each value times
// 100. A value that cannot be read, or does not fit a float, gives 0.
inline constexpr int kSpectrumValues = 36;
std::array<float, kSpectrumValues> ParseReadings(std::string_view reply);

}  // namespace tvk
