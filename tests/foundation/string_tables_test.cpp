// Tests of the three drivers' built-in English string tables.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <span>
#include <string>

#include "halvane/halvane_strings.h"
#include "lumovane/lumovane_strings.h"
#include "tvk/tvk_strings.h"

namespace {

using Text = std::optional<std::u16string_view>;
// Marks an id that a driver's table must not contain.
constexpr Text kNone = std::nullopt;

// One row per id: the Halvane450 text, then LumoVane3300's and TVK62_124's
// where they differ (kSame: as Halvane450).
struct Row {
  int id;
  Text halvane;
  Text lumovane;
  Text tvk;
};
// A sentinel beginning with U+0001, which no text in kRows uses, compared by value in Expected.
constexpr std::u16string_view kSameText = u"\x01same";
constexpr Text kSame = kSameText;

// For example, id 8 expects "Unblock Lens..." for Halvane450 and LumoVane3300 but "Calibration"
// for TVK62_124. Ids 30..37 exist only for LumoVane3300.
constexpr Row kRows[] = {
    {1, u"Communications Error", kSame, kSame},
    {2, u"Instrument command was not acknowledged", kSame, kNone},
    {3, u"Data from instrument was incomplete", kSame, kSame},
    {4, u"Calibration", kSame, kNone},
    {5, u"Place Black Trap On Port", kSame, kNone},
    {6, u"Block Lens", kSame, kNone},
    {7, u"Configuration", kSame, kSame},
    {8, u"Unblock Lens And Place White Tile On Port", kSame, u"Calibration"},
    {9, u"Place White Tile on Port", kSame, u"Place Instrument on White Reference"},
    {10, u"Calibration Succeeded", kSame, kSame},
    {11, u"Calibration Failed", kSame, kSame},
    {12, u"Instrument Error", kSame, kSame},
    {13, u"Calibration Error", kSame, u"Invalid white tile"},
    {14, u"Invalid black trap", kSame, u"Calibration Error"},
    {15,
     u"The Current instrument condition needs to be calibrated before you can measure.\n"
     u"Would you like to calibrate?",
     kSame, kNone},
    {16, u"Position Sample To be measured on port", kSame, kNone},
    {17, u"Invalid white tile", kSame, kNone},
    {18, u"Instrument Is Not Connected", kSame, kSame},
    {19, u"Not Calibrated", kSame, u"No Filter Is Defined"},
    {20, u"Ultra Small", u"Very Small", u"No Filter"},
    {21, u"Small", u"Small", u"Polorized"},
    {22, u"Large", u"Medium", u"D65"},
    {23, u"Extra Large", u"Large", u"UV Excluded"},
    {24, u"White Tile Files", u"Target UV value must be greater than 0 and no more than 300",
     kNone},
    {25, u"White Tile File Error", u"Move Specular Position", kNone},
    {26, u"Can not open commnuications port.  Check Communications port settings.", kSame, kSame},
    {27, u"The wrong instrument is connected for this driver.", kSame, kSame},
    {28,
     u"The instrument is not responding.  Make sure the instrument is connected and powered on "
     u"or check communications port settings.",
     kSame, kSame},
    {29,
     u"Aperture is not set correctly.  Check that the switch or lever is firmly pressed to the "
     u"desired setting. ",
     kSame, kNone},
    {30, kNone, u"Calibrated", kNone},
    {31, kNone, u"Please manually position port for Specular Component Excluded", kNone},
    {32, kNone, u"D65", kNone},
    {33, kNone, u"User Adjusted 1", kNone},
    {34, kNone, u"User Adjusted 2", kNone},
    {35, kNone, u"Targeted UV value is out of instrument's range", kNone},
    {36, kNone, u"Position fluorescent sample on port ", kNone},
    {37, kNone, u"Please manually position port for Specular Component Included", kNone},
};

// Reads the driver's column through a member pointer and resolves kSame to the Halvane450 text.
// For id 1 with &Row::tvk, the result is "Communications Error".
Text Expected(const Row& row, Text Row::*column) {
  const Text text = row.*column;
  return text == kSame ? row.halvane : text;
}

// A linear search where the first matching entry wins. An absent id gives kNone, so it compares
// equal to an expected kNone.
Text Lookup(std::span<const BuiltInString> table, int id) {
  for (const BuiltInString& entry : table) {
    if (entry.id == id) return entry.text;
  }
  return kNone;
}

struct Driver {
  const char* name;
  std::span<const BuiltInString> table;
  Text Row::*column;
};

// Makes gtest print the driver's name in failure messages instead of the struct's raw bytes.
void PrintTo(const Driver& driver, std::ostream* os) {
  *os << driver.name;
}

class StringTableTest : public testing::TestWithParam<Driver> {};

TEST_P(StringTableTest, EveryIdHasExactlyTheEnglishText) {
  const Driver& driver = GetParam();
  for (const Row& row : kRows) {
    // Checks only the ids listed in kRows; an entry with any other id is caught by the range check
    // in the next test.
    EXPECT_EQ(Lookup(driver.table, row.id), Expected(row, driver.column)) << "id " << row.id;
  }
}

TEST_P(StringTableTest, IdsAreUniqueAndWithinOneTo37) {
  std::set<int> seen;
  for (const BuiltInString& entry : GetParam().table) {
    // insert reports false when the id is already in the set, which flags a duplicate.
    EXPECT_TRUE(seen.insert(entry.id).second) << "duplicate id " << entry.id;
    EXPECT_GE(entry.id, 1);
    EXPECT_LE(entry.id, 37);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, StringTableTest,
    testing::Values(Driver{"Halvane450", HalvaneBuiltInStrings(), &Row::halvane},
                    Driver{"LumoVane3300", LumoVaneBuiltInStrings(), &Row::lumovane},
                    Driver{"TVK62_124", TvkBuiltInStrings(), &Row::tvk}),
    [](const testing::TestParamInfo<Driver>& info) { return std::string(info.param.name); });

TEST(LanguageBase, NamesOfTheLanguageFiles) {
  EXPECT_EQ(kHalvaneLanguageBase, u"HALVANE");
  EXPECT_EQ(kLumoVaneLanguageBase, u"LUMOVANE3300");
  EXPECT_EQ(kTvkLanguageBase, u"TVK62_124");
}

}  // namespace
