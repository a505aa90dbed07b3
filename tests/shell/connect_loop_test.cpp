// The connect loop of Initialize, run by the test family against a fake
// instrument on the in-memory line, with the scripted operator answering.
#include "core/connect_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/settings_file.h"
#include "core/text.h"
#include "dialogs/configure_prompt.h"
#include "fake_instrument.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "shell_env.h"
#include "test_family.h"

namespace {

namespace act = plat::test::act;
using plat::test::Shown;

// The loop's texts are compared character for character, so these must match what the prompt and
// the boxes show exactly.
constexpr std::u16string_view kCannotOpen =
    u"Can not open commnuications port.  Check Communications port settings.";
constexpr std::u16string_view kWrong = u"The wrong instrument is connected for this driver.";
constexpr std::u16string_view kNotResponding =
    u"The instrument is not responding.  Make sure the instrument is connected and powered on or "
    u"check communications port settings.";

// The three drivers' variants of the loop.
const ConnectRules kHalvaneRules{.configurePrompt = ShowConfigurePrompt};
// LumoVane titles the sheet without the base name, and on a wrong instrument it keeps the port
// open and shows no box (message id 0, empty caption), as WrongInstrumentTest expects.
const ConnectRules kLumoVaneRules{
    .titleWithBaseName = false,
    .wrongInstrument = {.closePort = false, .messageId = 0, .caption = u""},
    .configurePrompt = ShowConfigurePrompt};
// Tvk prompts through dialog 9004 with the not-responding text and the configure button 1001, goes
// silently back to the sheet when nothing answers, and captions its wrong-instrument box
// "TVK62/124".
const ConnectRules kTvkRules{.openFailurePromptId = 28,
                             .noAnswer = NoAnswerRule::kBackToSheet,
                             .wrongInstrument = {.caption = u"TVK62/124"},
                             .promptDialogId = 9004,
                             .configurePrompt = ShowConfigurePrompt};

// COM2 is served by the same fake instrument, so a test that moves the operator to COM2 still
// finds something answering there.
class ConnectLoopTest : public ::testing::Test, protected FamilyOnComOne {
 protected:
  void SetUp() override { serial.AddPort(u"COM2", &instrument); }

  void SaveFileWithPort(std::u16string_view portName) {
    // Writes the record as if it had been saved earlier, so Initialize finds a configured record
    // and skips the first-use sheet. A failing ASSERT here only leaves this helper, not the
    // calling test.
    ASSERT_TRUE(SaveToFile(TestDefaults(portName), u"TESTDRV"));
  }
  // The operator's choice on the communications page.
  plat::test::Action ChoosePort(std::u16string_view name) {
    // The name is copied into an owned string because the action runs later, when the view passed
    // in may be gone. CopyToField limits it to the 10-unit port field.
    return act::Call([this, name = std::u16string(name)](form::Form&) {
      text::CopyToField(name, family.settings.port.portName, 10);
      family.settings.port.baudRate = 9600;
    });
  }
  std::vector<const plat::test::Record*> Of(Shown kind) const {
    // Collects the records of one kind in the order they were shown, so [0] is the first box,
    // prompt or sheet of that kind.
    std::vector<const plat::test::Record*> out;
    for (const auto& record : ui.Log()) {
      if (record.kind == kind) out.push_back(&record);
    }
    return out;
  }
};

TEST_F(ConnectLoopTest, FirstUseShowsTheSheetBeforeAnyPortIsTouched) {
  // Starts at 99, not 0, so the check below fails if the first sheet action never ran.
  std::size_t opensBeforeSheet = 99;
  ui.Sheet({act::Call([&](form::Form&) { opensBeforeSheet = serial.Attempts().size(); }),
            ChoosePort(u"COM1"), act::Ok()});

  ASSERT_TRUE(family.Initialize()) << ui.Report();
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  EXPECT_EQ(opensBeforeSheet, 0u);
  const auto sheets = Of(Shown::Sheet);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]->caption, u"TESTDRV Configuration");
  EXPECT_EQ(sheets[0]->startPage, 0);
  // Built while no port was open, the sheet has one page; with an open port it has two (see
  // TheSheetIsBuiltOncePerCallAndKeepsItsPageSet).
  EXPECT_EQ(sheets[0]->tabs.size(), 1u) << "the port was closed when the sheet was built";

  // Saved after OK, then opened and identified.
  TestSettings saved{};
  ASSERT_TRUE(LoadFromFile(saved, u"TESTDRV"));
  EXPECT_EQ(std::u16string(saved.port.portName), u"COM1");
  EXPECT_TRUE(family.port.IsOpen());
  // One wake-up and one identification, in that order, and nothing else on the line.
  EXPECT_EQ(line->WrittenText(), "W\rI\r");
  EXPECT_EQ(family.reportedModel, u"TST");
  EXPECT_EQ(std::u16string(family.settings.serialNumber), u"4711");
}

TEST_F(ConnectLoopTest, FirstUseCancelledReturnsFalseAndLeavesNoFile) {
  ui.Sheet({act::Cancel()});
  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  // A cancelled first use writes no settings file and never tries a port.
  EXPECT_FALSE(dir.Has("TESTDRV.CAL"));
  EXPECT_TRUE(serial.Attempts().empty());
}

TEST_F(ConnectLoopTest, SettingsThatCannotBeSavedAfterOkFail) {
  // A directory standing where the settings file goes makes the save after OK fail, and the loop
  // gives up before opening any port.
  std::filesystem::create_directory(dir.Path() / "TESTDRV.CAL");
  ui.Sheet({ChoosePort(u"COM1"), act::Ok()});
  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(serial.Attempts().empty());
}

TEST_F(ConnectLoopTest, AnEmptyPortNameIsLoadedAgainOnEveryCall) {
  // An empty port name counts as not configured: the open is tried with "" and fails, and the
  // prompt is cancelled.
  SaveFileWithPort(u"");
  ui.Dialog({act::Cancel()});  // the prompt after the open failed
  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  ASSERT_EQ(serial.Attempts().size(), 1u);
  EXPECT_EQ(serial.Attempts()[0].name, u"");

  // The file is read again because the record is still not configured.
  SaveFileWithPort(u"COM2");
  EXPECT_TRUE(family.Initialize()) << ui.Report();
  ASSERT_EQ(serial.Attempts().size(), 2u);
  EXPECT_EQ(serial.Attempts()[1].name, u"COM2");
}

TEST_F(ConnectLoopTest, AConfiguredRecordIsNotLoadedAgain) {
  SaveFileWithPort(u"COM1");
  ASSERT_TRUE(family.Initialize());
  // The file now says COM2, but a configured record in memory wins, so the second attempt still
  // goes to COM1.
  SaveFileWithPort(u"COM2");
  ASSERT_TRUE(family.Initialize());
  ASSERT_EQ(serial.Attempts().size(), 2u);
  EXPECT_EQ(serial.Attempts()[1].name, u"COM1") << "the record in memory is the truth";
}

TEST_F(ConnectLoopTest, SecondInitializeClosesReopensAndIdentifiesWithoutTheSheet) {
  SaveFileWithPort(u"COM1");
  ASSERT_TRUE(family.Initialize());
  ASSERT_TRUE(family.Initialize());
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
  // The second call closes the port opened by the first and opens it again (2 opens, 1 close),
  // then wakes and identifies once more without showing anything.
  EXPECT_EQ(line->Opens(), 2);
  EXPECT_EQ(line->Closes(), 1);
  EXPECT_TRUE(line->IsOpen());
  EXPECT_EQ(line->WrittenText(), "W\rI\rW\rI\r");
}

TEST_F(ConnectLoopTest, InitializeClearsPollBusy) {
  SaveFileWithPort(u"COM1");
  family.pollBusy = true;
  ASSERT_TRUE(family.Initialize());
  EXPECT_FALSE(family.pollBusy);
}

// dialogId is the id of the first item the prompt opens, message the text of its control 1065, and
// configureButton the control clicked to reach the sheet.
struct OpenFailureCase {
  const char* name;
  ConnectRules rules;
  int dialogId;
  std::u16string_view message;
  int configureButton;
};

class OpenFailureTest : public ConnectLoopTest,
                        public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, PromptThenConfigureThenSheetCancelledReturnsFalse) {
  family.rules = GetParam().rules;
  SaveFileWithPort(u"COM1");
  serial.FailOpen(u"COM1", u"Access is denied.");
  // Enter takes the prompt's default, whose result of 1 leads to the sheet; cancelling the sheet
  // ends the call with false and the port closed.
  ui.Dialog({act::Enter()}).Sheet({act::Cancel()});

  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  const auto boxes = Of(Shown::Box);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->caption, u"Error Opening port");
  const auto prompts = Of(Shown::Dialog);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]->caption, u"TESTDRV");
  ASSERT_FALSE(prompts[0]->opened.empty());
  EXPECT_EQ(prompts[0]->opened[0].dialogId, GetParam().dialogId);
  EXPECT_EQ(prompts[0]->opened[0].Text(1065), GetParam().message);
  EXPECT_EQ(prompts[0]->result, 1);
  EXPECT_EQ(Of(Shown::Sheet).size(), 1u);
  EXPECT_FALSE(family.port.IsOpen());
}

TEST_P(OpenFailureTest, ConfigureAndANewPortConnects) {
  family.rules = GetParam().rules;
  SaveFileWithPort(u"COM1");
  serial.FailOpen(u"COM1", u"Access is denied.");
  // Clicking the configure button and choosing COM2 on the sheet saves COM2 and connects through
  // it.
  ui.Dialog({act::Click(GetParam().configureButton)}).Sheet({ChoosePort(u"COM2"), act::Ok()});

  EXPECT_TRUE(family.Initialize()) << ui.Report();
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  TestSettings saved{};
  ASSERT_TRUE(LoadFromFile(saved, u"TESTDRV"));
  EXPECT_EQ(std::u16string(saved.port.portName), u"COM2");
}

TEST_P(OpenFailureTest, CancelInThePromptReturnsFalseWithNothingMore) {
  family.rules = GetParam().rules;
  SaveFileWithPort(u"COM1");
  serial.FailOpen(u"COM1", u"Access is denied.");
  // Escape ends the call at once: the log holds only the "Error Opening port" box and the prompt.
  ui.Dialog({act::Escape()});
  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  EXPECT_EQ(ui.Log().size(), 2u) << ui.Report();
}

TEST_F(ConnectLoopTest, RulesWithoutAPromptGiveUpAtTheFirstFailure) {
  family.rules = kHalvaneRules;
  // With no configure prompt the loop fails after the single open attempt and shows no prompt.
  family.rules.configurePrompt = nullptr;
  SaveFileWithPort(u"COM1");
  serial.FailOpen(u"COM1", u"Access is denied.");
  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(Of(Shown::Dialog).empty()) << ui.Report();
  EXPECT_EQ(serial.Attempts().size(), 1u);
}

// The generator names each case after its driver, so failures read
// Drivers/OpenFailureTest.<test>/Halvane and so on.
INSTANTIATE_TEST_SUITE_P(
    Drivers, OpenFailureTest,
    ::testing::Values(OpenFailureCase{"Halvane", kHalvaneRules, 1011, kCannotOpen, 1066},
                      OpenFailureCase{"LumoVane", kLumoVaneRules, 1011, kCannotOpen, 1066},
                      OpenFailureCase{"Tvk", kTvkRules, 9004, kNotResponding, 1001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectLoopTest, NoAnswerClosesThePortAndPromptsWithNotResponding) {
  family.rules = kHalvaneRules;
  SaveFileWithPort(u"COM1");
  // A silent instrument lets the port open but leaves wake-up unanswered.
  instrument.responding = false;
  ui.Dialog({act::Cancel()});

  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  const auto prompts = Of(Shown::Dialog);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]->opened.at(0).Text(1065), kNotResponding);
  EXPECT_EQ(prompts[0]->caption, u"TESTDRV");
  EXPECT_FALSE(line->IsOpen());
}

// Under kBackToSheet an unanswered wake-up goes straight to the sheet with no box or prompt, and a
// cancelled sheet leaves the port open.
TEST_F(ConnectLoopTest, NoAnswerGoesBackToTheSheetSilentlyUnderTheTvkRule) {
  family.rules = kTvkRules;
  SaveFileWithPort(u"COM1");
  instrument.responding = false;
  ui.Sheet({act::Cancel()});

  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  EXPECT_TRUE(Of(Shown::Box).empty());
  EXPECT_TRUE(Of(Shown::Dialog).empty());
  EXPECT_TRUE(line->IsOpen()) << "the port stays open after a cancelled sheet";
}

TEST_F(ConnectLoopTest, TheSheetIsBuiltOncePerCallAndKeepsItsPageSet) {
  family.rules = kTvkRules;
  SaveFileWithPort(u"COM1");
  // Open count: the first call opens once; the second closes and opens again (2), finds no answer,
  // and after OK on the sheet opens a third time before the final sheet is cancelled.
  ASSERT_TRUE(family.Initialize());  // port open from now on
  instrument.responding = false;
  // Two passes back to the sheet: both show the page set of the open port.
  ui.Sheet({act::Ok()}).Sheet({act::Cancel()});

  EXPECT_FALSE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  const auto sheets = Of(Shown::Sheet);
  ASSERT_EQ(sheets.size(), 2u);
  for (const auto* sheet : sheets) {
    // Both sheets are built while the port is open, so each has two pages and starts on page 0.
    EXPECT_EQ(sheet->tabs.size(), 2u);
    EXPECT_EQ(sheet->startPage, 0);
  }
  EXPECT_EQ(line->Opens(), 3);
}

TEST_F(ConnectLoopTest, TheLumoVaneTitleIsConfigurationAlone) {
  family.rules = kLumoVaneRules;
  // No settings file is saved, so first use goes straight to the sheet and its caption can be
  // checked.
  ui.Sheet({act::Cancel()});
  EXPECT_FALSE(family.Initialize());
  ASSERT_EQ(Of(Shown::Sheet).size(), 1u);
  EXPECT_EQ(Of(Shown::Sheet)[0]->caption, u"Configuration");
}

struct WrongInstrumentCase {
  const char* name;
  ConnectRules rules;
  bool portOpenAfter;
  // An empty caption means the driver is expected to show no box at all.
  std::u16string_view boxCaption;  // empty: no box
};

class WrongInstrumentTest : public ConnectLoopTest,
                            public ::testing::WithParamInterface<WrongInstrumentCase> {};

TEST_P(WrongInstrumentTest, EndsAsTheDriverSays) {
  family.rules = GetParam().rules;
  SaveFileWithPort(u"COM1");
  // The fake reports "tst" where the test family accepted "TST" in the first test, and the loop
  // treats it as the wrong instrument without going back to the sheet.
  instrument.model = "tst";

  EXPECT_FALSE(family.Initialize());
  const auto boxes = Of(Shown::Box);
  if (GetParam().boxCaption.empty()) {
    EXPECT_TRUE(boxes.empty()) << ui.Report();
  } else {
    ASSERT_EQ(boxes.size(), 1u) << ui.Report();
    EXPECT_EQ(boxes[0]->text, kWrong);
    EXPECT_EQ(boxes[0]->caption, GetParam().boxCaption);
    EXPECT_EQ(boxes[0]->buttons, plat::Buttons::Ok);
  }
  EXPECT_EQ(line->IsOpen(), GetParam().portOpenAfter);
  EXPECT_TRUE(Of(Shown::Sheet).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, WrongInstrumentTest,
    ::testing::Values(WrongInstrumentCase{"Halvane", kHalvaneRules, false, u"TESTDRV"},
                      WrongInstrumentCase{"LumoVane", kLumoVaneRules, true, u""},
                      WrongInstrumentCase{"Tvk", kTvkRules, false, u"TVK62/124"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectLoopTest, ExceptionsFromAFamilyStepPassThrough) {
  // A bare struct with only the members the loop uses is enough for ConnectFamily, so its
  // identification step can be made to throw.
  struct Thrower {
    DriverContext& context;
    std::u16string baseName = u"TESTDRV";
    TestSettings settings = TestDefaults(u"COM1");
    CSerialPort port{context};
    bool pollBusy = true;
    bool SaveSettings() { return true; }
    std::unique_ptr<TestSheet> BuildSheet(const std::u16string& title, int startPage) {
      return std::make_unique<TestSheet>(context, title, startPage, false);
    }
    bool WakeInstrument() { return true; }
    Identification IdentifyInstrument() { throw InstrumentException{u"no reply", u"R\r"}; }
  } thrower{context};
  EXPECT_THROW(ConnectFamily(thrower, kLumoVaneRules), InstrumentException);
  // The exception leaves ConnectFamily, yet pollBusy has already been cleared.
  EXPECT_FALSE(thrower.pollBusy);
}

}  // namespace
