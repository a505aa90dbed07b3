// LumoVane wire protocol: command texts, waits and bounded reply parsing as
// pure functions over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumovane {

// Command texts, each ended by CR; sent without a terminating zero.
inline constexpr std::string_view kStatus = "S\r";
inline constexpr std::string_view kCalibrationState = "D\r";
inline constexpr std::string_view kIdentify = "R\r";
inline constexpr std::string_view kSpecularIncluded = "E0\r";
inline constexpr std::string_view kSpecularExcluded = "E1\r";
inline constexpr std::string_view kBlackReading = "I\r";
inline constexpr std::string_view kWhiteReading = "C\r";
inline constexpr std::string_view kTransmittanceReference = "B\r";
inline constexpr std::string_view kReferenceFlash = "L\r";
inline constexpr std::string_view kMeasure = "M\r";
inline constexpr std::string_view kReflectanceMode = "T0\r";
inline constexpr std::string_view kTransmittanceMode = "T1\r";
inline constexpr std::string_view kSelectUvExcluded = "G\r";
inline constexpr std::string_view kUvPosition = "K\r";
// Stored UV settings D65, User Adjusted 1, User Adjusted 2: select and store.
inline constexpr std::array<std::string_view, 3> kSelectUvSetting = {"UM00000\r", "UM01000\r",
                                                                     "UM02000\r"};
inline constexpr std::array<std::string_view, 3> kStoreUvSetting = {"W00\r", "W01\r", "W02\r"};

// Longest wait for each next reply byte, in milliseconds.
inline constexpr int kStatusWaitMs = 2000;
inline constexpr int kIdentifyWaitMs = 2000;
inline constexpr int kSpecularMoveWaitMs = 5000;  // the motorised port travels first
inline constexpr int kReadingWaitMs = 20000;      // black, white and transmittance readings
inline constexpr int kFlashWaitMs = 5000;
inline constexpr int kMeasureWaitMs = 10000;
inline constexpr int kModeWaitMs = 5000;
inline constexpr int kUvWaitMs = 10000;  // the UV filter motor is slow
inline constexpr int kStoreUvWaitMs = 5000;

// Reply bytes kept per exchange; the reply buffer holds one more for the zero.
inline constexpr std::size_t kReplyCapacity = 500;
// The read ends at the instrument's prompt.
inline constexpr const char* kReplyTerminator = "\r\n>";
// The status line is kept in 100 bytes with its zero: at most 99 characters.
inline constexpr std::size_t kStatusLineCapacity = 99;
inline constexpr std::size_t kSerialNumberLength = 6;
inline constexpr int kReadings = 40;  // 360..750 nm

// The most filter steps one move command carries (three digits).
inline constexpr int kUvMoveLimit = 999;

// "UV00nnn\r" (down, towards 0) or "UV01nnn\r" (up); count cut to 0..999.
std::string UvMoveCommand(bool up, int count);
// The move commands for a relative step: up for a positive one, down
// otherwise (a step of 0 is "UV00000\r"). A count above 999 goes as "999"
// moves first and then the rest.
std::vector<std::string> UvMoveCommands(int steps);

// A reply is complete when a '>' came anywhere in it.
bool HasPrompt(std::string_view reply);
// Replies to commands starting with R, K or X carry no status line.
bool CarriesStatusLine(std::string_view command);
// The characters before the first line feed (a CR included), at most
// kStatusLineCapacity of them; none when the reply has no line feed.
std::optional<std::string_view> StatusLine(std::string_view reply);

// Status line positions:
//   0 white calibration '1'   1 black calibration '1'   2 type '1' = transmittance
//   3 specular port '0' included, '1' excluded          4 UV state '1' excluded, '2' stored setting
//   5 lens '0' L, '1' M, '2' S, '3' V                   6 aperture '0' L, '1' V, '2' M, '3' S
// Characters past the end of the line read as unrecognised.
char ModeOf(std::string_view status);      // 'T' or 'R'
char SpecularOf(std::string_view status);  // 'I', 'E' or '?'
char LensOf(std::string_view status);      // 'L', 'M', 'S', 'V' or '?'
char ApertureOf(std::string_view status);  // 'L', 'V', 'M', 'S' or '?'
// The status character at `position`, or 0 past the end.
char StatusAt(std::string_view status, std::size_t position);

// The calibration-state rule over a "D\r" reply: the status line, then three
// flag lines. Reflectance needs positions 0 and 1 at '1', character
// 20u + 5l + a of line 2 (included) or line 3 (excluded), and character
// 5l + a of line 4. Transmittance needs positions 0 and 1 only. A missing
// line, an index past its line's end or an unknown port: not calibrated.
bool IsCalibratedReply(std::string_view reply);

// Reply of "R\r": its characters 0..5 (fewer when the reply is shorter).
std::string SerialNumberOf(std::string_view reply);
// The model letter: character 1 of the serial number, 0 when it has none.
char ModelLetterOf(std::string_view serialNumber);

// Reply of "K\r": the leading decimal digits of characters 7..10; 0 without any.
int UvPositionOf(std::string_view reply);

// Reply of "M\r": after the first line feed, 40 decimal numbers, each followed
// by one character that is skipped. A number that cannot be read, or does not
// fit a float, is 0; the parse never runs past the reply.
std::array<float, kReadings> ParseReadings(std::string_view reply);

}  // namespace lumovane
