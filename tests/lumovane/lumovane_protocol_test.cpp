// Tests of the LumoVane wire protocol: status letters, the calibration-state
// rule, identification, the UV position and the measurement reply.
#include "lumovane/lumovane_protocol.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace lumovane;
using namespace std::string_literals;

// Positions 2, 3, 5 and 6 give mode, specular setting, lens and aperture. A missing or unknown
// character reads as '?', but a missing mode reads as 'R'. The same digit decodes differently for
// lens and aperture: '2' is S for the lens and M for the aperture.
TEST(Status, LettersFromEachPosition) {
  struct Case {
    std::string line;
    char mode, specular, lens, aperture;
  };
  const std::vector<Case> cases = {
      {"1100100\r", 'R', 'I', 'L', 'L'},
      {"0011211", 'T', 'E', 'M', 'V'},  // "1" is Medium for the lens, Very Small for the aperture
      {"0002222", 'R', '?', 'S', 'M'},
      {"0000133", 'R', 'I', 'V', 'S'},
      {"000014x", 'R', 'I', '?', '?'},
      {"", 'R', '?', '?', '?'},     // empty: as unrecognised characters
      {"001", 'T', '?', '?', '?'},  // too short for the rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ModeOf(c.line), c.mode);
    EXPECT_EQ(SpecularOf(c.line), c.specular);
    EXPECT_EQ(LensOf(c.line), c.lens);
    EXPECT_EQ(ApertureOf(c.line), c.aperture);
  }
}

// The carriage return stays in the line. A reply with no line feed gives nullopt rather than an
// empty line, and a longer line is cut to 99 characters.
TEST(Status, LineIsWhatComesBeforeTheFirstLineFeedAtMost99Characters) {
  EXPECT_EQ(StatusLine("1100100\r\n>"), "1100100\r");
  EXPECT_EQ(StatusLine("\n>"), "");
  EXPECT_EQ(StatusLine("1100100>"), std::nullopt);
  const std::string longLine(150, '1');
  EXPECT_EQ(StatusLine(longLine + "\r\n>")->size(), 99u);
}

// Every other command shown expects a status line, UV moves and port commands included.
TEST(Status, OnlyRKAndXRepliesCarryNoStatusLine) {
  for (const std::string_view command : {"R\r", "K\r", "X\r"})
    EXPECT_FALSE(CarriesStatusLine(command));
  for (const std::string_view command : {"S\r", "D\r", "M\r", "E0\r", "UV01010\r", "W00\r"}) {
    EXPECT_TRUE(CarriesStatusLine(command)) << command;
  }
}

// A '>' counts anywhere in the reply, even mid-line as in the second check.
TEST(Reply, CompleteWhenAPromptCameAnywhere) {
  EXPECT_TRUE(HasPrompt("1100100\r\n>"));
  EXPECT_TRUE(HasPrompt("11>00100\r\n"));
  EXPECT_FALSE(HasPrompt("1100100\r\n"));
  EXPECT_FALSE(HasPrompt(""));
}

// A "D\r" reply: status, then 60-character flag lines 2 and 3 and a 20-character line 4.
std::string CalibrationReply(const std::string& status, std::vector<int> line2,
                             std::vector<int> line3, std::vector<int> line4) {
  // Makes a line of size '0' characters with '1' at each listed index, closed by CR LF.
  auto flags = [](std::size_t size, const std::vector<int>& set) {
    std::string line(size, '0');
    for (int i : set) line[static_cast<std::size_t>(i)] = '1';
    return line + "\r\n";
  };
  return status + "\r\n" + flags(60, line2) + flags(60, line3) + flags(20, line4) + ">";
}

TEST(CalibrationState, RuleOverTheFlagLines) {
  struct Case {
    const char* what;
    std::string reply;
    bool calibrated;
  };
  // For 999 the indexes are 234 and 54, past the 60- and 20-flag lines. '/' is one below '0', so
  // '//' gives l = a = -1 and index -6. In both cases the reply reads as not calibrated even where
  // flags are set.
  const std::vector<Case> cases = {
      {"included: 20u+5l+a of line 2 and 5l+a of line 4",
       CalibrationReply("1100212", {47}, {}, {7}), true},
      {"included: line 4 flag missing", CalibrationReply("1100212", {47}, {}, {}), false},
      {"included: line 3 does not count", CalibrationReply("1100212", {}, {47}, {7}), false},
      {"excluded: line 3 in place of line 2", CalibrationReply("1101212", {}, {47}, {7}), true},
      {"white flag at position 0 missing", CalibrationReply("0100212", {47}, {}, {7}), false},
      {"black flag at position 1 missing", CalibrationReply("1000212", {47}, {}, {7}), false},
      {"port unknown", CalibrationReply("1109212", {47}, {47}, {7}), false},
      {"transmittance: positions 0 and 1 decide", CalibrationReply("1111999", {}, {}, {}), true},
      {"transmittance without black", CalibrationReply("1011000", {0}, {0}, {0}), false},
      {"index past its line",
       "1100999\r\n" + std::string(60, '1') + "\r\n\r\n" + std::string(20, '1') + "\r\n>", false},
      {"negative index", CalibrationReply("11000//", {0}, {}, {0}), false},
      {"fewer than four lines", "1100000\r\n111\r\n111\r\n>", false},
      {"line 4 without its line feed", "1100000\r\n111\r\n111\r\n111>", false},
      {"status line too short", "1100\r\n111\r\n111\r\n111\r\n>", false},
      {"no line feed at all", "1100000>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCalibratedReply(c.reply), c.calibrated) << c.what;
}

// The serial number is the first six characters, or the whole reply if it is shorter, prompt
// included. The model letter is its second character, or '\0' when there is none.
TEST(Identification, SerialNumberAndModelLetterNeverReadPastTheReply) {
  struct Case {
    std::string reply;
    std::string serial;
    char letter;
  };
  const std::vector<Case> cases = {
      {"3L0417\r\n>", "3L0417", 'L'},
      {"3A0417XYZ\r\n>", "3A0417", 'A'},
      {"3Q>", "3Q>", 'Q'},
      {"7>", "7>", '>'},
      {">", ">", '\0'},
      {"", "", '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(SerialNumberOf(c.reply), c.serial);
    EXPECT_EQ(ModelLetterOf(SerialNumberOf(c.reply)), c.letter);
  }
}

// Characters 7 to 10 follow the "UVPOS: " prefix. Leading spaces and a minus sign are accepted,
// and reading stops at a non-digit or after those four characters. A blank or short field gives 0.
TEST(UvPosition, Characters7To10AsADecimalInteger) {
  const struct {
    std::string_view reply;
    int position;
  } cases[] = {
      {"UVPOS: 0512\r\n>", 512},
      {"UVPOS: 1020\r\n>", 1020},
      {"UVPOS: 12x4\r\n>", 12},
      {"UVPOS: 123456", 1234},
      {"UVPOS:  512\r\n>", 512},
      {"UVPOS:    7\r\n>", 7},
      {"UVPOS: -12\r\n>", -12},
      {"UVPOS:     ", 0},
      {"UVPOS: ", 0},
      {"UV>", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(UvPositionOf(c.reply), c.position) << c.reply;
}

// The command is "UV0", then 1 for true or 0 for false, then the count clamped to 0 through 999
// and padded to three digits: 5000 gives 999 and -3 gives 000.
TEST(UvMove, ThreeDigitCount) {
  EXPECT_EQ(UvMoveCommand(false, 1), "UV00001\r");
  EXPECT_EQ(UvMoveCommand(true, 10), "UV01010\r");
  EXPECT_EQ(UvMoveCommand(true, 999), "UV01999\r");
  EXPECT_EQ(UvMoveCommand(false, 5000), "UV00999\r");
  EXPECT_EQ(UvMoveCommand(true, -3), "UV01000\r");
}

// Positive steps move with direction 1 and the others with 0. The magnitude is split into 999-step
// commands plus any remainder, so 2100 = 999 + 999 + 102. Zero still yields one zero-count
// command.
TEST(UvMove, StepsCarryAtMostThreeDigitsEach) {
  struct Case {
    int steps;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {0, {"UV00000\r"}},
      {1, {"UV01001\r"}},
      {-7, {"UV00007\r"}},
      {999, {"UV01999\r"}},
      {-999, {"UV00999\r"}},
      {-1000, {"UV00999\r", "UV00001\r"}},
      {-1020, {"UV00999\r", "UV00021\r"}},
      {2100, {"UV01999\r", "UV01999\r", "UV01102\r"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UvMoveCommands(c.steps), c.commands) << c.steps;
}

TEST(Readings, FortyNumbersAfterTheFirstLineFeedOneSeparatorEach) {
  std::string reply = "1100100\r\n";
  // The values 0.5 to 39.5 are exact in float, so exact equality is fair; no comma follows the
  // last one.
  for (int i = 0; i < 40; ++i) reply += std::to_string(i) + ".5" + (i < 39 ? "," : "");
  reply += "\r\n>";
  const auto values = ParseReadings(reply);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)], i + 0.5f) << i;
}

TEST(Readings, UnreadableShortAndHugeNumbersReadAsZero) {
  struct Case {
    std::string body;
    std::vector<float> first;
  };
  const std::vector<Case> cases = {
      {"  1.5,  -2.25, 3e1,", {1.5f, -2.25f, 30.0f}},
      {"x,2,3", {0.0f, 0.0f, 2.0f}},  // 'x' fails and its separator is skipped: ',' fails too
      {"1e999,7", {0.0f, 7.0f}},      // beyond the float range
      // The largest float, 2^128 - 2^104, is still one; 2^128 is not.
      {"340282346638528859811704183484516925440,340282366920938463463374607431768211456,1",
       {std::numeric_limits<float>::max(), 0.0f, 1.0f}},
      {"5", {5.0f, 0.0f}},            // the reply ends early
      {"1,2,3", {1.0f, 2.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Only the line feed ends the status line, and just the listed leading slots are checked.
    const auto values = ParseReadings("status\n" + c.body);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(values[i], c.first[i]) << i;
  }
  // Without a line feed there is nothing to read.
  for (const float v : ParseReadings("1,2,3>")) EXPECT_EQ(v, 0.0f);
}

}  // namespace
