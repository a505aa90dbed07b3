// Tests of the LumoVane settings page in the configuration sheet, with the scripted operator.
#include "lumovane/settings_page.h"

#include "lumovane_test_rig.h"

namespace {

namespace act = plat::test::act;
using Page = lumovane::GeneralDlg;

// Fixture for the Settings page (sheet page 1); its lookup helpers read what the scripted UI
// recorded, so they are only meaningful after ShowSheet or a DoModal has run.
class SettingsPage : public LumoVaneRig {
 protected:
  // Shows the sheet as Instrument_Configure does (start page 1) with `actions`.
  int ShowSheet(std::vector<plat::test::Action> actions) {
    // The actions are queued before DoModal so the scripted UI plays them against the sheet while
    // it is modal; the return value is the button that closed it.
    ui.Sheet(std::move(actions));
    return family().BuildSheet(u"Lumo-Vane 3300 Configuration", 1)->DoModal();
  }
  // Scans from the oldest window. The looping tests replace `ui` after each case, so the first
  // sheet found is always the current one.
  const plat::test::Record& SheetRecord() {
    for (const auto* w : ui.Windows()) {
      if (w->kind == plat::test::Shown::Sheet) return *w;
    }
    // With no sheet recorded the test is marked failed, and the first window stands in; at(0)
    // throws if nothing was shown at all.
    ADD_FAILURE() << "no sheet: " << ui.Report();
    return *ui.Windows().at(0);
  }
  // Opened is page 1 as it first appeared; Closed is the same page when the sheet closed, so only
  // Closed reflects clicks and refreshes.
  const plat::test::WindowView& Opened() { return *SheetRecord().Page(1); }
  const plat::test::WindowView& Closed() { return *SheetRecord().PageAtClose(1); }
};

TEST_F(SettingsPage, BaseModelHidesBothDisablesUvAndShowsTheStatus) {
  lumovanesim::Options options;
  options.lensDigit = '1';
  options.apertureDigit = '1';
  Instrument(options);
  OpenPort();
  // A non-zero UV choice on a model whose UV controls are disabled shows that OK leaves it alone.
  family().settings.uvSelection = 2;
  EXPECT_EQ(ShowSheet({act::Ok()}), form::kIdOk);
  const auto& v = Opened();
  EXPECT_EQ(SheetRecord().tabs,
            (std::vector<std::u16string>{u"Communications Setup", u"Settings"}));
  EXPECT_FALSE(v.Visible(Page::kBoth));
  for (const int id :
       {Page::kUvGroup, Page::kUvExcluded, Page::kUvD65, Page::kUvUser1, Page::kUvUser2}) {
    EXPECT_FALSE(v.Enabled(id)) << id;
  }
  EXPECT_EQ(v.Text(Page::kMinutes), u"15");
  EXPECT_EQ(v.Text(Page::kMeasurements), u"5");
  EXPECT_EQ(v.Text(Page::kLensField), u"Medium");
  EXPECT_EQ(v.Text(Page::kApertureField), u"Very Small");
  EXPECT_EQ(v.Text(Page::kCalibrationState), u"Not Calibrated");
  EXPECT_TRUE(v.Checked(Page::kReflectance));
  EXPECT_TRUE(v.Checked(Page::kIncluded));
  // Counted from OpenPort's mark, so this is only the page's opening refresh: status, then
  // calibration state.
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "D"}));
  // OK keeps the UV choice the page started with.
  EXPECT_EQ(family().settings.uvSelection, 2);
  EXPECT_EQ(family().settings.specularSelection, 'I');
}

TEST_F(SettingsPage, AVariantOffersBothAndChecksTheStoredUvSetting) {
  UseAVariant();
  // Received before OpenPort, so the status OpenPort reads already reports the filter at a stored
  // setting.
  sim.Receive("UM01000\r");  // UV at a stored setting: status position 4 is "2"
  OpenPort();
  family().settings.uvSelection = 2;
  family().settings.specularSelection = 'B';
  EXPECT_EQ(ShowSheet({act::Ok()}), form::kIdOk);
  // The A variant's sheet adds its UV setup page.
  EXPECT_EQ(SheetRecord().tabs,
            (std::vector<std::u16string>{u"Communications Setup", u"Settings", u"UV Setup"}));
  const auto& v = Opened();
  EXPECT_TRUE(v.Visible(Page::kBoth));
  EXPECT_TRUE(v.Checked(Page::kBoth));
  EXPECT_TRUE(v.Enabled(Page::kUvGroup));
  // Per the click cases below, the record numbers D65 as 1, User 1 as 2 and User 2 as 3; "UM01000"
  // with uvSelection 2 therefore checks User 1.
  EXPECT_TRUE(v.Checked(Page::kUvUser1));
  EXPECT_EQ(family().settings.specularSelection, 'B');
}

TEST_F(SettingsPage, RadioButtonsActOnTheInstrumentAtOnce) {
  struct Case {
    int radio;
    std::vector<std::string> sent;  // after the page's opening refresh
    char selection;
    int uvChoice;
    std::uint32_t waitMs;  // of the first command sent
  };
  // Both sends nothing of its own, so the third logged timeout is the refresh's "S" at 2000 ms;
  // port moves wait 5000 ms and UV commands 10000 ms.
  const std::vector<Case> cases = {
      {Page::kExcluded, {"E1", "S", "D"}, 'E', 0, 5000},
      {Page::kBoth, {"S", "D"}, 'B', 0, 2000},
      {Page::kTransmittance, {"T1", "S", "D"}, 'I', 0, 5000},
      {Page::kReflectance, {"T0", "S", "D"}, 'I', 0, 5000},
      {Page::kUvD65, {"UM00000", "S", "D"}, 'I', 1, 10000},
      {Page::kUvUser2, {"UM02000", "S", "D"}, 'I', 3, 10000},
      {Page::kUvExcluded, {"G", "S", "D"}, 'I', 0, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    // Each case rebuilds the family and the instrument, so the port and filter start in the same
    // place every time.
    UseAVariant();
    OpenPort();
    family().settings.specularSelection = 'I';
    ui.Sheet({act::Click(c.radio), act::Ok()});
    ASSERT_EQ(family().BuildSheet(u"t", 1)->DoModal(), form::kIdOk);
    // Skipping 2 drops the opening "S" and "D", leaving the click's command and the refresh it
    // triggers.
    EXPECT_EQ(CommandsFrom(2), c.sent);
    // The page's opening refresh sent "S\r" and "D\r"; the click's first command follows.
    ASSERT_GT(line.TimeoutLog().size(), 2u);
    EXPECT_EQ(line.TimeoutLog()[2].readTotalConstant, c.waitMs);
    EXPECT_EQ(family().settings.specularSelection, c.selection);
    EXPECT_EQ(family().settings.uvSelection, c.uvChoice);
    // One wait cursor on for the click, then off.
    EXPECT_EQ(ui.WaitCursor(), (std::vector<bool>{true, false}));
    family().port.Close();
    // Assigning a fresh ScriptedUi drops the constructor's AnswerOkBoxes setting, so it is set
    // again.
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
  }
}

// Port option '1' starts the port at excluded; the base model cannot move it, so the operator is
// prompted once and the scripted operator toggles it before "T1" is sent.
TEST_F(SettingsPage, TransmittanceOnTheBaseModelFirstAsksForThePortAtIncluded) {
  lumovanesim::Options options;
  options.port = '1';
  Instrument(options);
  OpenPort();
  EXPECT_EQ(ShowSheet({act::Click(Page::kTransmittance), act::Ok()}), form::kIdOk);
  EXPECT_EQ(operatorUi.portPrompts, 1);
  // The first "S" is the look at the port before prompting; the last two are the refresh after the
  // change.
  EXPECT_EQ(CommandsFrom(2), (std::vector<std::string>{"S", "T1", "S", "D"}));
  EXPECT_TRUE(Closed().Checked(Page::kTransmittance));
  EXPECT_TRUE(sim.Transmittance());
}

// Silence on exactly "UM02000" makes the click's only command come back incomplete; the error box
// belongs to the page, and no UV choice is recorded.
TEST_F(SettingsPage, FailingClickShowsTheErrorOwnedByThePageAndAssignsNothing) {
  UseAVariant();
  OpenPort();
  family().settings.uvSelection = 0;
  sim.SetFault({.kind = lumovanesim::FaultKind::kSilence, .command = "UM02000"});
  EXPECT_EQ(ShowSheet({act::Click(Page::kUvUser2), act::Ok()}), form::kIdOk);
  ASSERT_EQ(ui.Boxes().size(), 1u) << ui.Report();
  EXPECT_TRUE(ui.Boxes()[0]->hasOwner);
  EXPECT_EQ(ui.Boxes()[0]->caption, u"Instrument Error");
  EXPECT_EQ(ui.Boxes()[0]->text, u"Data from instrument was incomplete");
  EXPECT_EQ(family().settings.uvSelection, 0);
}

// Nobody left to move the base model's port (the operator's input has
// ended): the click fails like any other instrument action and chooses nothing.
TEST_F(SettingsPage, PortClickWithNobodyToMoveThePortFailsAndAssignsNothing) {
  OpenPort();
  // With no moves on the prompt and the operator gone, the port stays at included, so the prompt
  // text itself becomes the error shown second.
  operatorUi.movesOnPrompt = 0;
  family().settings.specularSelection = 'I';
  ui.OperatorLeaves();
  // Cancel is needed because the sheet must still close after the failure; OK would also apply the
  // page.
  EXPECT_EQ(ShowSheet({act::Click(Page::kExcluded), act::Cancel()}), form::kIdCancel);
  const std::u16string prompt = u"Please manually position port for Specular Component Excluded";
  ASSERT_EQ(ui.Boxes().size(), 2u) << ui.Report();
  EXPECT_EQ(ui.Boxes()[0]->text, prompt);
  EXPECT_EQ(ui.Boxes()[1]->text, prompt);
  EXPECT_EQ(ui.Boxes()[1]->caption, u"Instrument Error");
  EXPECT_TRUE(ui.Boxes()[1]->hasOwner);
  EXPECT_EQ(operatorUi.portPrompts, 1);
  // The opening refresh and one look at the port.
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "D", "S"}));
  EXPECT_EQ(family().settings.specularSelection, 'I');
}

// Lens digit '7' is not a known position: the opening refresh shows the aperture box and leaves
// the lens field blank.
TEST_F(SettingsPage, NotConnectedAndLensOutOfPosition) {
  lumovanesim::Options options;
  options.lensDigit = '7';
  Instrument(options);
  OpenPort();
  // The fault is set from inside the sheet, after the opening refresh succeeded; silencing every
  // command makes the Refresh click report no connection.
  EXPECT_EQ(ShowSheet({act::Call([&](form::Form&) {
                         sim.SetFault({.kind = lumovanesim::FaultKind::kSilence, .command = {}});
                       }),
                       act::Click(Page::kRefresh), act::Ok()}),
            form::kIdOk);
  ASSERT_EQ(ui.Boxes().size(), 1u) << ui.Report();
  EXPECT_EQ(ui.Boxes()[0]->text.substr(0, 30), u"Aperture is not set correctly.");
  EXPECT_EQ(Opened().Text(Page::kLensField), u"");
  EXPECT_EQ(Closed().Text(Page::kCalibrationState), u"Instrument Is Not Connected");
}

TEST_F(SettingsPage, EditsMustBeIntegersAndZeroIsAccepted) {
  struct Case {
    std::u16string minutes, measurements;
    bool accepted;
  };
  // Surrounding spaces and negative numbers pass; empty, decimal and overflowing text are refused.
  const std::vector<Case> cases = {
      {u"0", u"0", true},  {u" 42 ", u"-3", true}, {u"abc", u"5", false},
      {u"15", u"", false}, {u"1.5", u"5", false},  {u"99999999999", u"5", false},
  };
  for (const Case& c : cases) {
    Instrument({});
    OpenPort();
    family().settings.flashIntervalMinutes = 15;
    family().settings.flashIntervalMeasurements = 5;
    // Set as pasted text: typing keeps non-digits out of these edits.
    const int result = ShowSheet({act::Call([&](form::Form& form) {
                                    form.SetText(Page::kMinutes, c.minutes);
                                    form.SetText(Page::kMeasurements, c.measurements);
                                  }),
                                  act::Ok(), act::Cancel()});
    EXPECT_EQ(result, c.accepted ? form::kIdOk : form::kIdCancel);
    EXPECT_EQ(SheetRecord().refusedValidations, c.accepted ? 0 : 1);
    if (c.accepted) {
      std::int32_t minutes = 0, measurements = 0;
      // Expected values come from the page's own parser, so " 42 " is checked against whatever
      // trimming it does rather than a hand-written number.
      ASSERT_TRUE(lumovane::ParseInteger(c.minutes, minutes));
      ASSERT_TRUE(lumovane::ParseInteger(c.measurements, measurements));
      EXPECT_EQ(family().settings.flashIntervalMinutes, minutes);
      EXPECT_EQ(family().settings.flashIntervalMeasurements, measurements);
    } else {
      ASSERT_FALSE(ui.Boxes().empty());
      EXPECT_EQ(ui.Boxes().back()->text, u"Please enter an integer.");
      // A refused OK assigns nothing: the record keeps the 15 set before the sheet opened.
      EXPECT_EQ(family().settings.flashIntervalMinutes, 15);
    }
    // Closing the port and replacing the UI lets the next case's OpenPort and box expectations
    // start clean.
    family().port.Close();
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
  }
}

}  // namespace
