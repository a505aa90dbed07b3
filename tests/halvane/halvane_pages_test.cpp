// Tests of the Halvane settings page and white tile page through the scripted operator.
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/text.h"
#include "halvane/general_page.h"
#include "halvane/white_tile_page.h"
#include "halvane_test_rig.h"

namespace {

namespace act = plat::test::act;
using plat::test::WindowView;

// Reads the whole file as raw bytes into a string; if the file can't be opened, the iterator range
// is empty and so is the result.
std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Fixture that drives a property sheet through the scripted operator; `ui`, `family` and `sim`
// come from HalvaneRig, and each test queues the operator's actions before the sheet goes modal.
class Pages : public HalvaneRig {
 protected:
  // Shows the sheet on `startPage` with the operator's actions; its end code.
  int ShowSheet(int startPage, std::vector<plat::test::Action> actions) {
    // The actions must be queued before DoModal, because the modal sheet consumes them one by one
    // while it runs.
    ui.Sheet(std::move(actions));
    // In these tests start page 2 opens the Settings page (dialog 1001) and start page 1 opens the
    // White Tile Values page.
    return family.BuildSheet(u"Vantrel Configuration", startPage)->DoModal();
  }
  // The page as it was when the sheet first showed it.
  const WindowView& Opened(int index = 0) const { return ui.Windows()[0]->opened[index]; }
  // Each act::Capture appends one view to `opened`, after the view recorded when the sheet opened.
  // With two captures, opened[1] and opened[2] hold them in order and this returns the last.
  const WindowView& Captured() const { return ui.Windows()[0]->opened.back(); }
};

// ---------------------------------------------------------------- settings page

TEST_F(Pages, SettingsPageLayout) {
  // Without Connect the sheet has no Settings page at all (see
  // WithThePortClosedTheSettingsPageIsAbsent).
  Connect();
  GeneralDlg page(family);
  const form::DialogTemplate& t = page.Template();
  EXPECT_EQ(t.id, 1001);
  EXPECT_EQ(t.caption, u"Settings");
  EXPECT_EQ(t.cx, 389);
  EXPECT_EQ(t.cy, 147);
  for (const int radio : {1001, 1002, 1003, 1004, 1005}) {
    ASSERT_NE(t.Find(radio), nullptr);
    EXPECT_EQ(t.Find(radio)->kind, form::Kind::Radio);
  }
  // kGroup on 1001 and 1004 starts two radio groups, 1001–1003 for the specular component and
  // 1004–1005 for the measurement type, so a check clears only its own group.
  EXPECT_TRUE(t.Find(1001)->style & form::kGroup);
  EXPECT_TRUE(t.Find(1004)->style & form::kGroup);
  // The aperture list keeps the order it is filled in, while the reads list 1027 is sorted.
  EXPECT_EQ(t.Find(1006)->style & form::kSorted, 0u);
  EXPECT_TRUE(t.Find(1027)->style & form::kSorted);
  EXPECT_EQ(t.Find(1027)->items.size(), 5u);
  EXPECT_EQ(t.Find(1026)->text, u"Refresh");
  // The texts a language file replaces, at their places (dialog units).
  struct Expected {
    int id;
    form::Kind kind;
    std::u16string text;
    int x, y;
  } controls[] = {
      {1028, form::Kind::Label, u"Aperture Size", 21, 16},
      {1006, form::Kind::Combo, u"", 21, 31},
      {1031, form::Kind::GroupBox, u"Specular Component", 21, 62},
      {1001, form::Kind::Radio, u"Included", 33, 73},
      {1002, form::Kind::Radio, u"Excluded", 33, 86},
      {1003, form::Kind::Radio, u"Both", 33, 100},
      {1032, form::Kind::GroupBox, u"Measurement Type", 171, 81},
      {1004, form::Kind::Radio, u"Reflectance", 185, 98},
      {1005, form::Kind::Radio, u"Transmittance", 281, 99},
      {1029, form::Kind::Label, u"Last Calibrated:", 167, 16},
      {1025, form::Kind::Label, u"", 235, 16},
      {1026, form::Kind::Button, u"Refresh", 21, 126},
      {1030, form::Kind::Label, u"Number Of Reads Per Measurement:", 168, 34},
      {1027, form::Kind::Combo, u"", 324, 31},
  };
  // Matching the count makes this table exhaustive: exactly these 14 controls, no others.
  EXPECT_EQ(t.controls.size(), std::size(controls));
  for (const Expected& c : controls) {
    const form::Control* control = t.Find(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->kind, c.kind) << c.id;
    EXPECT_EQ(control->text, c.text) << c.id;
    EXPECT_EQ(control->x, c.x) << c.id;
    EXPECT_EQ(control->y, c.y) << c.id;
  }
  EXPECT_EQ(t.Find(1027)->items,
            (std::vector<std::u16string_view>{u"1", u"2", u"3", u"4", u"5"}));
  // The aperture list only allows picking, while the reads box 1027 also takes typed text, which
  // ReadsTypedAsAnItemAreThatItem depends on.
  EXPECT_TRUE(t.Find(1006)->style & form::kDropList);
  EXPECT_FALSE(t.Find(1027)->style & form::kDropList);
}

TEST_F(Pages, RefreshFollowsTheInstrumentsLines) {
  // Each case pairs instrument options with the page state expected at opening. Items always
  // follow the order Ultra Small, Small, Large, Extra Large, whatever order `fitted` lists them
  // in: "XNSU" gives all four, and with aperture 'S' the selection is index 1. Per these cases,
  // Both is enabled only on a switchable specular port in reflectance, and Refresh is hidden only
  // when both specular and aperture switch.
  struct Case {
    bool switchSpecular, switchAperture, transmittance;
    std::string fitted;
    char type, specular, aperture;
    std::vector<std::u16string> items;
    int selection;
    bool listEnabled, included, excluded, both, transmittanceEnabled, refreshVisible;
    // With specular 'E' on a fixed port (second case) Excluded, 1002, is the checked radio and
    // Included is disabled.
    int checkedSpecular;  // radio id checked
  } cases[] = {
      {true,
       true,
       true,
       "XNSU",
       'R',
       'I',
       'S',
       {u"Ultra Small", u"Small", u"Large", u"Extra Large"},
       1,
       true,
       true,
       true,
       true,
       true,
       false,
       1001},
      {false,
       true,
       false,
       "N",
       'R',
       'E',
       'N',
       {u"Large"},
       0,
       true,
       false,
       true,
       false,
       false,
       true,
       1002},
      {true,
       true,
       true,
       "SX",
       'T',
       'I',
       'X',
       {u"Small", u"Extra Large"},
       1,
       false,
       true,
       false,
       false,
       true,
       false,
       1001},
      {true, false, true, "", 'R', 'I', 'N', {}, -1, false, true, true, true, true, true, 1001},
      {true,
       true,
       false,
       "UX",
       'R',
       'I',
       'U',
       {u"Ultra Small", u"Extra Large"},
       0,
       true,
       true,
       true,
       true,
       false,
       false,
       1001},
  };
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.switchableSpecular = c.switchSpecular;
    options.switchableAperture = c.switchAperture;
    options.transmittance = c.transmittance;
    options.fitted = c.fitted;
    options.type = c.type;
    options.specular = c.specular;
    options.aperture = c.aperture;
    Instrument(options);
    // A fresh operator per case, so Opened() reads this case's sheet at window 0 and nothing
    // queued earlier is left over.
    ui = plat::test::ScriptedUi();
    Connect();
    // Cancel ends the sheet without storing, so only the opening view matters here.
    ASSERT_EQ(ShowSheet(2, {act::Cancel()}), form::kIdCancel);
    const WindowView& page = Opened();
    ASSERT_EQ(page.dialogId, 1001);
    EXPECT_EQ(page.Items(1006), c.items);
    EXPECT_EQ(page.Selection(1006), c.selection);
    EXPECT_EQ(page.Enabled(1006), c.listEnabled);
    EXPECT_EQ(page.Enabled(1001), c.included);
    EXPECT_EQ(page.Enabled(1002), c.excluded);
    EXPECT_EQ(page.Enabled(1003), c.both);
    EXPECT_EQ(page.Enabled(1005), c.transmittanceEnabled);
    EXPECT_EQ(page.Checked(1005), c.type == 'T');
    EXPECT_EQ(page.Checked(1004), c.type != 'T');
    EXPECT_EQ(page.Visible(1026), c.refreshVisible);
    EXPECT_TRUE(page.Checked(c.checkedSpecular));
    EXPECT_EQ(page.SelectedText(1027), u"1");
  }
}

TEST_F(Pages, DateOfTheLastCalibrationInLocalTime) {
  halvanesim::Options options;
  // By RefreshFollowsTheInstrumentsLines, Refresh is hidden only when both the aperture and the
  // specular port switch.
  options.switchableAperture = false;  // so the page has its Refresh button
  Instrument(options);
  Connect();
  // This relies on entries[0] being the entry the page reads for this condition; the next lines
  // write its calibration time there.
  family.settings.SelectCondition('R', 'N', 'B');
  ShowSheet(2, {act::Cancel()});
  // Before any calibration time is set the date label shows this text.
  EXPECT_EQ(Opened().Text(1025), u"Not Calibrated");

  family.settings.entries[0].calibrated = 1'700'000'000;
  ui = plat::test::ScriptedUi();
  ShowSheet(2, {act::Cancel()});
  // The expected text uses the same strftime format and localtime as the page is expected to use,
  // so the check holds in any time zone.
  const std::time_t t = 1'700'000'000;
  char expected[128];
  std::strftime(expected, sizeof expected, "%A, %B %d, %Y", std::localtime(&t));
  EXPECT_EQ(Opened().Text(1025), text::Widen(expected));
  // Status 'I' and record 'B': Both, not Included.
  EXPECT_TRUE(Opened().Checked(1003));
  EXPECT_FALSE(Opened().Checked(1001));

  // A failed status query at Refresh: "Instrument Is Not Connected", the rest as it was.
  ui = plat::test::ScriptedUi();
  // act::Call runs inside the modal loop after the page has opened, so the fault, aimed at the
  // status command "S   ", hits only the query that Refresh makes.
  ShowSheet(2, {act::Call([this](form::Form&) {
                  sim.options().fault = {halvanesim::FaultKind::kNoAcknowledge, 0, "S   ", -1};
                }),
                act::Click(1026), act::Capture(), act::Cancel()});
  EXPECT_EQ(Captured().Text(1025), u"Instrument Is Not Connected");
  // The aperture list keeps the four items it got when the page opened with the default
  // instrument.
  EXPECT_EQ(Captured().Items(1006).size(), 4u);
  // Report() lists whatever the scripted operator logged as a problem, so a failure shows why.
  EXPECT_TRUE(ui.Problems().empty()) << ui.Report();
}

TEST_F(Pages, OkStoresTheConditionAndTellsTheInstrument) {
  Connect();
  // Small, Excluded and 3 reads, then OK; the checks below see both the stored record and the
  // simulator's new state.
  ASSERT_EQ(ShowSheet(2, {act::Select(1006, u"Small"), act::Check(1002), act::Select(1027, u"3"),
                          act::Ok()}),
            form::kIdOk);
  EXPECT_EQ(family.settings.mode, 'R');
  EXPECT_EQ(family.settings.aperture, 'S');
  EXPECT_EQ(family.settings.specular, 'E');
  EXPECT_EQ(family.settings.readsPerMeasurement, 3);
  // OK leaves a calibration entry for the new mode and aperture pair in the record.
  ASSERT_NE(family.settings.FindEntry('R', 'S'), nullptr);
  EXPECT_EQ(sim.Specular(), 'E');
  EXPECT_EQ(sim.Aperture(), 'S');
}

// What OK stores and sends for the operator's choice; the aperture letters
// follow the list's items (Ultra Small 'U' first, Large 'N').
TEST_F(Pages, OkStoresEachChoice) {
  // `sent` omits the status query the page sends on opening. In these cases a specular change goes
  // out as 'G' plus the letter before the aperture command, 'A' plus the letter. Both sends no
  // specular command. Large with Included sends nothing, because the default instrument already
  // stands there.
  struct Case {
    const char* what;
    std::vector<plat::test::Action> actions;
    char mode, aperture, specular;
    std::int32_t reads;
    std::vector<std::string> sent;  // after the page's status query
  } cases[] = {
      {"ultra small, both",
       {act::Select(1006, u"Ultra Small"), act::Check(1003), act::Select(1027, u"2")},
       'R', 'U', 'B', 2, {"AU  "}},
      {"large, included", {act::Select(1006, u"Large")}, 'R', 'N', 'I', 1, {}},
      {"extra large, excluded", {act::Select(1006, u"Extra Large"), act::Check(1002)},
       'R', 'X', 'E', 1, {"GE  ", "AX  "}},
      // Transmittance after Excluded: Included, the last aperture.
      {"transmittance",
       {act::Check(1002), act::Click(1002), act::Check(1005), act::Click(1005)},
       'T', 'X', 'I', 1, {"AX  "}},
      {"transmittance after both",
       {act::Check(1003), act::Click(1003), act::Check(1005), act::Click(1005)},
       'T', 'X', 'I', 1, {"AX  "}},
  };
  for (const Case& c : cases) {
    // Each case restarts the simulator with default options and resets the record, so one case's
    // choices can't leak into the next.
    Instrument({});
    ui = plat::test::ScriptedUi();
    family.settings = HalvaneSettings::Defaults();
    Connect();
    // `heard` marks the commands sent while connecting, so only the page's own commands are
    // compared.
    const std::size_t heard = sim.Commands().size();
    std::vector<plat::test::Action> actions = c.actions;
    actions.push_back(act::Ok());
    ASSERT_EQ(ShowSheet(2, actions), form::kIdOk) << c.what;
    EXPECT_TRUE(ui.Problems().empty()) << ui.Report();
    EXPECT_EQ(family.settings.mode, c.mode) << c.what;
    EXPECT_EQ(family.settings.aperture, c.aperture) << c.what;
    EXPECT_EQ(family.settings.specular, c.specular) << c.what;
    EXPECT_EQ(family.settings.readsPerMeasurement, c.reads) << c.what;
    EXPECT_NE(family.settings.FindEntry(c.mode, c.aperture), nullptr) << c.what;
    std::vector<std::string> sent(sim.Commands().begin() + heard, sim.Commands().end());
    ASSERT_FALSE(sent.empty());
    // The page's opening status query is always first; it is dropped before the comparison with
    // `c.sent`.
    EXPECT_EQ(sent.front(), "S   ");
    sent.erase(sent.begin());
    EXPECT_EQ(sent, c.sent) << c.what;
  }
}

// Reflectance clicked again enables what the instrument allows: Excluded on
// a switchable port or one standing at 'E', Both only on a switchable one,
// the aperture list only with an aperture switch.
TEST_F(Pages, ReflectanceClickEnablesWhatTheInstrumentAllows) {
  struct Case {
    bool switchSpecular, switchAperture;
    char specular;
    bool excluded, both, list;
  } cases[] = {
      {true, true, 'I', true, true, true},
      {false, true, 'E', true, false, true},
      {false, false, 'I', false, false, false},
  };
  // Transmittance is clicked before Reflectance, so the enabled states checked are the ones the
  // Reflectance click sets, not the ones set at opening.
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.switchableSpecular = c.switchSpecular;
    options.switchableAperture = c.switchAperture;
    options.specular = c.specular;
    Instrument(options);
    ui = plat::test::ScriptedUi();
    Connect();
    ShowSheet(2, {act::Check(1005), act::Click(1005), act::Check(1004), act::Click(1004),
                  act::Capture(), act::Cancel()});
    const WindowView& page = Captured();
    EXPECT_EQ(page.Enabled(1002), c.excluded) << c.switchSpecular << c.specular;
    EXPECT_EQ(page.Enabled(1003), c.both) << c.switchSpecular << c.specular;
    EXPECT_EQ(page.Enabled(1006), c.list) << c.switchAperture;
  }
}

TEST_F(Pages, TransmittanceAndReflectanceClicks) {
  Connect();
  ShowSheet(2, {act::Check(1005), act::Click(1005), act::Capture(), act::Check(1004),
                act::Click(1004), act::Capture(), act::Cancel()});
  const auto& opened = ui.Windows()[0]->opened;
  // Three views: the one at opening and one per Capture.
  ASSERT_EQ(opened.size(), 3u);
  // After Transmittance the list shows Extra Large and is disabled, and Included is forced with
  // Excluded and Both disabled. This matches OkStoresEachChoice, which stores 'X' and 'I' for
  // transmittance.
  EXPECT_EQ(opened[1].SelectedText(1006), u"Extra Large");
  EXPECT_FALSE(opened[1].Enabled(1006));
  EXPECT_TRUE(opened[1].Checked(1001));
  EXPECT_FALSE(opened[1].Enabled(1002));
  EXPECT_FALSE(opened[1].Enabled(1003));
  // Back on Reflectance, the default instrument's switches enable the list, Excluded and Both
  // again.
  EXPECT_TRUE(opened[2].Enabled(1006));
  EXPECT_TRUE(opened[2].Enabled(1002));
  EXPECT_TRUE(opened[2].Enabled(1003));
}

TEST_F(Pages, LeverOutOfPositionIsReportedAndRefusesOk) {
  halvanesim::Options options;
  options.leverOutOfPosition = true;
  Instrument(options);
  Connect();
  family.settings.SelectCondition('R', 'N', 'I');
  // The operator only presses OK, and the two queued boxes must both be answered for the sheet to
  // finish.
  ui.Sheet({act::Ok()}).Box(u"OK").Box(u"OK");
  family.BuildSheet(u"Vantrel Configuration", 2)->DoModal();
  ASSERT_EQ(ui.Boxes().size(), 2u);
  for (const auto* box : ui.Boxes()) {
    EXPECT_EQ(box->caption, u"Instrument Error");
    EXPECT_TRUE(box->hasOwner);
  }
  // The aperture set at the start is still there, so the refused OK stored nothing.
  EXPECT_EQ(family.settings.aperture, 'N');
}

TEST_F(Pages, InstrumentFailureInsideOkStaysInsideThePage) {
  Connect();
  ui.Sheet({act::Call([this](form::Form&) {
              // The fault targets "AS  ", the aperture command for Small, and is armed before the
              // operator selects Small.
              sim.options().fault = {halvanesim::FaultKind::kNoAcknowledge, 0, "AS  ", -1};
            }),
            act::Select(1006, u"Small"), act::Ok()})
      .Box(u"OK");
  // The sheet still closes with OK and the record holds Small, although the instrument refused the
  // command. The failure shows only as one box.
  EXPECT_EQ(family.BuildSheet(u"Vantrel Configuration", 2)->DoModal(), form::kIdOk);
  EXPECT_EQ(family.settings.aperture, 'S');
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0]->text, u"Instrument command was not acknowledged");
}

TEST_F(Pages, OkWithoutAnApertureSelectedKeepsTheRecordsAperture) {
  halvanesim::Options options;
  // With no fitted apertures the list stays empty, so OK has no selection to read an aperture
  // from.
  options.fitted.clear();  // an empty list: nothing can be selected
  options.switchableAperture = false;
  Instrument(options);
  Connect();
  family.settings.SelectCondition('R', 'N', 'I');
  ASSERT_EQ(ShowSheet(2, {act::Check(1002), act::Ok()}), form::kIdOk);
  // The aperture is kept from the record while the specular choice (Excluded) is still stored.
  EXPECT_EQ(family.settings.aperture, 'N');
  EXPECT_EQ(family.settings.specular, 'E');
}

// What the page could not show it does not store: after a failed status
// query the radios, the list and the reads are blank, and OK keeps the
// record's condition and reads count (transmittance stays transmittance,
// excluded stays excluded, no new entry, no command, never 0 reads).
TEST_F(Pages, OkOnAPageThatCouldNotReadTheInstrumentKeepsTheRecord) {
  // `reads` is the count expected after OK. The record holds 2, and only a choice or typed text
  // that matches a list item replaces it: "7" is not an item, so 2 stays.
  struct Case {
    const char* what;
    std::vector<plat::test::Action> actions;  // before OK
    std::int32_t reads;                       // stored then
  } cases[] = {
      {"OK at once", {}, 2},
      {"reads chosen", {act::Select(1027, u"4")}, 4},
      {"reads typed as an item", {act::Type(1027, u"5")}, 5},
      {"reads typed otherwise", {act::Type(1027, u"7")}, 2},
      {"transmittance clicked", {act::Check(1005), act::Click(1005)}, 2},
  };
  for (const Case& c : cases) {
    Connect();
    HalvaneSettings& s = family.settings;
    s = HalvaneSettings::Defaults();
    Configure();
    // A transmittance record at Extra Large and Excluded with 2 reads, so any change the page
    // stored would be visible.
    s.SelectCondition('T', 'X', 'E');
    s.readsPerMeasurement = 2;
    const HalvaneSettings before = s;
    // Armed before the sheet opens, so the page's very first status query fails.
    sim.options().fault = {halvanesim::FaultKind::kNoAcknowledge, 0, "S   ", -1};
    const std::size_t heard = sim.Commands().size();
    ui = plat::test::ScriptedUi();
    std::vector<plat::test::Action> actions = c.actions;
    actions.push_back(act::Capture());
    actions.push_back(act::Ok());
    ASSERT_EQ(ShowSheet(2, actions), form::kIdOk) << c.what;
    EXPECT_EQ(Opened().Text(1025), u"Instrument Is Not Connected") << c.what;
    EXPECT_EQ(Opened().Selection(1027), -1) << c.what;
    EXPECT_EQ(s.readsPerMeasurement, c.reads) << c.what;
    // Once reads is put back, a byte comparison of the whole record catches any other field the
    // page changed.
    s.readsPerMeasurement = before.readsPerMeasurement;
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << c.what;
    // The failed status query is the only command; OK sends nothing to the instrument.
    EXPECT_EQ(std::vector<std::string>(sim.Commands().begin() + heard, sim.Commands().end()),
              std::vector<std::string>{"S   "})
        << c.what;
    // Cleared so that the next case's Connect talks to a working instrument.
    sim.options().fault = {};
  }
}

TEST_F(Pages, ReadsTypedAsAnItemAreThatItem) {
  struct Case {
    std::u16string typed;
    std::int32_t stored;
  } cases[] = {{u"1", 1}, {u"3", 3}, {u"5", 5}, {u"0", 4}, {u"6", 4}, {u"", 4}, {u"3x", 4}};
  Connect();
  for (const Case& c : cases) {
    // Reset on each pass, because the previous case stored its own count.
    family.settings.readsPerMeasurement = 4;
    ui = plat::test::ScriptedUi();
    ASSERT_EQ(ShowSheet(2, {act::Type(1027, c.typed), act::Ok()}), form::kIdOk);
    EXPECT_EQ(family.settings.readsPerMeasurement, c.stored) << text::ToUtf8(c.typed);
  }
}

// The connect loop's sheet of a second Initialize still holds the Settings
// page when the instrument stops answering; it shows with the port closed,
// and its OK must not change the file.
TEST_F(Pages, TheConnectLoopsSheetWithThePortClosedKeepsTheRecord) {
  Connect();
  family.settings.SelectCondition('T', 'X', 'B');
  family.settings.readsPerMeasurement = 3;
  ASSERT_TRUE(family.SaveSettings());
  // The saved file's bytes before the sheet; OK in the connect loop must leave them unchanged.
  const std::string before = FileBytes("Vantrel.CAL");
  sim.options().fault = {halvanesim::FaultKind::kNoAcknowledge, 0, "", -1};
  ui = plat::test::ScriptedUi();
  // Three queued windows in order: a dialog whose button 1066 is clicked, the sheet (moved to tab
  // 2, captured, OK), then a second dialog that is cancelled.
  ui.Dialog({act::Click(1066)})
      .Sheet({act::Tab(2), act::Capture(), act::Ok()})
      .Dialog({act::Cancel()});
  EXPECT_FALSE(family.Initialize('r'));
  ASSERT_TRUE(ui.Consumed()) << ui.Report();
  // Window 1 is the sheet, after the first dialog at window 0.
  const plat::test::Record& sheet = *ui.Windows()[1];
  EXPECT_EQ(sheet.opened.back().dialogId, 1001);
  EXPECT_EQ(sheet.opened.back().Text(1025), u"Instrument Is Not Connected");
  const std::string after = FileBytes("Vantrel.CAL");
  ASSERT_EQ(after.size(), 3748u);
  // Comparing bytes 132 to 147 first gives a narrower failure message before the whole-file
  // comparison.
  EXPECT_EQ(after.substr(132, 16), before.substr(132, 16));
  EXPECT_EQ(after, before);
}

TEST_F(Pages, WithThePortClosedTheSettingsPageIsAbsent) {
  // Without Connect only the two other tabs are built.
  Configure();
  ShowSheet(2, {act::Cancel()});
  EXPECT_EQ(ui.Windows()[0]->tabs,
            (std::vector<std::u16string>{u"Communications Setup", u"White Tile Values"}));
}

// ---------------------------------------------------------------- white tile page

class TilePage : public Pages {
 protected:
  // Set 0 is 0.9 throughout, and set 1 rises by 0.01 per index: index 3 is 0.53 and index 39 is
  // 0.89. The tests below read these as "0.530" in edit 1024 and "0.890" in edit 1060, since edit
  // 1021+i shows index i.
  void SetUp() override {
    Configure();
    for (int i = 0; i < kWhiteValues; ++i) {
      family.settings.whiteTile[0][i] = 0.9f;
      family.settings.whiteTile[1][i] = 0.5f + 0.01f * static_cast<float>(i);
    }
  }
  // Writes the content as raw bytes and returns the file's absolute path, the form in which the
  // file prompt hands back names.
  std::u16string Write(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
    return text::FromUtf8((std::filesystem::current_path() / name).string());
  }
};

TEST_F(TilePage, LayoutOfFortyEditsWithTheirWavelengths) {
  WhiteTileDlg page(context, family.settings);
  const form::DialogTemplate& t = page.Template();
  EXPECT_EQ(t.id, 1007);
  EXPECT_EQ(t.cx, 414);
  EXPECT_EQ(t.cy, 190);
  const std::int16_t editX[] = {37, 111, 183, 259, 333};
  for (int n = 0; n < 5; ++n) {
    for (int r = 0; r < 8; ++r) {
      // Edits are numbered by column n and row r. For n = 2, r = 3 this gives id 1040 at x 183, y
      // 83, with wavelength label 360 + 160 + 30 = 550 at x 163.
      const form::Control* edit = t.Find(1021 + 8 * n + r);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->kind, form::Kind::Edit);
      EXPECT_EQ(edit->x, editX[n]);
      EXPECT_EQ(edit->y, 35 + 16 * r);
      // The label just before the edit names its wavelength.
      const auto it = std::find_if(t.controls.begin(), t.controls.end(),
                                   [&](const form::Control& c) { return &c == edit; });
      // The wavelength label must come directly before its edit in control order, so it can't be
      // the first control.
      ASSERT_NE(it, t.controls.begin());
      EXPECT_EQ((it - 1)->text, text::FromInt(360 + 80 * n + 10 * r));
      EXPECT_EQ((it - 1)->kind, form::Kind::Label);
      // Labels 13 x 8 at x = 17, 91, 163, 239, 313, on the rows of their edits.
      EXPECT_EQ((it - 1)->x, editX[n] - 20);
      EXPECT_EQ((it - 1)->y, 35 + 16 * r);
      EXPECT_EQ((it - 1)->cx, 13);
      EXPECT_EQ((it - 1)->cy, 8);
      EXPECT_EQ(edit->cx, 40);
      EXPECT_EQ(edit->cy, 14);
    }
  }
}

TEST_F(TilePage, TextsAndPlacesOfTheOtherControls) {
  WhiteTileDlg page(context, family.settings);
  const form::DialogTemplate& t = page.Template();
  EXPECT_EQ(t.caption, u"White Tile Values");
  struct Expected {
    int id;
    form::Kind kind;
    std::u16string text;
    int x, y;
  } controls[] = {
      {1061, form::Kind::Label, u"Serial Number:", 20, 14},
      {1012, form::Kind::Edit, u"", 93, 14},
      {1001, form::Kind::Radio, u"Included", 186, 15},
      {1002, form::Kind::Radio, u"Excluded", 259, 15},
      {1020, form::Kind::Button, u"Load From File", 329, 14},
  };
  for (const Expected& c : controls) {
    const form::Control* control = t.Find(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->kind, c.kind) << c.id;
    EXPECT_EQ(control->text, c.text) << c.id;
    EXPECT_EQ(control->x, c.x) << c.id;
    EXPECT_EQ(control->y, c.y) << c.id;
  }
  EXPECT_TRUE(t.Find(1001)->style & form::kGroup);
  // The five controls above, plus a label and an edit for each of the 40 wavelengths, make 85.
  EXPECT_EQ(t.controls.size(), 5u + 2u * 40u);
}

// An edit is read through its first 19 characters.
TEST_F(TilePage, TypedValuesAreReadThroughNineteenCharacters) {
  struct Case {
    std::u16string typed;
    float stored;
  } cases[] = {
      {std::u16string(17, u' ') + u"25", 25.0f},  // 19 characters
      {std::u16string(18, u' ') + u"25", 2.0f},   // the 20th is not read
      {u"0.5\u00e9", 0.5f},
      {u"\u00e90.5", 0.0f},
  };
  for (const Case& c : cases) {
    ui = plat::test::ScriptedUi();
    ASSERT_EQ(ShowSheet(1, {act::Type(1021, c.typed), act::Ok()}), form::kIdOk);
    EXPECT_EQ(family.settings.whiteTile[0][0], c.stored) << text::ToUtf8(c.typed);
  }
}

TEST_F(TilePage, SetsSwitchThreeDecimalsAndTypedValuesRoundTrip) {
  ASSERT_EQ(
      ShowSheet(1, {act::Capture(), act::Click(1002), act::Capture(), act::Type(1021, u"0.12345"),
                    act::Type(1022, u"abc"), act::Type(1023, u"  7.5e-1xyz"), act::Click(1001),
                    act::Capture(), act::Click(1002), act::Capture(),
                    act::Type(1012, std::u16string(60, u'7')), act::Ok()}),
      form::kIdOk);
  // views[1] is set 0 (Included); views[2] is set 1 after clicking Excluded; views[3] is set 0
  // again; views[4] is set 1 holding the typed values, reformatted.
  const auto& views = ui.Windows()[0]->opened;
  EXPECT_EQ(views[1].Text(1021), u"0.900");
  EXPECT_TRUE(views[1].Checked(1001));
  EXPECT_EQ(views[2].Text(1021), u"0.500");
  EXPECT_EQ(views[2].Text(1060), u"0.890");
  EXPECT_EQ(views[3].Text(1021), u"0.900");
  // Switching sets writes the edits back with three decimals: "0.12345" becomes 0.123, "abc" 0.000
  // and "  7.5e-1xyz" 0.750.
  EXPECT_EQ(views[4].Text(1021), u"0.123");
  EXPECT_EQ(views[4].Text(1022), u"0.000");
  EXPECT_EQ(views[4].Text(1023), u"0.750");
  // Stored from the edits as they show it.
  EXPECT_FLOAT_EQ(family.settings.whiteTile[1][0], 0.123f);
  EXPECT_EQ(family.settings.whiteTile[1][1], 0.0f);
  EXPECT_FLOAT_EQ(family.settings.whiteTile[0][0], 0.9f);
  // Cut to the field's 49 characters.
  EXPECT_EQ(std::u16string(family.settings.serialNumber), std::u16string(49, u'7'));
}

// OK writes the two sets and the serial number, and nothing past them.
TEST_F(TilePage, OkChangesOnlyTheTileValuesAndTheSerialNumber) {
  family.settings.SelectCondition('R', 'N', 'I');
  // Entry fields unrelated to this page get non-default values, so a stray write to them would
  // fail the final comparison.
  family.settings.entries[0].calibrated = 1234;
  for (int i = 0; i < kWhiteValues; ++i) family.settings.entries[0].whiteReading[0][i] = 7.0f;
  const HalvaneSettings before = family.settings;
  ASSERT_EQ(ShowSheet(1, {act::Type(1021, u"0.25"), act::Type(1012, u"T-1"), act::Ok()}),
            form::kIdOk);
  HalvaneSettings after = family.settings;
  EXPECT_EQ(after.whiteTile[0][0], 0.25f);
  EXPECT_EQ(std::u16string(after.serialNumber), u"T-1");
  // Only the two expected changes are put back; the byte comparison then demands that everything
  // else is identical.
  after.whiteTile[0][0] = before.whiteTile[0][0];
  std::copy(std::begin(before.serialNumber), std::end(before.serialNumber),
            std::begin(after.serialNumber));
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
}

TEST_F(TilePage, LoadFromFileAsksWithTheTileOptionsAndReadsEveryFile) {
  const std::u16string included = Write("inc.dat", halvanesim::Instrument::TileFile(0));
  const std::u16string excluded = Write("exc.dat", "E\n0.25 0.5\t0.75\n");
  const std::u16string bad = Write("bad.dat", "i\n0.1 0.2\n");
  // The "x" file exists only to yield an absolute folder prefix; the "x-missing.dat" name built on
  // it does not exist.
  const std::u16string missing = Write("x", "") + u"-missing.dat";
  // The prompt returns the four files in the order bad, included, missing, excluded, and the two
  // queued boxes answer the errors for bad and missing, in that order.
  ui.Sheet({act::Click(1020), act::Capture(), act::Click(1002), act::Capture(), act::Ok()})
      .Files({bad, included, missing, excluded})
      .Box(u"OK")
      .Box(u"OK");
  ASSERT_EQ(family.BuildSheet(u"Vantrel Configuration", 1)->DoModal(), form::kIdOk);
  ASSERT_TRUE(ui.Consumed()) << ui.Report();

  // Log entry 0 is the sheet, and entry 1 is the open-file prompt raised by Load From File.
  const plat::test::Record& open = ui.Log()[1];
  ASSERT_EQ(open.kind, plat::test::Shown::OpenFiles);
  EXPECT_TRUE(open.hasOwner);
  const plat::OpenFileOptions& o = open.openOptions;
  EXPECT_EQ(o.filter, (std::vector<std::pair<std::u16string, std::u16string>>{
                          {u"White Tile Files (*.DAT)", u"*.DAT"}, {u"All Files (*.*)", u"*.*"}}));
  EXPECT_EQ(o.initialFileName, u"WHITESI.DAT");
  EXPECT_EQ(o.defaultExtension, u"DAT");
  EXPECT_EQ(o.initialFolder, u"A:\\");
  EXPECT_TRUE(o.multiSelect && o.fileMustExist && o.pathMustExist && o.hideReadOnly &&
              o.hideNetworkButton);

  const auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // "bad.dat" has a lowercase 'i' where a header letter is expected, and it is rejected by name.
  EXPECT_EQ(boxes[0]->text, bad + u" is not a valid white tile file.");
  EXPECT_EQ(boxes[1]->text, u"Can't open file: " + missing);
  for (const auto* box : boxes) EXPECT_EQ(box->caption, u"White Tile File Error");

  const auto& views = ui.Windows()[0]->opened;
  EXPECT_EQ(views[1].Text(1021),
            WhiteTileDlg::FormatValue(halvanesim::Instrument::TileValue(0, 0)));
  // The 'E' file fills set 1's first three values; index 3 is not in the file and keeps the 0.53
  // from SetUp.
  EXPECT_EQ(views[2].Text(1021), u"0.250");
  EXPECT_EQ(views[2].Text(1023), u"0.750");
  EXPECT_EQ(views[2].Text(1024), u"0.530");  // not in the file: kept
  // Read back from the edits at the set switch: three decimals.
  EXPECT_NEAR(family.settings.whiteTile[0][39], halvanesim::Instrument::TileValue(0, 39), 0.0005);
  EXPECT_FLOAT_EQ(family.settings.whiteTile[1][2], 0.75f);
}

TEST_F(TilePage, PathLongerThanTheDriversBufferIsNotOpened) {
  // An existing file named by a full path of over 500 bytes ("./" steps).
  std::ofstream("WHITESI.DAT") << halvanesim::Instrument::TileFile(0);
  // Repeating "./" pushes the path past 520 characters while it still names the existing file, so
  // only its length can cause the failure.
  std::string longPath = std::filesystem::current_path().string() + "/";
  while (longPath.size() < 520) longPath += "./";
  const std::u16string path = text::FromUtf8(longPath + "WHITESI.DAT");
  ui.Sheet({act::Click(1020), act::Ok()}).Files({path}).Box(u"OK");
  family.BuildSheet(u"Vantrel Configuration", 1)->DoModal();
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0]->text, u"Can't open file: " + path);
  // Set 0 keeps SetUp's 0.9, so nothing was loaded.
  EXPECT_FLOAT_EQ(family.settings.whiteTile[0][0], 0.9f);
}

TEST_F(TilePage, CancelledDialogChangesNothing) {
  // The empty Files list means the prompt returns no file, after which the sheet is cancelled.
  ui.Sheet({act::Type(1021, u"0.1"), act::Click(1020), act::Capture(), act::Cancel()}).Files({});
  family.BuildSheet(u"Vantrel Configuration", 1)->DoModal();
  // The edit still shows "0.1" as typed, not "0.100", so the empty load did not reformat it.
  // Cancel then leaves the record at 0.9.
  EXPECT_EQ(ui.Windows()[0]->opened.back().Text(1021), u"0.1");
  EXPECT_FLOAT_EQ(family.settings.whiteTile[0][0], 0.9f);
}

}  // namespace
