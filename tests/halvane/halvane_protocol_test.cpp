// Tests of the Halvane frames, line readers, reading blocks and tile files.
#include "halvane/halvane_protocol.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

#include "halvane/halvane_tile_file.h"

namespace {

using namespace std::string_literals;

// A hardware line with the given fields at their positions (others '0').
std::string Hardware(std::string_view first, std::string_view step, std::string_view offset,
                     std::string_view points, char configurations = '1') {
  std::string line(32, '0');
  line.replace(16, 3, first);
  line.replace(19, 2, step);
  line.replace(27, 2, offset);
  line.replace(29, 2, points);
  line[31] = configurations;
  return line;
}

TEST(Checksum, BodiesGetTheSignedByteSumInFourHexDigits) {
  struct Case {
    std::string body;
    std::string frame;
  } cases[] = {
      {"S   ", "S   00B3:"},
      {"H   ", "H   00A8:"},
      {"HC  ", "HC  00CB:"},
      {"M1@ ", "M1@ 00DE:"},
      {"M1@-1", "M1@-1011C:"},
      // The six stored commands carry the same sums.
      {"GI  ", "GI  00D0:"},
      {"GE  ", "GE  00CC:"},
      {"W4RE", "W4RE0122:"},
      {"W4TE", "W4TE0124:"},
      {"B4RE", "B4RE010D:"},
      {"B4TE", "B4TE010F:"},
      // Bytes above 127 count negative; a negative sum shows its 32-bit form.
      {"\xE9",
       "\xE9"
       "FFFFFFE9:"},
      {"A\xFF",
       "A\xFF"
       "0040:"},
  };
  for (const Case& c : cases) EXPECT_EQ(halvane::Frame(c.body), c.frame) << c.body;
  for (const auto stored :
       {halvane::kSpecularIncluded, halvane::kSpecularExcluded, halvane::kWhiteReflectance,
        halvane::kWhiteTransmittance, halvane::kBlackReflectance, halvane::kBlackTransmittance}) {
    EXPECT_EQ(halvane::Frame(stored), std::string(stored)) << "sent unchanged";
    EXPECT_EQ(halvane::Frame(stored.substr(0, 4)), std::string(stored)) << "same bytes";
  }
}

TEST(Lines, PositionsPastTheEndMatchNothingAndFieldsUseTheirOwnCharacters) {
  EXPECT_EQ(halvane::At("IS", 1), 'S');
  EXPECT_EQ(halvane::At("IS", 2), halvane::kNoCharacter);
  EXPECT_EQ(halvane::At("", 0), halvane::kNoCharacter);
  struct Case {
    std::string line;
    std::size_t first, count;
    int value;
  } cases[] = {
      {"0123456789", 2, 3, 234}, {"ab 42xyz", 2, 3, 42}, {"ab-7", 2, 2, -7},
      {"ab+7", 2, 2, 7},         {"abxy", 2, 2, 0},      {"12", 1, 5, 2},
      {"12", 5, 2, 0},           {"1234", 0, 2, 12},  // conversion never reads past the field
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halvane::FieldValue(c.line, c.first, c.count), c.value) << c.line;
  }
}

TEST(Lines, FirstLineAndTheRest) {
  EXPECT_EQ(halvane::FirstLine("ISR\r\nrest\n00B3:\r\n"), "ISR\r");
  EXPECT_EQ(halvane::AfterFirstLine("ISR\r\nrest\n00B3:\r\n"), "rest\n00B3:\r\n");
  EXPECT_EQ(halvane::FirstLine("ISR00B3:"), "ISR00B3:");
  EXPECT_EQ(halvane::AfterFirstLine("ISR00B3:"), "");
}

TEST(Wavelengths, HighWavelengthNeedsTwoDigitsOfPointCount) {
  struct Case {
    std::string hardware;
    int lo, hi, step;
  } cases[] = {
      {Hardware("360", "10", "00", "40"), 360, 750, 10},
      {Hardware("400", "10", "00", "31"), 400, 700, 10},
      {Hardware("360", "10", "02", "36"), 380, 730, 10},
      {Hardware("360", "20", "00", "16"), 360, 660, 20},
      // Not both digits: 700 whatever the other fields say.
      {Hardware("360", "10", "00", "4 "), 360, 700, 10},
      {Hardware("360", "10", "00", " 4"), 360, 700, 10},
      {Hardware("400", "20", "00", "xx"), 400, 700, 20},
      {"0000000000000000360", 360, 700, 0},  // cut before the step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halvane::LoWavelength(c.hardware), c.lo) << c.hardware;
    EXPECT_EQ(halvane::HiWavelength(c.hardware), c.hi) << c.hardware;
    EXPECT_EQ(halvane::Step(c.hardware), c.step) << c.hardware;
  }
}

TEST(Wavelengths, RangeStaysInsideTheReadingBlockWhateverTheInstrumentSays) {
  struct Case {
    int lo, hi, step;
    int count, offset, first, end;
  } cases[] = {
      {360, 750, 10, 40, 0, 0, 40},
      {400, 700, 10, 31, 4, 4, 35},
      {380, 730, 10, 36, 2, 2, 38},
      {360, 700, 10, 35, 0, 0, 35},
      // Step 0 or not a number: the block's own 10 nm.
      {360, 750, 0, 40, 0, 0, 40},
      // A negative step is taken as reported: a count below one fills nothing.
      {400, 700, -5, -59, 4, 4, 4},
      // Below 360 nm and past 750 nm: only the block's readings.
      {300, 750, 10, 46, -6, 0, 40},
      {360, 900, 10, 55, 0, 0, 40},
      {800, 900, 10, 11, 44, 40, 40},
      {0, 0, 10, 1, -36, 0, 0},
  };
  for (const Case& c : cases) {
    const halvane::ReportedRange r = halvane::ComputeRange(c.lo, c.hi, c.step);
    EXPECT_EQ(r.count, c.count) << c.lo << "-" << c.hi << "/" << c.step;
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.FirstReading(), c.first);
    EXPECT_EQ(r.EndReading(), c.end);
  }
}

TEST(Configurations, OneVersusSeveral) {
  EXPECT_EQ(halvane::Configurations(Hardware("360", "10", "00", "40", '3')), 3);
  EXPECT_EQ(halvane::Configurations(Hardware("360", "10", "00", "40", 'x')), 1);
  EXPECT_EQ(halvane::Configurations(Hardware("360", "10", "00", "40", '0')), 0);
  EXPECT_EQ(halvane::Configurations("short"), 1);
  EXPECT_EQ(halvane::MeasureCommand(1, 1, 0), "M1@ ");
  EXPECT_EQ(halvane::MeasureCommand(3, 0, 7), "M3@ ");
  EXPECT_EQ(halvane::MeasureCommand(2, 2, 1), "M2@1");
  EXPECT_EQ(halvane::MeasureCommand(1, 4, -1), "M1@-1");
}

TEST(Configurations, LinesAfterTheStatusLineNumberedFromZero) {
  const std::string reply = "ISR000N0x000000r\r\nRIS\r\nRES\r\nTIN\r\nRIN\n01AB:\r\n";
  struct Case {
    char mode, aperture, specular;
    int index;
  } cases[] = {
      {'R', 'S', 'I', 0},  {'R', 'S', 'E', 1},
      {'T', 'N', 'I', 2},  {'R', 'N', 'I', 3},  // the last line, just before the cut
      {'R', 'X', 'I', -1}, {'T', 'N', 'E', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halvane::FindConfigurationLine(reply, c.mode, c.aperture, c.specular), c.index)
        << c.mode << c.specular << c.aperture;
  }
  // The status line itself never counts, and short or colon-less replies find nothing.
  EXPECT_EQ(halvane::FindConfigurationLine("RIS\n01AB:", 'R', 'S', 'I'), -1);
  EXPECT_EQ(halvane::FindConfigurationLine("ab:", 'R', 'S', 'I'), -1);
  EXPECT_EQ(halvane::FindConfigurationLine("", 'R', 'S', 'I'), -1);
}

std::string Block(int count, char separator = ' ') {
  std::string text = "ISR000N0x000000r\r\n";
  for (int i = 0; i < count; ++i) text += std::to_string(100 + i) + ".5" + separator;
  return text + "\n0000:\r\n";
}

TEST(Readings, FortyNumbersEachFollowedByOneSeparator) {
  const auto values = halvane::ParseReadings(Block(40, ','));
  for (int i = 0; i < 40; ++i) EXPECT_FLOAT_EQ(values[i], 100.5f + i) << i;

  // Exponents, signs, leading blanks.
  const auto mixed = halvane::ParseReadings("x\n 1e2,-2.5,+3,.5,7.\n");
  EXPECT_FLOAT_EQ(mixed[0], 100.0f);
  EXPECT_FLOAT_EQ(mixed[1], -2.5f);
  EXPECT_FLOAT_EQ(mixed[2], 3.0f);
  EXPECT_FLOAT_EQ(mixed[3], 0.5f);
  EXPECT_FLOAT_EQ(mixed[4], 7.0f);
}

TEST(Readings, WhatIsNotANumberGivesZeroAndTheWalkStaysInsideTheReply) {
  // Two separators: the empty place between them reads 0.
  const auto doubled = halvane::ParseReadings("s\n1,,2,");
  EXPECT_FLOAT_EQ(doubled[0], 1.0f);
  EXPECT_FLOAT_EQ(doubled[1], 0.0f);
  EXPECT_FLOAT_EQ(doubled[2], 2.0f);
  // A cut block: the missing readings are 0; no line feed: all 0.
  const auto cut = halvane::ParseReadings(Block(10));
  EXPECT_FLOAT_EQ(cut[9], 109.5f);
  for (int i = 10; i < 40; ++i) EXPECT_EQ(cut[i], 0.0f) << i;
  for (float v : halvane::ParseReadings("12 13 14")) EXPECT_EQ(v, 0.0f);
  // Beyond the float range: infinite, never undefined.
  const auto huge = halvane::ParseReadings("s\n1e300,-1e300,1e-300,1e999999\n");
  EXPECT_TRUE(std::isinf(huge[0]) && huge[0] > 0);
  EXPECT_TRUE(std::isinf(huge[1]) && huge[1] < 0);
  EXPECT_EQ(huge[2], 0.0f);
  EXPECT_TRUE(std::isinf(huge[3]));
}

// A number ends where the text given ends, even when the bytes behind it
// would continue it; an exponent marker without digits is not part of it.
TEST(Readings, ANumberEndsWhereItsTextEnds) {
  struct Case {
    std::string bytes;
    std::size_t length, from;  // the text is bytes[0, length); reading starts at `from`
    std::optional<double> value;
    std::size_t end;  // `pos` afterwards
  } cases[] = {
      {"123", 2, 0, 12.0, 2},     {"1.5", 2, 0, 1.0, 2},     {"1e5", 2, 0, 1.0, 1},
      {"1e+5", 3, 0, 1.0, 1},     {"1ex", 3, 0, 1.0, 1},     {"1e-2", 4, 0, 0.01, 4},
      {"2.5E2", 5, 0, 250.0, 5},  {" \t-7,", 5, 0, -7.0, 4}, {"x+.5", 4, 1, 0.5, 4},
      {"-", 1, 0, std::nullopt, 0}, {"+.e1", 4, 0, std::nullopt, 0},
      {"1e-400", 6, 0, 0.0, 6},
  };
  for (const Case& c : cases) {
    std::size_t pos = c.from;
    const std::optional<double> value =
        halvane::ReadNumber(std::string_view(c.bytes.data(), c.length), pos);
    EXPECT_EQ(value, c.value) << c.bytes << " " << c.length;
    EXPECT_EQ(pos, c.value ? c.end : c.from) << c.bytes << " " << c.length;
  }
}

// ---------------------------------------------------------------- tile files

std::string TileText(std::string_view firstLine, int count, double start = 0.9) {
  std::string text(firstLine);
  text += "\n";
  for (int i = 0; i < count; ++i)
    text += std::to_string(start + i * 0.001) + (i % 5 == 4 ? "\n" : "\t");
  return text;
}

TEST(TileFile, FirstCharacterNamesTheSet) {
  struct Case {
    std::string first;
    bool valid;
    int set;
  } cases[] = {
      {"I", true, 0},    {"E", true, 1},   {"Included tile 1234", true, 0},
      {"Ex\r", true, 1}, {"i", false, 0},  {"e", false, 0},
      {"", false, 0},    {" I", false, 0}, {"X", false, 0},
  };
  for (const Case& c : cases) {
    const halvane::TileFile tile = halvane::ParseTileFile(TileText(c.first, 40));
    EXPECT_EQ(tile.valid, c.valid) << c.first;
    if (!c.valid) {
      EXPECT_EQ(tile.count, 0);
      continue;
    }
    EXPECT_EQ(tile.set, c.set);
    ASSERT_EQ(tile.count, 40);
    EXPECT_FLOAT_EQ(tile.values[39], static_cast<float>(0.9 + 39 * 0.001));
  }
}

TEST(TileFile, ReadingStopsAtTheFirstFieldThatIsNotANumber) {
  struct Case {
    std::string text;
    int count;
  } cases[] = {
      {TileText("I", 39), 39},
      {TileText("I", 45), 40},  // the rest is ignored
      {"I\n1 2 three 4", 2},
      {"I\n1 2 3.5x 4", 3},
      {"I\n1e39 2", 0},  // a float cannot hold it
      {"I", 0},
      {"I\n", 0},
  };
  for (const Case& c : cases) {
    const halvane::TileFile tile = halvane::ParseTileFile(c.text);
    EXPECT_TRUE(tile.valid);
    EXPECT_EQ(tile.count, c.count) << c.text;
  }
}

TEST(TileFile, FirstLineOverNinetyNineCharactersChoosesTheSetButReadsNoValue) {
  for (const std::size_t length : {98u, 99u, 100u, 250u}) {
    const std::string first = "E" + std::string(length - 2, '-') + "\r";  // the CR counts
    ASSERT_EQ(first.size(), length);
    const halvane::TileFile tile = halvane::ParseTileFile(TileText(first, 40));
    EXPECT_TRUE(tile.valid);
    EXPECT_EQ(tile.set, 1);
    EXPECT_EQ(tile.count, length <= 99 ? 40 : 0) << length;
  }
}

TEST(TileFile, ClassicNotationWhateverTheProcessLocale) {
  // A host may have switched to a decimal comma; the files keep their point.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  const halvane::TileFile tile = halvane::ParseTileFile("I\n0.925 1,5 2");
  const auto block = halvane::ParseReadings("s\n0.925,1.5\n");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "no comma locale installed; checked under the C locale";
  ASSERT_EQ(tile.count, 2);  // "1,5" is the number 1 and then a field ",5" that is not one
  EXPECT_FLOAT_EQ(tile.values[0], 0.925f);
  EXPECT_FLOAT_EQ(tile.values[1], 1.0f);
  EXPECT_FLOAT_EQ(block[1], 1.5f);
}

}  // namespace
