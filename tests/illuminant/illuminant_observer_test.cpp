// CIlluminantObserver: the block reader's cases, the sums, the file location,
// and the shipped tables against the published white point of D65/10°.
#include "lumovane/illuminant_observer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/test/scripted_ui.h"
#include "support/scratch_dir.h"

namespace {

using illuminant::ParseBlock;

// A block of 42 rows whose weights are k (row + 1), 2 k (row + 1) and 3 k (row + 1).
std::string Block(std::string_view nameLine, int rows = 42, std::string_view white = "W 1 2 3",
                  int k = 1) {
  // The name line comes first and the line after it is taken as the header, so the rows start on
  // the third line, at 340 nm in 10 nm steps; 42 rows end at 750 nm.
  std::string text = std::string(nameLine) + "\nnm X Y Z\n";
  for (int row = 0; row < rows; ++row) {
    text += std::to_string(340 + 10 * row) + " " + std::to_string(k * (row + 1)) + " " +
            std::to_string(2 * k * (row + 1)) + " " + std::to_string(3 * k * (row + 1)) + "\n";
  }
  return text + std::string(white) + "\n";
}

TEST(ParseBlock, ReadsRowsIntoSlotsAndTheWhitePoint) {
  // The "header" line lacks the name, so the block's own line "D65 / 10" is the name line. Row r
  // gives k(r+1), 2k(r+1) and 3k(r+1): xWeights[0] is 1, yWeights[41] is 2·42 = 84 and
  // zWeights[10] is 3·11 = 33.
  const auto tables = ParseBlock("header\n" + Block("D65 / 10"), "D65");
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->xWeights[0], 1.0f);
  EXPECT_EQ(tables->yWeights[41], 84.0f);
  EXPECT_EQ(tables->zWeights[10], 33.0f);
  EXPECT_EQ(tables->xWeights[42], 0.0f) << "slots past 750 nm stay empty";
  EXPECT_EQ(tables->whitePoint, (std::array<float, 3>{1, 2, 3}));
}

TEST(ParseBlock, CasesThatDecideWhatIsRead) {
  // In longName the name begins at character 101, past the 99 characters read. In longLineWithName
  // it sits in the first three characters, and the rest of the line is ignored.
  const std::string longName = std::string(100, 'x') + "D65";
  const std::string longLineWithName = "D65" + std::string(200, 'x');
  struct Case {
    const char* what;
    std::string text;
    bool found;
    float firstX;  // xWeights[0] when found
  };
  // Case one has a remark block with k = 7 ahead of the real block, so xWeights[0] = 7 shows which
  // block was read. Block("").substr(...) drops the empty name and the "nm X Y Z" header and
  // leaves only rows, so the line after the name line acts as the skipped header.
  const Case cases[] = {
      {"the first line holding the name wins, even a remark",
       Block("remark: D65 follows", 42, "W 1 2 3", 7) + Block("D65 real"), true, 7},
      {"the line after the name line is skipped even when it holds numbers",
       "D65\n1 2 3 4\n" + Block("").substr(1 + std::string("nm X Y Z\n").size()), true, 1},
      {"name missing", Block("D50"), false, 0},
      {"cut short", Block("D65", 41), false, 0},
      {"white point cut short", Block("D65", 42, "W 1 2"), false, 0},
      {"text where a number belongs", Block("D65", 42, "W 1 two 3"), false, 0},
      {"name past the 99th character of a line is not seen", longName + "\n" + Block("x"), false,
       0},
      {"a long name line is read through its first 99 characters",
       longLineWithName + "\nh\n" + Block("").substr(1 + std::string("nm X Y Z\n").size()), true,
       1},
      {"empty text", "", false, 0},
  };
  for (const Case& c : cases) {
    const auto tables = ParseBlock(c.text, "D65");
    EXPECT_EQ(tables.has_value(), c.found) << c.what;
    // A firstX of 0 means the first weight is not checked for that case.
    if (tables && c.firstX != 0) {
      EXPECT_EQ(tables->xWeights[0], c.firstX) << c.what;
    }
  }
}

// Every row is the same, so any slot shows the parse: "+1.5e1" reads as 15, "-0.25" as -0.25 and
// ".5" as 0.5. The white line's "9.4811e+01" reads as 94.811.
TEST(ParseBlock, NumbersInTheClassicNotation) {
  std::string text = "D65\nh\n";
  for (int row = 0; row < 42; ++row) text += "340 +1.5e1 -0.25 .5\n";
  text += "White 9.4811e+01 100 107.304\n";
  const auto tables = ParseBlock(text, "D65");
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->xWeights[3], 15.0f);
  EXPECT_EQ(tables->yWeights[3], -0.25f);
  EXPECT_EQ(tables->zWeights[3], 0.5f);
  EXPECT_FLOAT_EQ(tables->whitePoint[0], 94.811f);
}

// The value is cut just after the last separator of the given kind. In the mixed case that
// separator is the '\\' before "LV/lv.exe". A value with no such separator gives an empty string.
TEST(DirectoryFromValue, UpToTheLastSeparatorWithinThePathLimit) {
  using illuminant::DirectoryFromValue;
  EXPECT_EQ(DirectoryFromValue(u"C:\\Korvane\\LV\\lv.exe", u'\\'), u"C:\\Korvane\\LV\\");
  // Only the platform's own separator counts.
  EXPECT_EQ(DirectoryFromValue(u"C:\\Korvane\\LV/lv.exe", u'\\'), u"C:\\Korvane\\");
  EXPECT_EQ(DirectoryFromValue(u"C:/Korvane/lv.exe", u'\\'), u"");
  EXPECT_EQ(DirectoryFromValue(u"/opt/korvane/lv", u'/'), u"/opt/korvane/");
  EXPECT_EQ(DirectoryFromValue(u"lv.exe", u'\\'), u"");
  // With the '\\' appended, the directory plus the file name comes to exactly 500 characters and
  // is kept. One more 'd' makes 501 and gives an empty string.
  const std::u16string longest(500 - illuminant::kFileName.size() - 1, u'd');
  EXPECT_EQ(DirectoryFromValue(longest + u"\\x", u'\\'), longest + u"\\");
  EXPECT_EQ(DirectoryFromValue(longest + u"d\\x", u'\\'), u"") << "one byte over the limit";
}

// A missing file brings one box with an empty caption, answered by the scripted OK. The earlier
// tables and the empty name are left as they were.
TEST(CIlluminantObserver, MissingFileIsReportedAndKeepsTheTables) {
  test_support::ScratchDir dir;
  plat::test::ScriptedUi ui;
  ui.Box(u"OK");
  CIlluminantObserver observer(ui);
  observer.tables.whitePoint = {1, 2, 3};
  EXPECT_FALSE(observer.Load("D65", u"no-such.dat"));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0]->text, u"Can't open file: no-such.dat");
  EXPECT_EQ(ui.Boxes()[0]->caption, u"");
  EXPECT_EQ(observer.tables.whitePoint, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(observer.name, u"");
}

// A block of only 20 rows is refused with no box, and the tables keep their zeros. The same
// observer loads once the complete block is written.
TEST(CIlluminantObserver, DamagedBlockIsRefusedSilentlyAndKeepsTheTables) {
  test_support::ScratchDir dir;
  dir.Write("IlluminantObserver.dat", Block("D65", 20));
  plat::test::ScriptedUi ui;
  CIlluminantObserver observer(ui);
  EXPECT_FALSE(observer.Load("D65"));
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(observer.tables.xWeights[0], 0.0f);
  dir.Write("IlluminantObserver.dat", Block("D65"));
  EXPECT_TRUE(observer.Load("D65")) << "without a registered directory: the current one";
  EXPECT_EQ(observer.name, u"D65");
}

// Compute takes the readings, the first and last wavelength and the step. A reading of -1 counts
// as missing, so with no readings X and Y are 0 and x, y come from the white point: 2/(2+3+5) =
// 0.2 and 3/10 = 0.3.
TEST(CIlluminantObserver, ComputeSkipsMissingReadingsAndFallsBackToTheWhitePoint) {
  plat::test::ScriptedUi ui;
  CIlluminantObserver observer(ui);
  observer.tables = *ParseBlock(Block("D65", 42, "W 2 3 5"), "D65");
  std::array<float, 45> spectrum;
  spectrum.fill(-1.0f);
  illuminant::Colour c = observer.Compute(spectrum.data(), 340, 750, 10);
  EXPECT_EQ(c.X, 0.0f);
  EXPECT_EQ(c.Y, 0.0f);
  EXPECT_FLOAT_EQ(c.x, 0.2f);
  EXPECT_FLOAT_EQ(c.y, 0.3f);

  // The weights are scaled by 0.01: X = 0.01·(150+420) = 5.7, Y = 11.4 and Z = 0.01·(450+1260) =
  // 17.1. Their sum is 34.2, so x = 5.7/34.2 = 1/6 and y = 1/3.
  spectrum[2] = 50.0f;   // 360 nm: weights 3, 6, 9
  spectrum[41] = 10.0f;  // 750 nm: weights 42, 84, 126 (the sums reach 750 nm)
  spectrum[43] = 99.0f;  // beyond the tables: no weight
  c = observer.Compute(spectrum.data(), 340, 750, 10);
  EXPECT_FLOAT_EQ(c.X, 0.01f * (3 * 50 + 42 * 10));
  EXPECT_FLOAT_EQ(c.Y, 0.01f * (6 * 50 + 84 * 10));
  EXPECT_FLOAT_EQ(c.x, 1.0f / 6.0f);
  EXPECT_FLOAT_EQ(c.y, 2.0f / 6.0f);
}

// The shipped file: a perfect white measured from 360 to 750 nm (340 and 350
// unread, as the instrument reports) gives the published white point of D65/10°.
TEST(ShippedTables, PerfectDiffuserGivesTheD65TenDegreeWhitePoint) {
  // The file is read from DRIVERS_DATA_DIR. Slots 2 to 41 stand for 360 to 750 nm.
  plat::test::ScriptedUi ui;
  CIlluminantObserver observer(ui);
  ASSERT_TRUE(observer.Load("D65", u"" DRIVERS_DATA_DIR "/IlluminantObserver.dat"));
  std::array<float, 45> spectrum;
  spectrum.fill(-1.0f);
  for (std::size_t slot = 2; slot <= 41; ++slot) spectrum[slot] = 100.0f;
  const illuminant::Colour c = observer.Compute(spectrum.data(), 340, 750, 10);
  EXPECT_NEAR(c.X, 94.81, 0.1);
  EXPECT_NEAR(c.Y, 100.00, 0.1);
  EXPECT_NEAR(c.Z, 107.32, 0.1);
  EXPECT_NEAR(c.x, 0.3138, 0.0005);
  EXPECT_NEAR(c.y, 0.3310, 0.0005);
}

}  // namespace
