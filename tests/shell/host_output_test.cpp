// The host program's output: the range it prints, when row 1 appears, the
// plot's bars, CSV and CGATS contents, and the guard bytes around buffers.
#include "host_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fills only the first kRowValues slots (row 0), each with its own index, so a printed value shows
// which slot was read; the expectations below put 380 nm at slot 4 (4.0000) and 390 nm at slot 5,
// and row 1 starts at slot 45.
host::Spectrum Ramp(int loNm, int hiNm) {
  host::Spectrum spectrum;
  spectrum.loNm = loNm;
  spectrum.hiNm = hiNm;
  for (int slot = 0; slot < host::kRowValues; ++slot) {
    spectrum.values[static_cast<std::size_t>(slot)] = static_cast<float>(slot);
  }
  return spectrum;
}

// Splits on newlines with getline, so a trailing newline adds no empty last element and back() is
// the last real line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HostOutput, WavelengthsStayInsideTheDriversRangeAndTheGrid) {
  struct Case {
    int lo, hi;
    std::size_t count;
    int first, last;
  };
  // Each case is the requested range, then the expected count and first and last nm; 0-2000 is
  // clipped to the 340-780 grid (45 points), and 385-395 shrinks inward to the single point 390.
  const Case cases[] = {
      {380, 730, 36, 380, 730},
      {360, 750, 40, 360, 750},
      {0, 2000, 45, 340, 780},
      {385, 395, 1, 390, 390},
  };
  for (const Case& c : cases) {
    const std::vector<int> nms = host::Wavelengths(Ramp(c.lo, c.hi));
    ASSERT_EQ(nms.size(), c.count) << c.lo << "-" << c.hi;
    EXPECT_EQ(nms.front(), c.first);
    EXPECT_EQ(nms.back(), c.last);
  }
  // A reversed range gives an empty list rather than a descending one.
  EXPECT_TRUE(host::Wavelengths(Ramp(730, 380)).empty());
}

TEST(HostOutput, TableShowsRowOneOnlyWhenItWasMeasured) {
  host::Spectrum spectrum = Ramp(380, 400);
  // Unmeasured slots read -1.0 or 0.0 depending on the driver.
  for (int slot = 0; slot < host::kRowValues; ++slot) spectrum.values[45 + slot] = -1.0f;
  // With every row-1 slot at -1 the table has only the nm and row-0 columns: three lines for 380,
  // 390 and 400 nm, holding Ramp's 4, 5 and 6.
  EXPECT_EQ(host::FormatTable(spectrum), "380\t4.0000\n390\t5.0000\n400\t6.0000\n");

  spectrum.values[45 + 5] = 55.5f;  // 390 nm, specular excluded
  // One measured row-1 value adds the third column to every line, and the unmeasured slots print
  // as -1.0000.
  EXPECT_EQ(host::FormatTable(spectrum),
            "380\t4.0000\t-1.0000\n390\t5.0000\t55.5000\n400\t6.0000\t-1.0000\n");
  EXPECT_EQ(Lines(host::FormatCsv(spectrum)).front(), "nm,specular_included,specular_excluded");
}

TEST(HostOutput, PlotBarsScaleZeroToHundredPercentAndMarkValuesOffScale) {
  host::Spectrum spectrum = Ramp(380, 410);
  spectrum.values[4] = 50.0f;
  spectrum.values[5] = 100.0f;
  spectrum.values[6] = 130.0f;
  spectrum.values[7] = -3.0f;
  // At width 10 a bar has value / 100 * 10 marks: 50 gives 5 and 100 gives 10, 130 is capped at 10
  // and flagged, and -3 draws no marks and is flagged.
  const std::vector<std::string> lines = Lines(host::FormatPlot(spectrum, 10));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "380 |#####     | 50.00");
  EXPECT_EQ(lines[1], "390 |##########| 100.00");
  EXPECT_EQ(lines[2], "400 |##########| 130.00 (off scale)");
  EXPECT_EQ(lines[3], "410 |          | -3.00 (off scale)");

  spectrum.values[4] = std::numeric_limits<float>::quiet_NaN();
  // A NaN value draws an empty bar; only the text up to the bar is checked, so the printed number
  // is left open.
  EXPECT_EQ(Lines(host::FormatPlot(spectrum, 10))[0].substr(0, 17), "380 |          | ");
}

TEST(HostOutput, CgatsDeclaresOneFieldPerBandAndOneSetPerRow) {
  host::Spectrum spectrum = Ramp(380, 400);
  // Three bands (380, 390, 400) give NUMBER_OF_FIELDS 4: SAMPLE_ID plus one field per band.
  const std::string cgats = host::FormatCgats(spectrum, "TVK62", "123456", "2026-12-11T12:00:00Z");
  const std::vector<std::string> lines = Lines(cgats);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "CGATS.17");
  auto has = [&](const std::string& line) {
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("ORIGINATOR \"instrument-host\""));
  EXPECT_TRUE(has("INSTRUMENTATION \"TVK62\""));
  EXPECT_TRUE(has("SPECTRAL_START_NM 380"));
  EXPECT_TRUE(has("SPECTRAL_END_NM 400"));
  EXPECT_TRUE(has("SPECTRAL_BANDS 3"));
  EXPECT_TRUE(has("NUMBER_OF_FIELDS 4"));
  EXPECT_TRUE(has("SAMPLE_ID SPECTRAL_NM380 SPECTRAL_NM390 SPECTRAL_NM400"));
  EXPECT_TRUE(has("NUMBER_OF_SETS 1"));
  // Row 0 is set 1, holding Ramp's values for slots 4 to 6.
  EXPECT_TRUE(has("1 4.0000 5.0000 6.0000"));
  EXPECT_TRUE(has("SERIAL_NUMBER \"123456\""));
  EXPECT_EQ(lines.back(), "END_DATA");

  // Slot 49 is row 1 at 380 nm; row-1 slots that Ramp never filled print as 0.0000 in the second
  // set.
  spectrum.values[45 + 4] = 9.0f;
  const std::string both = host::FormatCgats(spectrum, "M", "S", "D");
  EXPECT_NE(both.find("NUMBER_OF_SETS 2\n"), std::string::npos);
  EXPECT_NE(both.find("\n2 9.0000 0.0000 0.0000\n"), std::string::npos);
}

// A strict reader refuses a header keyword outside the standard set unless a
// KEYWORD line declared it earlier.
TEST(HostOutput, CgatsDeclaresEveryNonStandardKeywordBeforeItsFirstUse) {
  const std::set<std::string> standard = {
      "ORIGINATOR",         "DESCRIPTOR",       "CREATED",          "MANUFACTURER",
      "PROD_DATE",          "SERIAL",           "MATERIAL",         "INSTRUMENTATION",
      "MEASUREMENT_SOURCE", "PRINT_CONDITIONS", "NUMBER_OF_FIELDS", "NUMBER_OF_SETS",
  };
  const std::string cgats = host::FormatCgats(Ramp(380, 730), "TVK62", "123456", "D");
  std::set<std::string> declared, used;
  // Only header lines are checked; the scan stops at BEGIN_DATA_FORMAT.
  for (const std::string& line : Lines(cgats)) {
    if (line == "CGATS.17") continue;
    if (line == "BEGIN_DATA_FORMAT") break;
    // The keyword is the text before the first blank, or the whole line if it has none.
    const std::string keyword = line.substr(0, line.find(' '));
    if (keyword == "KEYWORD") {
      const std::string name = line.substr(line.find(' ') + 1);
      // A KEYWORD line must name a non-empty keyword in double quotes.
      ASSERT_TRUE(name.size() > 2 && name.front() == '"' && name.back() == '"') << line;
      declared.insert(name.substr(1, name.size() - 2));
    } else if (!standard.contains(keyword)) {
      EXPECT_TRUE(declared.contains(keyword)) << keyword << " used before its KEYWORD line";
      used.insert(keyword);
    }
  }
  EXPECT_TRUE(used.contains("SERIAL_NUMBER"));
  // Equal sets also mean that no keyword is declared without being used.
  EXPECT_EQ(declared, used) << "a declaration without a use";
}

TEST(HostOutput, CgatsQuotesCannotBeBrokenByTheModelText) {
  // Double quotes inside the model text become single quotes, so the quoted value stays one token.
  const std::string cgats = host::FormatCgats(Ramp(380, 380), "A \"B\"", "1", "D");
  EXPECT_NE(cgats.find("INSTRUMENTATION \"A 'B'\"\n"), std::string::npos);
}

TEST(HostOutput, GuardedBufferSeesWritesPastEitherEndAndWritesInside) {
  host::GuardedBuffer<char> fine(50);
  // 49 'x' bytes plus a terminator fill exactly 50 elements, so neither guard is touched.
  std::memset(fine.data(), 'x', 49);
  fine.data()[49] = '\0';
  EXPECT_TRUE(fine.Intact());
  EXPECT_FALSE(fine.Untouched());
  EXPECT_EQ(fine.Text(), std::string(49, 'x'));

  host::GuardedBuffer<char> past(50);
  // 51 bytes overrun the buffer by one, into the trailing guard.
  std::memset(past.data(), 'x', 51);
  EXPECT_FALSE(past.Intact());

  host::GuardedBuffer<float> before(90);
  // Index -1 lands in the leading guard.
  before.data()[-1] = 1.0f;
  EXPECT_FALSE(before.Intact());

  host::GuardedBuffer<float> untouched(90);
  EXPECT_TRUE(untouched.Untouched());
  EXPECT_TRUE(untouched.Intact());

  host::GuardedBuffer<char> unterminated(7);
  std::memset(unterminated.data(), 'R', 7);
  // With no terminator, Text stops at the buffer's size.
  EXPECT_EQ(unterminated.Text(), "RRRRRRR") << "reads no further than the buffer";
}

}  // namespace
