// The in-memory form model and the dialog and sheet sessions.
#include "platform/form_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recording_logic.h"

namespace {

using dialogs_test::Command;
using dialogs_test::RecordingLogic;
using form::Control;
using form::Event;
using form::Kind;
using form::Refusal;

// A dialog with one of each kind the pages use.
const form::DialogTemplate& Sample() {
  // Gives each id the tests use one role. 10 is a sorted drop list and 11 an unsorted one
  // preloaded with "b","a". Radios 20–22 and 23–24 form two groups, each started by kGroup. Edits
  // 30 and 31 are digits-only and read-only. Then come disabled check 32, hidden button 33, plain
  // button 34, scrollbar 40, multi-select list 41 and the OK/Cancel ids 1 and 2.
  static const form::DialogTemplate t{
      500,
      u"Sample",
      200,
      100,
      u"MS Sans Serif",
      8,
      {
          Control{-1, Kind::Label, u"&Port:", 5, 5, 40, 8, form::kNone, {}},
          Control{10, Kind::Combo, u"", 50, 5, 48, 60, form::kDropList | form::kSorted, {}},
          Control{11, Kind::Combo, u"", 50, 20, 48, 60, form::kDropList, {u"b", u"a"}},
          Control{20, Kind::Radio, u"Included", 5, 40, 40, 10, form::kGroup, {}},
          Control{21, Kind::Radio, u"Excluded", 5, 50, 40, 10, form::kNone, {}},
          Control{22, Kind::Radio, u"Both", 5, 60, 40, 10, form::kNone, {}},
          Control{23, Kind::Radio, u"Reflectance", 60, 40, 40, 10, form::kGroup, {}},
          Control{24, Kind::Radio, u"Transmittance", 60, 50, 40, 10, form::kNone, {}},
          Control{30, Kind::Edit, u"", 100, 40, 40, 12, form::kDigits, {}},
          Control{31, Kind::Edit, u"", 100, 55, 40, 12, form::kReadOnly, {}},
          Control{32, Kind::CheckBox, u"Flash", 100, 70, 40, 10, form::kDisabled, {}},
          Control{33, Kind::Button, u"Refresh", 150, 5, 40, 14, form::kHidden, {}},
          Control{34, Kind::Button, u"Store", 150, 20, 40, 14, form::kNone, {}},
          Control{40, Kind::ScrollBar, u"", 5, 80, 150, 10, form::kNone, {}},
          Control{41, Kind::ListBox, u"", 150, 40, 40, 40, form::kMultiSelect, {}},
          Control{1, Kind::DefaultButton, u"OK", 150, 80, 40, 14, form::kNone, {}},
          Control{2, Kind::Button, u"Cancel", 150, 95, 40, 14, form::kNone, {}},
      }};
  return t;
}

// Sorting compares character by character, ignoring case. "COM10" comes before "COM2" because '1'
// < '2' at index 3, and "com3" lands last because '3' > '2' once case is ignored.
TEST(FormModel, SortedListsIgnoreCaseAndPutCom10BeforeCom2) {
  form::FormModel model(Sample());
  for (std::u16string_view name : {u"COM2", u"COM10", u"com3", u"COM1"}) model.AddItem(10, name);
  std::vector<std::u16string> items;
  for (int i = 0; i < model.ItemCount(10); ++i) items.push_back(model.ItemText(10, i));
  EXPECT_EQ(items, (std::vector<std::u16string>{u"COM1", u"COM10", u"COM2", u"com3"}));
  // Unsorted lists keep the resource's order.
  EXPECT_EQ(model.ItemText(11, 0), u"b");
  EXPECT_EQ(model.ItemText(11, 1), u"a");
}

TEST(FormModel, SelectionFollowsItemsInsertedBeforeIt) {
  form::FormModel model(Sample());
  // Item data 55 is stored with the item.
  model.AddItem(10, u"COM5", 55);
  model.Select(10, 0);
  // "COM1" sorts ahead of "COM5" and returns index 0. The selection moves from 0 to 1, so it still
  // names COM5, and the item data moves with it.
  EXPECT_EQ(model.AddItem(10, u"COM1"), 0);
  EXPECT_EQ(model.Selection(10), 1);
  EXPECT_EQ(model.Text(10), u"COM5");
  EXPECT_EQ(model.ItemData(10, 1), 55);
  model.Select(10, 7);  // out of range: nothing selected
  EXPECT_EQ(model.Selection(10), -1);
  EXPECT_EQ(model.Text(10), u"");
  // ResetItems empties the list.
  model.ResetItems(10);
  EXPECT_EQ(model.ItemCount(10), 0);
}

// Setters on a missing id do nothing, and getters return the empty results: "", -1 and false.
TEST(FormModel, UnknownIdsAreIgnored) {
  form::FormModel model(Sample());
  model.SetText(999, u"x");
  model.Select(999, 0);
  EXPECT_EQ(model.Text(999), u"");
  EXPECT_EQ(model.Selection(999), -1);
  EXPECT_EQ(model.AddItem(999, u"x"), -1);
  EXPECT_FALSE(model.IsEnabled(999));
  // Index 0 of the still-empty list 10 also reads as "".
  EXPECT_EQ(model.ItemText(10, 0), u"");
}

TEST(FormModel, ChildrenReportSixteenBitIdsAndTakeTexts) {
  form::FormModel model(Sample());
  ASSERT_EQ(model.ChildCount(), static_cast<int>(Sample().controls.size()));
  // The label's id of -1, read as an unsigned 16-bit value, is 65535.
  EXPECT_EQ(model.ChildId(0), 65535);  // an unaddressed label, as the platform reports it
  EXPECT_EQ(model.ChildId(1), 10);
  // SetChildText addresses by child index, which reaches the label even though it has no usable
  // id; State(-1) then finds it by id.
  model.SetChildText(0, u"Anschluss:");
  EXPECT_EQ(model.State(-1)->text, u"Anschluss:");
  model.SetChildText(1, u"ignored");  // a drop-down list has no text of its own
  EXPECT_EQ(model.Text(10), u"");
  // A model built from a plain template is not a sheet page.
  EXPECT_FALSE(model.IsSheetPage());
}

// With range 0..1008 and page 10, the highest position is 1008 − 10 + 1 = 999. So 1000 and 1008
// clamp to 999, and −5 clamps to 0.
TEST(FormModel, ScrollPositionStaysInsideRangeAndPage) {
  form::FormModel model(Sample());
  model.SetScrollRange(40, 0, 1008);
  model.SetScrollPage(40, 10);
  struct Case {
    int set, expected;
  } cases[] = {{500, 500}, {999, 999}, {1000, 999}, {1008, 999}, {-5, 0}};
  for (const Case& c : cases) {
    model.SetScrollPos(40, c.set);
    EXPECT_EQ(model.ScrollPos(40), c.expected) << c.set;
  }
}

// Init logs "d:init", and clearing the log afterwards leaves each test only its own calls.
struct SessionFixture : ::testing::Test {
  std::vector<std::string> log;
  RecordingLogic logic{Sample(), "d", log};
  form::DialogSession session{logic, form::DialogSession::Mode::Modal};
  void SetUp() override {
    session.Init();
    log.clear();
  }
};

TEST_F(SessionFixture, RadioClickClearsOnlyItsGroup) {
  // 20 and 22 share a group and 24 is in the other, so the click on 22 clears 20 but not 24.
  ASSERT_EQ(session.Click(20), Refusal::None);
  ASSERT_EQ(session.Click(24), Refusal::None);
  ASSERT_EQ(session.Click(22), Refusal::None);
  const form::FormModel& m = session.Model();
  EXPECT_FALSE(m.IsChecked(20));
  EXPECT_FALSE(m.IsChecked(21));
  EXPECT_TRUE(m.IsChecked(22));
  EXPECT_TRUE(m.IsChecked(24));  // the other group keeps its choice
  EXPECT_EQ(log.back(), Command("d", 22, Event::Clicked));
  // A radio is unchecked only by checking another.
  EXPECT_EQ(session.SetChecked(22, false), Refusal::WrongKind);
  // Checking an already checked radio is accepted and changes nothing.
  EXPECT_EQ(session.SetChecked(22, true), Refusal::None);
  EXPECT_TRUE(m.IsChecked(22));
}

// Each case is one operator action the model must refuse with the matching reason, without calling
// the logic.
TEST_F(SessionFixture, OperatorInputIsRefusedWhereThePlatformRefusesIt) {
  struct Case {
    const char* what;
    Refusal (*act)(form::DialogSession&);
    Refusal expected;
  } cases[] = {
      {"hidden button", [](form::DialogSession& s) { return s.Click(33); }, Refusal::Hidden},
      {"disabled check box", [](form::DialogSession& s) { return s.Click(32); }, Refusal::Disabled},
      {"missing control", [](form::DialogSession& s) { return s.Click(77); },
       Refusal::NoSuchControl},
      {"letters in a digits edit", [](form::DialogSession& s) { return s.TypeText(30, u"1a"); },
       Refusal::NotDigits},
      {"read-only edit", [](form::DialogSession& s) { return s.TypeText(31, u"1"); },
       Refusal::ReadOnly},
      {"typing into a drop-down list",
       [](form::DialogSession& s) { return s.TypeText(10, u"COM1"); }, Refusal::WrongKind},
      {"item past the end", [](form::DialogSession& s) { return s.SelectItem(11, 2); },
       Refusal::NoSuchItem},
      {"item text not there", [](form::DialogSession& s) { return s.SelectItemByText(11, u"zz"); },
       Refusal::NoSuchItem},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.act(session), c.expected) << c.what;
  }
  EXPECT_TRUE(log.empty()) << "a refused action reached the logic: " << log.front();
  // The refused "1a" left edit 30 empty, not holding a partial "1".
  EXPECT_EQ(session.Model().Text(30), u"");
}

TEST_F(SessionFixture, EditsSelectionsAndScrollsReachOnCommand) {
  // One typed text logs EditChange and then KillFocus, as the expected log shows.
  ASSERT_EQ(session.TypeText(30, u"250"), Refusal::None);
  // "A" matches item "a", index 1 of the unsorted list, because matching ignores case.
  ASSERT_EQ(session.SelectItemByText(11, u"A"), Refusal::None);  // ignoring case
  session.Model().SetScrollRange(40, 0, 1008);
  session.Model().SetScrollPage(40, 10);
  // The thumb drag to 2000 clamps to 999 (range 0..1008, page 10). The line request that follows
  // logs an event but keeps 999.
  ASSERT_EQ(session.ScrollBy(40, Event::ScrollThumbTrack, 2000), Refusal::None);
  ASSERT_EQ(session.ScrollBy(40, Event::ScrollLineLeft, 0), Refusal::None);
  EXPECT_EQ(session.Model().Text(30), u"250");
  EXPECT_EQ(session.Model().Selection(11), 1);
  EXPECT_EQ(session.Model().ScrollPos(40), 999);  // a line request leaves the position
  EXPECT_EQ(log, (std::vector<std::string>{
                     Command("d", 30, Event::EditChange), Command("d", 30, Event::KillFocus),
                     Command("d", 11, Event::SelChange), Command("d", 40, Event::ScrollThumbTrack),
                     Command("d", 40, Event::ScrollLineLeft)}));
}

TEST_F(SessionFixture, MultiSelectListKeepsEverySelectedItem) {
  for (std::u16string_view f : {u"A.DAT", u"B.DAT", u"C.DAT"}) session.Model().AddItem(41, f);
  // Selecting 2 and then 0 keeps both; Selections returns them in ascending order.
  ASSERT_EQ(session.SelectItem(41, 2), Refusal::None);
  ASSERT_EQ(session.SelectItem(41, 0), Refusal::None);
  EXPECT_EQ(session.Model().Selections(41), (std::vector<int>{0, 2}));
}

// Each case runs one action on a fresh modal session and checks the ended flag, the result and the
// logic calls. Cancel and Escape end with 2 without calling the logic. A refused validation leaves
// the session open with result 0.
TEST(DialogSession, ButtonsEndTheDialogAsThePlatformDoes) {
  struct Case {
    const char* what;
    bool accept;
    Refusal (*act)(form::DialogSession&);
    bool ended;
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {"OK",
       true,
       [](form::DialogSession& s) { return s.Click(1); },
       true,
       1,
       {"d:validate", "d:ok"}},
      {"OK refused by validation",
       false,
       [](form::DialogSession& s) { return s.Click(1); },
       false,
       0,
       {"d:validate"}},
      {"Enter presses the default button",
       true,
       [](form::DialogSession& s) { return s.Enter(); },
       true,
       1,
       {"d:validate", "d:ok"}},
      {"Cancel", true, [](form::DialogSession& s) { return s.Click(2); }, true, 2, {}},
      {"Escape", true, [](form::DialogSession& s) { return s.Escape(); }, true, 2, {}},
      {"another button",
       true,
       [](form::DialogSession& s) { return s.Click(34); },
       false,
       0,
       {Command("d", 34, Event::Clicked)}},
  };
  // A fresh logic and log per case keep one case's accept flag and calls out of the next.
  for (const Case& c : cases) {
    std::vector<std::string> log;
    RecordingLogic logic(Sample(), "d", log);
    // accept decides whether validation passes.
    logic.accept = c.accept;
    form::DialogSession session(logic, form::DialogSession::Mode::Modal);
    session.Init();
    // Drops the "d:init" entry from Init.
    log.clear();
    EXPECT_EQ(c.act(session), Refusal::None) << c.what;
    EXPECT_EQ(session.Ended(), c.ended) << c.what;
    EXPECT_EQ(session.Result(), c.result) << c.what;
    EXPECT_EQ(log, c.calls) << c.what;
    // Once ended, the session refuses further clicks as NotRunning.
    if (session.Ended()) {
      EXPECT_EQ(session.Click(34), Refusal::NotRunning) << c.what;
    }
  }
}

// With no controls, the default button falls back to kIdOk. Enter then validates and ends as OK;
// the log keeps "d:init" because it is not cleared.
TEST(DialogSession, EnterWithoutADefaultButtonIsTheDialogsOwnOk) {
  static const form::DialogTemplate bare{501, u"Bare", 50, 50, u"MS Sans Serif", 8, {}};
  std::vector<std::string> log;
  RecordingLogic logic(bare, "d", log);
  form::DialogSession session(logic, form::DialogSession::Mode::Modal);
  session.Init();
  EXPECT_EQ(session.DefaultButton(), form::kIdOk);
  EXPECT_EQ(session.Enter(), Refusal::None);
  EXPECT_EQ(session.Result(), form::kIdOk);
  EXPECT_EQ(log, (std::vector<std::string>{"d:init", "d:validate", "d:ok"}));
}

// In modeless mode Escape does not end the session; it reaches the logic as a click on id 2.
TEST(DialogSession, ModelessButtonsGoToTheLogic) {
  std::vector<std::string> log;
  RecordingLogic logic(Sample(), "m", log);
  form::DialogSession session(logic, form::DialogSession::Mode::Modeless);
  session.Init();
  EXPECT_EQ(session.Escape(), Refusal::None);
  EXPECT_FALSE(session.Ended());
  EXPECT_EQ(log.back(), Command("m", 2, Event::Clicked));
}

// A sheet over recording pages.
class TestSheet : public form::SheetLogic {
 public:
  // Builds up to three recording pages named p0, p1, p2, each with its own template so the tab
  // texts differ.
  TestSheet(std::vector<std::string>& log, int pages, int start) : start_(start) {
    static const form::DialogTemplate page0{600, u"First", 100, 100, u"MS Sans Serif", 8, {}};
    static const form::DialogTemplate page1{601, u"Second", 100, 100, u"MS Sans Serif", 8, {}};
    static const form::DialogTemplate page2{602, u"Third", 100, 100, u"MS Sans Serif", 8, {}};
    const form::DialogTemplate* templates[] = {&page0, &page1, &page2};
    for (int i = 0; i < pages; ++i) {
      std::string name = "p";
      name += std::to_string(i);
      pages_.push_back(std::make_unique<RecordingLogic>(*templates[i], name, log));
    }
    log_ = &log;
  }
  std::u16string Caption() const override { return u"Sheet"; }
  int PageCount() const override { return static_cast<int>(pages_.size()); }
  form::DialogLogic& Page(int index) override { return *pages_[static_cast<std::size_t>(index)]; }
  // Gives typed access to a page so tests can flip its accept flag.
  RecordingLogic& Recording(int index) { return *pages_[static_cast<std::size_t>(index)]; }
  int StartPage() const override { return start_; }
  // Logs the tab count so the order of sheet and page init can be checked.
  void OnInitSheet(form::SheetTabs& tabs) override {
    log_->push_back("sheet:init:" + std::to_string(tabs.TabCount()));
  }

 private:
  int start_;
  std::vector<std::string>* log_ = nullptr;
  std::vector<std::unique_ptr<RecordingLogic>> pages_;
};

// Start page 1 with only one page falls back to page 0; the page's init is logged before the
// sheet's.
TEST(SheetSession, StartPageBeyondTheLastShowsTheFirst) {
  std::vector<std::string> log;
  TestSheet logic(log, 1, 1);
  form::SheetSession sheet(logic);
  sheet.Start();
  EXPECT_EQ(sheet.Current(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"p0:init", "sheet:init:1"}));
  EXPECT_EQ(sheet.TabText(0), u"First");
}

// The sheet starts on page 2, and the switch to tab 0 initialises page 0. OK validates only the
// current page (p2), then applies the shown pages p0 and p2 in tab order.
TEST(SheetSession, OkAppliesEveryShownPageInTabOrder) {
  std::vector<std::string> log;
  TestSheet logic(log, 3, 2);
  form::SheetSession sheet(logic);
  sheet.Start();
  ASSERT_TRUE(sheet.SelectTab(0));
  ASSERT_TRUE(sheet.SelectTab(2));  // shown already: no second init
  log.clear();
  ASSERT_TRUE(sheet.Ok());
  EXPECT_EQ(sheet.Result(), form::kIdOk);
  // Page 1 was never shown: it applies nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"p2:validate", "p0:ok", "p2:ok"}));
  // Page 1 was never shown, so it has no session.
  EXPECT_EQ(sheet.PageIfShown(1), nullptr);
}

TEST(SheetSession, ValidationKeepsTheSheetOnThePage) {
  std::vector<std::string> log;
  TestSheet logic(log, 2, 0);
  form::SheetSession sheet(logic);
  sheet.Start();
  // While page 0 fails validation, both the tab change and OK are refused and the sheet stays
  // open.
  logic.Recording(0).accept = false;
  EXPECT_FALSE(sheet.SelectTab(1));
  EXPECT_EQ(sheet.Current(), 0);
  EXPECT_FALSE(sheet.Ok());
  EXPECT_FALSE(sheet.Ended());
  logic.Recording(0).accept = true;
  log.clear();
  // Cancel ends the sheet with kIdCancel without calling any page.
  sheet.Cancel();
  EXPECT_EQ(sheet.Result(), form::kIdCancel);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(sheet.ApplyEnabled());
}

TEST(SheetSession, PagesSetTheirOwnTabText) {
  std::vector<std::string> log;
  TestSheet logic(log, 2, 1);
  form::SheetSession sheet(logic);
  sheet.Start();
  // The current page's model is a sheet page. Setting its own tab text updates the sheet's tab,
  // and FindTab matches "zweite" ignoring case.
  form::FormModel& page = sheet.CurrentPage().Model();
  EXPECT_TRUE(page.IsSheetPage());
  page.SetTabText(u"Zweite");
  EXPECT_EQ(sheet.TabText(1), u"Zweite");
  EXPECT_EQ(sheet.FindTab(u"zweite"), 1);
  sheet.SetTabText(5, u"none");  // no such tab: no effect
  EXPECT_EQ(sheet.TabText(0), u"First");
  page.End(1);  // pages never end
  EXPECT_FALSE(page.Ended());
}

}  // namespace
