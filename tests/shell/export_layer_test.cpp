// The export layer's helpers: language start-up, the Configure sheet, text
// copies into host buffers within their limits, the per-driver constants, the
// spectrum hand-over, and the barrier that keeps every exception inside.
#include "core/export_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/application.h"
#include "core/localisation.h"
#include "core/settings_file.h"
#include "fake_instrument.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "shell_env.h"
#include "test_family.h"

namespace {

namespace act = plat::test::act;
using plat::test::Shown;

// configureStartPage sets the page Configure opens on, modelLimit cuts GetModel, and the
// wavelengths are returned unless the family computes them itself.
constexpr ExportTable kTable{.baseLiteral = kTestBaseLiteral,
                             .configureStartPage = 1,
                             .modelLimit = 20,
                             .loWavelength = 380,
                             .hiWavelength = 730};

class ExportLayerTest : public ::testing::Test, protected FamilyOnComOne {
 protected:
  void Connect() {
    ASSERT_TRUE(SaveToFile(TestDefaults(u"COM1"), u"TESTDRV"));
    // Requires exactly 1, not merely non-zero, from a connected Initialize.
    ASSERT_EQ(exports::Initialize(family, kTable), 1) << ui.Report();
  }
};

// With no language chosen beforehand, Initialize loads US English (1033, code "009") before the
// loop; the sheet is cancelled so the call returns 0.
TEST_F(ExportLayerTest, InitializeLoadsUsEnglishFirstWhenNoLanguageWasChosen) {
  ui.Sheet({act::Cancel()});
  EXPECT_EQ(exports::Initialize(family, kTable), 0);
  EXPECT_EQ(texts.languageId, 1033);
  EXPECT_EQ(texts.languageCode, u"009");
}

TEST_F(ExportLayerTest, InitializeKeepsALanguageChosenBeforeAndTheLoopShowsItsTexts) {
  // A language file holding string 7, named with code 007; after SetLanguage(1031), Initialize
  // keeps that language and the sheet caption uses its string 7.
  dir.Write("TESTDRV.007", "[STRINGTABLE]\n7=Konfiguration\n");
  EXPECT_EQ(exports::SetLanguage(family, kTable, 1031), 1);
  ui.Sheet({act::Cancel()});
  EXPECT_EQ(exports::Initialize(family, kTable), 0);
  EXPECT_EQ(texts.languageId, 1031);
  ASSERT_EQ(ui.Log().size(), 1u);
  EXPECT_EQ(ui.Log()[0].caption, u"TESTDRV Konfiguration");
}

TEST_F(ExportLayerTest, SetLanguageWithoutAFileFallsBackToEnglishAndReturnsOne) {
  // With no file for 1036, SetLanguage still returns 1, and string 7 comes from the built-in
  // English texts.
  EXPECT_EQ(exports::SetLanguage(family, kTable, 1036), 1);
  EXPECT_EQ(texts.LoadLocalString(7), u"Configuration");
}

TEST_F(ExportLayerTest, InitializeReturnsExactlyOneWhenConnected) {
  Connect();
  EXPECT_TRUE(family.port.IsOpen());
}

TEST_F(ExportLayerTest, ConfigureTitlesTheSheetInTheCurrentLanguageAndSavesAfterOk) {
  // Configure works on the connected family: the sheet opens on the table's page 1, shows two
  // pages because the port is open, and OK saves measurements 7 without reopening the port.
  Connect();
  dir.Write("TESTDRV.007", "[STRINGTABLE]\n7=Konfiguration\n");
  exports::SetLanguage(family, kTable, 1031);
  family.settings.measurements = 7;
  const int opensBefore = line->Opens();
  ui.Sheet({act::Ok()});

  exports::Configure(family, kTable);
  ASSERT_EQ(ui.Log().size(), 1u);
  EXPECT_EQ(ui.Log()[0].caption, u"TESTDRV Konfiguration");
  EXPECT_EQ(ui.Log()[0].startPage, 1);
  EXPECT_EQ(ui.Log()[0].tabs.size(), 2u);
  TestSettings saved{};
  ASSERT_TRUE(LoadFromFile(saved, u"TESTDRV"));
  EXPECT_EQ(saved.measurements, 7);
  EXPECT_EQ(line->Opens(), opensBefore) << "Configure leaves the port alone";
  EXPECT_TRUE(line->IsOpen());
}

TEST_F(ExportLayerTest, ConfigureCancelledSavesNothingAndLeavesThePort) {
  Connect();
  family.settings.measurements = 7;
  // After Cancel the file still holds the 0 written by TestDefaults, and the port is neither
  // closed nor reopened.
  ui.Sheet({act::Cancel()});
  exports::Configure(family, kTable);
  TestSettings saved{};
  ASSERT_TRUE(LoadFromFile(saved, u"TESTDRV"));
  EXPECT_EQ(saved.measurements, 0);
  EXPECT_TRUE(line->IsOpen());
  EXPECT_EQ(line->Closes(), 0);
}

TEST_F(ExportLayerTest, ConfigureTellsTheOperatorWhenTheSaveFails) {
  Connect();
  const bool existed = std::filesystem::exists("TESTDRV.CAL");
  const std::string before = existed ? test_support::ReadBytes("TESTDRV.CAL") : "";
  // The save goes through a new file beside the old one, so a directory with that name stops it
  // and the old file must stay as it was, byte for byte.
  std::filesystem::create_directory("TESTDRV.CAL.new");  // no new file can be made
  family.settings.measurements = 7;
  ui.Sheet({act::Ok()});
  exports::Configure(family, kTable);
  const auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->caption, u"TESTDRV");
  EXPECT_EQ(boxes[0]->text, u"The settings could not be saved in \"TESTDRV.CAL\": "
                            u"no new file can be created in its folder.");
  ASSERT_EQ(std::filesystem::exists("TESTDRV.CAL"), existed);
  if (existed) {
    EXPECT_EQ(test_support::ReadBytes("TESTDRV.CAL"), before);
  }
}

// A host timer firing while the sheet is up calls the exports again.
TEST_F(ExportLayerTest, NestedCallsWhileAWindowIsUpFailAtOnceWithoutTraffic) {
  // Inside the sheet the calls that would talk to the instrument return failure with no writes and
  // no opens, and Configure shows no second sheet. IsDataAvailable still answers from memory (1
  // once dataAvailable is set), and GetModel still copies.
  Connect();
  struct Nested {
    int initialize = -1, measure = -1, poll = -1, pollWithData = -1, model = -1;
    bool calibrate = true;
  } nested;
  std::size_t writesBefore = 0;
  std::size_t writesInside = 0;
  int opensBefore = 0;
  ui.Sheet({act::Call([&](form::Form&) {
              writesBefore = line->Writes().size();
              opensBefore = line->Opens();
              nested.initialize = exports::Initialize(family, kTable);
              exports::Configure(family, kTable);  // no second sheet
              nested.calibrate = exports::Calibrate(family);
              nested.measure = exports::Measure(family);
              nested.poll = exports::IsDataAvailable(family);
              family.dataAvailable = true;
              nested.pollWithData = exports::IsDataAvailable(family);
              family.dataAvailable = false;
              char model[64] = {};
              nested.model = exports::GetModel(family, kTable, model);
              writesInside = line->Writes().size();
            }),
            act::Cancel()});
  exports::Configure(family, kTable);
  EXPECT_EQ(nested.initialize, 0);
  EXPECT_FALSE(nested.calibrate);
  EXPECT_EQ(nested.measure, 0);
  EXPECT_EQ(nested.poll, 0);
  EXPECT_EQ(nested.pollWithData, 1);
  EXPECT_GT(nested.model, 0) << "the exports that read memory keep working";
  EXPECT_EQ(writesInside, writesBefore) << "no traffic from a nested call";
  EXPECT_EQ(line->Opens(), opensBefore);
  EXPECT_EQ(ui.Log().size(), 1u) << ui.Report();
  // Once the sheet is gone the exports work again.
  instrument.measureBase = 20;
  // Once the sheet is closed the same family measures again, so the nesting guard does not stay
  // set.
  EXPECT_EQ(exports::Measure(family), 1) << ui.Report();
}

TEST_F(ExportLayerTest, ConfigureWithTheClosedPortOffersTheFirstPage) {
  // Without Connect the port is closed, so Configure offers only the first page.
  ui.Sheet({act::Cancel()});
  exports::Configure(family, kTable);
  ASSERT_EQ(ui.Log().size(), 1u);
  EXPECT_EQ(ui.Log()[0].tabs.size(), 1u);
}

TEST_F(ExportLayerTest, MeasureThenGetReflectancesTwice) {
  Connect();
  // With base 20, slot k holds 20 + k: slot 6 (400 nm) is 26 and slot 36 (700 nm) is 56, so slots
  // step by 10 nm from 340 nm.
  instrument.measureBase = 20;
  ASSERT_EQ(exports::Measure(family), 1);

  float buffer[90];
  std::fill(std::begin(buffer), std::end(buffer), -5.0f);
  ASSERT_TRUE(exports::GetReflectances(family, buffer));
  EXPECT_EQ(buffer[6], 26.0f);   // 400 nm
  EXPECT_EQ(buffer[36], 56.0f);  // 700 nm
  // Every slot is overwritten, including those outside the measured range and the second row of 45
  // starting at slot 45, which get the family's zeros.
  EXPECT_EQ(buffer[5], 0.0f);    // outside the range: never written
  EXPECT_EQ(buffer[45 + 6], 0.0f);

  float again[90];
  std::fill(std::begin(again), std::end(again), -5.0f);
  // The spectrum is handed over once; a second call returns false and leaves the buffer untouched.
  EXPECT_FALSE(exports::GetReflectances(family, again));
  EXPECT_TRUE(std::all_of(std::begin(again), std::end(again), [](float v) { return v == -5.0f; }));
}

TEST_F(ExportLayerTest, IsDataAvailableWithASpectrumWaitingSendsNothing) {
  Connect();
  ASSERT_EQ(exports::Measure(family), 1);
  // Clears the line log after the measurement so only the poll's own traffic is checked.
  line->ClearLog();
  EXPECT_EQ(exports::IsDataAvailable(family), 1);
  EXPECT_TRUE(line->Written().empty());
}

TEST_F(ExportLayerTest, PollCollectsAMeasurementStartedAtTheInstrument) {
  Connect();
  // The poll sends "P"; after the operator starts a measurement at the instrument the next poll
  // gets "S" and a spectrum to collect.
  EXPECT_EQ(exports::IsDataAvailable(family), 0);
  instrument.operatorStarted = true;
  EXPECT_EQ(exports::IsDataAvailable(family), 1);
  float buffer[90]{};
  EXPECT_TRUE(exports::GetReflectances(family, buffer));
}

// A box whose modal loop lets the host call in again.
class ReentrantUi : public plat::test::ScriptedUi {
 public:
  // Runs before the scripted answer, as if the box's modal loop had dispatched a call from the
  // host.
  std::function<void()> duringBox;
  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 plat::Buttons buttons) override {
    if (duringBox) duringBox();
    return ScriptedUi::MessageBox(owner, text, caption, buttons);
  }
};

TEST_F(ExportLayerTest, PollCalledFromInsideThePollsOwnBoxReturnsAtOnceWithoutTraffic) {
  ReentrantUi reentrant;
  // The polling family gets its own context with the reentrant UI, and every OK box is answered.
  reentrant.AnswerOkBoxes(true);
  DriverContext local{serial, reentrant, clock, texts};
  CTestFamily polling(local, TestDefaults(u"COM1"));
  ASSERT_EQ(exports::Initialize(polling, kTable), 1);
  // The instrument stays silent from here, so the poll fails and shows one box, and the nested
  // poll runs while that box is up.
  instrument.responding = false;

  int nested = -1;
  std::size_t writesBefore = 0, writesAfter = 0;
  reentrant.duringBox = [&] {
    writesBefore = line->Writes().size();
    nested = exports::IsDataAvailable(polling);
    writesAfter = line->Writes().size();
  };
  EXPECT_EQ(exports::IsDataAvailable(polling), 0);
  ASSERT_EQ(reentrant.Boxes().size(), 1u) << reentrant.Report();
  EXPECT_EQ(reentrant.Boxes()[0]->caption, u"P");
  // While the outer poll is busy the nested one returns 0 at once and writes nothing; afterwards
  // pollBusy is clear again.
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(writesAfter, writesBefore);
  EXPECT_FALSE(polling.pollBusy);
}

// The bytes the host buffer holds after a copy: the text, a zero only when it
// fitted, and everything after untouched.
void ExpectCopied(const char* buffer, std::size_t size, int written, const std::string& expected,
                  bool terminated) {
  // The return value must equal the text's byte count; the terminator is not counted.
  EXPECT_EQ(written, static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(buffer, expected.size()), expected);
  const std::size_t end = expected.size() + (terminated ? 1 : 0);
  if (terminated) {
    EXPECT_EQ(buffer[expected.size()], '\0');
  }
  // The buffer was filled with '#' beforehand, so any byte past the text and its terminator that
  // is not '#' was written by the copy.
  EXPECT_TRUE(std::all_of(buffer + end, buffer + size, [](char b) { return b == '#'; }))
      << "wrote past the text of " << expected.size() << " bytes";
}

struct CopyCase {
  std::string value;
  std::string expected;
  bool terminated;
};

TEST_F(ExportLayerTest, ModelIsCutToTheDriversLimit) {
  // With a limit of 20, 19 bytes fit with a terminator, exactly 20 fill the limit with no
  // terminator, 25 are cut to 20, and an empty model gives a lone zero.
  const CopyCase cases[] = {
      {"TST", "TST", true},
      {std::string(19, 'M'), std::string(19, 'M'), true},
      {std::string(20, 'M'), std::string(20, 'M'), false},
      {std::string(25, 'M'), std::string(20, 'M'), false},
      {"", "", true},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.value);
    family.reportedModel = text::Widen(c.value);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    ExpectCopied(buffer, sizeof buffer, exports::GetModel(family, kTable, buffer), c.expected,
                 c.terminated);
  }
}

TEST_F(ExportLayerTest, SerialNumberIsCutToFiftyBytes) {
  // With a limit of 50, 49 bytes still fit with their terminator.
  const CopyCase cases[] = {
      {"4711", "4711", true},
      {std::string(49, '9'), std::string(49, '9'), true},
      {"", "", true},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.value);
    text::CopyToField(text::Widen(c.value), family.settings.serialNumber, 50);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    ExpectCopied(buffer, sizeof buffer, exports::GetSerialNo(family, buffer), c.expected,
                 c.terminated);
  }
}

TEST_F(ExportLayerTest, ASerialNumberFillingTheWholeFieldIsReadWithinIt) {
  // A record from a file may hold 50 units without a terminator.
  std::fill(std::begin(family.settings.serialNumber), std::end(family.settings.serialNumber), u'7');
  family.settings.measurements = 0x41414141;  // what follows the field in memory
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  // The copy stops at the field's 50 units, so the host gets 50 bytes with no terminator and
  // nothing from the next member.
  ExpectCopied(buffer, sizeof buffer, exports::GetSerialNo(family, buffer), std::string(50, '7'),
               false);
}

TEST_F(ExportLayerTest, TextsWithoutASingleByteFormBecomeQuestionMarks) {
  family.reportedModel = u"T\u00e9st\u4e2d";
  char buffer[50];
  // U+00E9 has a single-byte form (0xE9) and is kept; the CJK character has none and becomes '?',
  // giving 5 bytes.
  EXPECT_EQ(exports::GetModel(family, kTable, buffer), 5);
  EXPECT_STREQ(buffer, "T\xe9st?");
}

TEST_F(ExportLayerTest, NullBuffersAreRefused) {
  EXPECT_EQ(exports::GetModel(family, kTable, nullptr), 0);
  EXPECT_EQ(exports::GetSerialNo(family, nullptr), 0);
  EXPECT_EQ(exports::GetConfigString(family, nullptr), 0);
  // A waiting spectrum stays waiting when the buffer is null, and no null buffer brings up a box.
  family.dataAvailable = true;
  EXPECT_FALSE(exports::GetReflectances(family, nullptr));
  EXPECT_TRUE(family.dataAvailable);
  EXPECT_TRUE(ui.Log().empty());
}

TEST_F(ExportLayerTest, ConstantsComeFromTheTableUnlessTheFamilyComputesThem) {
  EXPECT_EQ(exports::GetLoWavelength(family, kTable), 380);
  EXPECT_EQ(exports::GetHiWavelength(family, kTable), 730);
  EXPECT_EQ(exports::IsReflectance(family, kTable), 1);
  ExportTable transmittance = kTable;
  transmittance.reflectance = false;
  EXPECT_EQ(exports::IsReflectance(family, transmittance), 0);

  // A family with its own GetLoWavelength, GetHiWavelength and IsReflectance is asked instead of
  // the table, so 400, 700 and 0 beat 380, 730 and the table's reflectance.
  struct Computing {
    DriverContext& context;
    int GetLoWavelength() const { return 400; }
    int GetHiWavelength() const { return 700; }
    bool IsReflectance() const { return false; }
  } computing{context};
  EXPECT_EQ(exports::GetLoWavelength(computing, kTable), 400);
  EXPECT_EQ(exports::GetHiWavelength(computing, kTable), 700);
  EXPECT_EQ(exports::IsReflectance(computing, kTable), 0);
}

TEST_F(ExportLayerTest, ConfigStringIsTheFamilysWithItsResult) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(exports::GetConfigString(family, buffer), 3);
  EXPECT_STREQ(buffer, "RIL");
  // Only "RIL" and its terminator are written; byte 4 keeps its '#'.
  EXPECT_EQ(buffer[4], '#');
}

// A family whose operations throw what a family must never let out.
struct ThrowingFamily {
  DriverContext& context;
  std::function<void()> thrower;
  // Initialize, Measure and Calibrate each run the given thrower before returning true, so the
  // barrier sees the exception the test picks.
  bool Initialize() {
    thrower();
    return true;
  }
  bool Measure() {
    thrower();
    return true;
  }
  bool Calibrate() {
    thrower();
    return true;
  }
};

TEST_F(ExportLayerTest, AnEscapedInstrumentErrorIsShownAndEndsAsFailure) {
  ThrowingFamily throwing{
      context, [] {
        throw InstrumentException{u"Data from instrument was incomplete", u"R\r"};
      }};
  // An InstrumentException is shown with its first text in an OK box captioned "Instrument Error",
  // and the export returns 0.
  EXPECT_EQ(exports::Initialize(throwing, kTable), 0);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0]->text, u"Data from instrument was incomplete");
  EXPECT_EQ(ui.Boxes()[0]->caption, u"Instrument Error");
  EXPECT_EQ(ui.Boxes()[0]->buttons, plat::Buttons::Ok);
}

TEST_F(ExportLayerTest, AnyOtherExceptionIsShownBrieflyAndEndsAsFailure) {
  ThrowingFamily throwing{context, [] { throw std::runtime_error("disk on fire"); }};
  // A std::exception's text appears within the box, and a thrown int, which carries no text, shows
  // UnexpectedErrorText(nullptr). There are three boxes: two from the Measure calls and one from
  // Calibrate.
  EXPECT_EQ(exports::Measure(throwing), 0);
  EXPECT_FALSE(exports::Calibrate(throwing));
  ThrowingFamily unknown{context, [] { throw 42; }};
  EXPECT_EQ(exports::Measure(unknown), 0);

  const auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0]->caption, u"Instrument Error");
  EXPECT_NE(boxes[0]->text.find(u"disk on fire"), std::u16string::npos);
  EXPECT_EQ(boxes[2]->text, exports::UnexpectedErrorText(nullptr));
}

// The box itself failing must not let anything out either.
class BrokenUi : public plat::test::ScriptedUi {
 public:
  // Throws from the error box itself, so the barrier must also catch what its own reporting
  // throws.
  int MessageBox(form::Form*, std::u16string_view, std::u16string_view, plat::Buttons) override {
    throw std::runtime_error("no display");
  }
};

TEST_F(ExportLayerTest, AFailingErrorBoxStillEndsAsFailure) {
  BrokenUi broken;
  DriverContext local{serial, broken, clock, texts};
  ThrowingFamily throwing{local, [] { throw InstrumentException{u"x", u""}; }};
  // Even when the box fails, the export ends with 0 and lets nothing out.
  EXPECT_EQ(exports::Measure(throwing), 0);
}

TEST(ApplicationObject, LoadsUsEnglishAtStartUpOnlyInTheDriversThatAskForIt) {
  test_support::ScratchDir dir;
  Localisation withStartup(TestBuiltInStrings());
  // Given a base literal, constructing the application object loads US English at once; with
  // nullopt the language stays 0 until Instrument_Initialize.
  ApplicationObject loads(withStartup, kTestBaseLiteral);
  EXPECT_EQ(withStartup.languageId, 1033);
  EXPECT_EQ(withStartup.languageCode, u"009");

  Localisation without(TestBuiltInStrings());
  ApplicationObject waits(without, std::nullopt);
  EXPECT_EQ(without.languageId, 0) << "the first Instrument_Initialize chooses it";
}

}  // namespace
