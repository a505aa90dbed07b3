// Tests of the TVK frame builder and reply parsers.
#include "tvk/tvk_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct FrameCase {
  std::int32_t rate;
  std::string command;
  std::size_t run;
};

class FrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, RunSeparatorCommandAndLineEnd) {
  const FrameCase& c = GetParam();
  const std::string frame = AsText(tvk::BuildFrame(c.rate, c.command));
  ASSERT_EQ(frame.size(), c.run + 1 + c.command.size() + 2);
  EXPECT_EQ(frame.substr(0, c.run), std::string(c.run, '\xFF'));
  EXPECT_EQ(frame.substr(c.run), ";" + c.command + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameTest,
    testing::Values(FrameCase{9600, "00", 240}, FrameCase{110, "00", 2},
                    FrameCase{19200, "21", 480}, FrameCase{1200, "07", 30},
                    FrameCase{115200, "220900", 2880}, FrameCase{460800, "00", 11520},
                    // Past the old 15000-byte buffer: the full quarter-second run.
                    FrameCase{921600, " 5 9 0", 23040}, FrameCase{39, "00", 0},
                    FrameCase{0, " 43", 0}, FrameCase{-9600, "00", 0},
                    // Not offered by the page; a damaged file must not grow the run.
                    FrameCase{2147483647, "00", 23040}));

TEST(Frame, At9600TheReadParametersFrameIs245Bytes) {
  const auto frame = tvk::BuildFrame(9600, tvk::kReadParameters);
  EXPECT_EQ(frame.size(), 245u);
  EXPECT_EQ(AsText(frame).substr(240), ";00\r\n");
}

TEST(Frame, LeadingSpacesOfCommandsReachTheWire) {
  EXPECT_EQ(AsText(tvk::BuildFrame(110, tvk::kIdentify)), "\xFF\xFF; 43\r\n");
  EXPECT_EQ(AsText(tvk::BuildFrame(10, tvk::kReadSpectrum)), "; 5 9 0\r\n");
}

TEST(Reply, Validity) {
  EXPECT_FALSE(tvk::IsValidReply(""));
  EXPECT_FALSE(tvk::IsValidReply("OK\r\n"));
  EXPECT_TRUE(tvk::IsValidReply(":"));
  EXPECT_TRUE(tvk::IsValidReply(std::string(499, 'x') + ":"));
}

struct WriteBackCase {
  std::string reply;
  std::optional<std::string> command;
};

class WriteBackTest : public testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBackTest, Command) {
  EXPECT_EQ(tvk::WriteBackCommand(GetParam().reply), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, WriteBackTest,
    testing::Values(WriteBackCase{":0B1234567890\r\n", "1612015678"},
                    WriteBackCase{"xx:0B1201AAAA0\r\n", std::nullopt},  // already written back
                    WriteBackCase{":0B12005678\r\n", "1612015678"},
                    WriteBackCase{":00 no block\r\n", std::nullopt},
                    // Block cut short by the reply's end: the flag is unknown, nothing written.
                    WriteBackCase{":0B123", std::nullopt},
                    // Groups end at the line end or a zero byte, never past the reply.
                    WriteBackCase{":0B12004\r\n", "1612014"},
                    WriteBackCase{":0B1200ab\0cd"s, "161201ab"},
                    WriteBackCase{":0B\0\0"
                                  "0\0"
                                  "5678"s,
                                  "16015678"},
                    // Any block characters are copied; noise and other ':' come first.
                    WriteBackCase{"\x13#:: :0B A7X0ZQ9\r\n", "16 A010ZQ9"},
                    // Only p+6 decides: "10" is written back, "x1" is not.
                    WriteBackCase{":0B12100000\r\n", "1612010000"},
                    WriteBackCase{":0B12x1ABCD\r\n", std::nullopt}));

TEST(Reply, WriteBackOfTheCountingBlock) {
  // ":0B" then 1,2,...,9,0: p+6 is '4', so the block is written back.
  EXPECT_EQ(tvk::WriteBackCommand(":0B1234567890\r\n"), "1612015678");
}

TEST(Reply, FilterCodes) {
  struct Case {
    std::string reply;
    std::optional<char> code;
    int textId;
  };
  const std::vector<Case> cases = {
      {":0B1234567890\r\n", '0', 19},
      {":0B12041234X1\r\n", '1', 20},
      {":0B12041234X2\r\n", '2', 21},
      {":0B12041234X3\r\n", '3', 22},
      {":0B12041234X5\r\n", '5', 23},
      {":0B12041234X4\r\n", '4', 0},
      {":0B12041234X9\r\n", '9', 0},
      {":0B120412", std::nullopt, 0},
      // Counted from the first ':' of the reply, not from ":0B".
      {"x:0B12041234X3\r\n", '3', 22},
      {"::0B12041234X3\r\n", 'X', 0},
      {"no colon at all here", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto code = tvk::FilterCode(c.reply);
    EXPECT_EQ(code, c.code);
    if (code) {
      EXPECT_EQ(tvk::FilterTextId(*code), c.textId);
    }
  }
}

std::string IdentReply(const std::vector<std::string>& tokens) {
  std::string reply;
  for (const std::string& t : tokens) reply += (reply.empty() ? "" : " ") + t;
  return reply + "\r\n";
}

std::vector<std::string> FullIdentTokens(const std::string& model, const std::string& serial) {
  std::vector<std::string> tokens = {":43", "01"};
  for (std::size_t i = 0; i < 10; ++i)
    tokens.push_back(i < model.size() ? std::to_string(static_cast<unsigned char>(model[i])) : "0");
  for (int i = 0; i < 8; ++i) tokens.push_back("49");
  tokens.push_back(serial);
  tokens.push_back("7");
  for (int i = 0; i < 12; ++i) tokens.push_back("65");
  return tokens;
}

TEST(Identification, ModelAndSerial) {
  struct Case {
    std::string reply;
    std::string model;
    std::int64_t serial;
    bool tvk;
  };
  auto tokens = FullIdentTokens("TVK62", "123456");
  const std::string full = IdentReply(tokens);
  std::string spaced = full;
  spaced.insert(3, "   ");  // runs of spaces are one separator
  auto lower = FullIdentTokens("tvk62", "-42");
  auto tenChars = FullIdentTokens("TVK62/124X", "+77");
  auto shortReply = std::vector<std::string>(tokens.begin(), tokens.begin() + 7);
  const std::vector<Case> cases = {
      {full, "TVK62", 123456, true},
      {spaced, "TVK62", 123456, true},
      {IdentReply(lower), "tvk62", -42, false},
      {IdentReply(tenChars), "TVK62/124X", 77, true},
      // Fewer tokens: the name ends at the first missing code, the serial is 0.
      {IdentReply(shortReply), "TVK62", 0, true},
      {":43 01 84 86\r\n", "TV", 0, false},
      {":43 01 84 0 75\r\n", "T", 0, false},
      // Leading-digits rule: junk after the digits is ignored, junk first gives 0.
      {":43 01 84x 86 75y\r\n", "TVK", 0, true},
      // Signs are part of the rule; noise before the ':' stays in token 1.
      {"\x11\x13:43 01 +84 +86 +75 -0\r\n", "TVK", 0, true},
      // Only spaces separate: a tab joins ":43" and "01" into one token.
      {":43\t01 84 86 75 0\r\n", "VK", 0, false},
      {"", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const tvk::Identification id = tvk::ParseIdentification(c.reply);
    EXPECT_EQ(id.ModelName(), c.model);
    EXPECT_EQ(id.serialNumber, c.serial);
    EXPECT_EQ(id.IsTvk(), c.tvk);
  }
}

TEST(Identification, SerialAtTheEndKeepsTheLineEndAttached) {
  auto tokens = FullIdentTokens("TVK", "98765");
  tokens.resize(21);  // the serial is the last token, followed by CR LF
  EXPECT_EQ(tvk::ParseIdentification(IdentReply(tokens)).serialNumber, 98765);
}

// Values up to the largest 64-bit number are read exactly; beyond it they
// saturate instead of overflowing.
TEST(Identification, HugeSerialSaturatesInsteadOfOverflowing) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {"99999999999999999999999", 9223372036854775807},
      {"9223372036854775808", 9223372036854775807},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775800", 9223372036854775800},
      {"922337203685477580", 922337203685477580},
      {"-9223372036854775800", -9223372036854775800},
  };
  for (const auto& [token, serial] : cases) {
    EXPECT_EQ(tvk::ParseIdentification(IdentReply(FullIdentTokens("TVK", token))).serialNumber,
              serial)
        << token;
  }
}

// Accepted only with the pair 13 or 00 after ":25": one matching character
// of a pair (10, 03, 20, 02) is no acceptance.
TEST(Reply, CalibrationAcceptance) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {":2513\r\n", true},    {":2500\r\n", true},  {":2501\r\n", false}, {":2531\r\n", false},
      {"x:25 13\r\n", false}, {":21\r\n", false},   {":251", false},      {"::2500\r\n", true},
      {":2510\r\n", false},   {":2503\r\n", false}, {":2520\r\n", false}, {":2502\r\n", false},
  };
  for (const auto& [reply, accepted] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(tvk::CalibrationAccepted(reply), accepted);
  }
}

TEST(Reply, DataReadyCodes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {":1200\r\n", false},
      {":1201\r\n", true},
      {":1291\r\n", true},
      {":12x5\r\n", true},
      {":0700\r\n", false},
      // The examined character lies past the reply: nothing is ready.
      {":120", false},
      // The code may come anywhere in the reply.
      {"07 :07 1 :1201\r\n", true},
  };
  for (const auto& [reply, ready] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(tvk::DataReady(reply), ready);
  }
}

std::string SpectrumReply(const std::string& separator) {
  std::string reply = ":1" + separator + "2" + separator + "3";
  for (int i = 0; i < 36; ++i) reply += separator + std::to_string(0.5 / (i + 1));
  return reply + "\r\n";
}

TEST(Readings, ScaledByOneHundredWithAnySeparator) {
  for (const std::string separator : {" ", ",", "\t", ", ", ";", "   "}) {
    SCOPED_TRACE(separator);
    const auto values = tvk::ParseReadings(SpectrumReply(separator));
    EXPECT_FLOAT_EQ(values[0], 50.0f);
    EXPECT_FLOAT_EQ(values[1], 25.0f);
    for (int i = 0; i < 36; ++i)
      EXPECT_FLOAT_EQ(values[i],
                      static_cast<float>(std::stod(std::to_string(0.5 / (i + 1))) * 100.0));
  }
}

TEST(Readings, NumberForms) {
  struct Case {
    std::string reply;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"00:+5 -9 0 1e-1 -0.5 .25 +2. 7E1\r\n", {10.0f, -50.0f, 25.0f, 200.0f, 7000.0f}},
      // Noise before the first ':', white space runs, exponents with signs.
      {"\x13\x11 :  5   36\t380    0.5   -1.25E-1 \t 2.5e+0\r\n", {50.0f, -12.5f, 250.0f}},
      // "x" cannot be read: it becomes the separator. "1e" reads 1 and 'e' is the separator.
      {":1 2 3 x 1e 3.5e+1\r\n", {0.0f, 100.0f, 3500.0f}},
      // Not decimal readings: an overflowing exponent, inf and nan (a failed read
      // keeps the position, so each of their letters is taken as a separator).
      {":1 2 3 1e999 inf 5\r\n", {0.0f, 0.0f, 0.0f, 0.0f, 500.0f}},
      // Hexadecimal is not taken: "0x10" reads 0, 'x' separates, then 10.
      {":1 2 3 0x10\r\n", {0.0f, 1000.0f}},
      // Unreadable integers keep the position too: one character each is skipped,
      // so "a", "," and "b" stand for the integers and the values start at ",c,".
      {":a,b,c,0.5\r\n", {0.0f, 0.0f, 0.0f, 50.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto values = tvk::ParseReadings(c.reply);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FLOAT_EQ(values[i], c.expected[i]);
    }
    for (std::size_t i = c.expected.size(); i < values.size(); ++i) EXPECT_EQ(values[i], 0.0f);
  }
}

TEST(Readings, ShortOrMissingDataReadsZero) {
  for (const std::string reply : {":1 2 3 0.5", ":", "no colon 1 2 3 0.5 0.5", ":1 2"}) {
    SCOPED_TRACE(reply);
    const auto values = tvk::ParseReadings(reply);
    for (int i = 1; i < 36; ++i) EXPECT_EQ(values[i], 0.0f);
    EXPECT_EQ(values[0], reply == ":1 2 3 0.5" ? 50.0f : 0.0f);
  }
}

TEST(Readings, ParsingStopsAtTheReplyEnd) {
  // The reply's view ends before digits that follow in memory: they must not be read.
  const std::string memory = ":1 2 3 0.512345";
  const auto values = tvk::ParseReadings(std::string_view(memory).substr(0, 10));
  EXPECT_FLOAT_EQ(values[0], 50.0f);
}

}  // namespace
