// Tests of the TVK status page in the configuration sheet, with the scripted operator.
#include "tvk/status_page.h"

#include <fstream>

#include "core/text.h"
#include "tvk_test_rig.h"

namespace {

namespace act = plat::test::act;

// Fixture on TvkRig whose helpers queue operator actions for one sheet, read back the windows
// captured in the first UI log record, and change the simulated instrument while that sheet is
// still open.
class StatusPage : public TvkRig {
 protected:
  // Shows the sheet as Instrument_Configure does (start page 1) with `actions`.
  int ShowSheet(std::vector<plat::test::Action> actions) {
    // The actions are queued with the scripted operator before the sheet exists, so DoModal
    // consumes them in the order given.
    ui.Sheet(std::move(actions));
    // Index 1 is the second tab, "Current Status" when the port is open (see the tabs check
    // below). The value returned is DoModal's result, for example form::kIdOk after act::Ok.
    return family.BuildSheet(u"TVK Configuration", 1)->DoModal();
  }
  // View 0 is the page as first shown, and each act::Capture appends one more view. An n past the
  // end records a failure together with the operator report, then falls back to the last view.
  const plat::test::WindowView& View(std::size_t n) {
    const auto& opened = ui.Log().at(0).opened;
    EXPECT_LT(n, opened.size()) << ui.Report();
    return opened.at(std::min(n, opened.size() - 1));
  }
  // The three status fields as one value, so a single comparison covers model, serial and filter.
  struct Fields {
    std::u16string model, serial, filter;
    bool operator==(const Fields&) const = default;
  };
  Fields FieldsOf(const plat::test::WindowView& v) {
    return {v.Text(CGeneralDlg::kModelField), v.Text(CGeneralDlg::kSerialField),
            v.Text(CGeneralDlg::kFilterField)};
  }
  // Changes the instrument while the sheet is open.
  plat::test::Action Change(std::function<void(tvksim::Options&)> change) {
    // The action runs inside the sheet's modal loop, so the change lands between the scripted
    // clicks. `this` is captured so that sim is reached when the action runs, not when it is
    // built.
    return act::Call([this, change](form::Form&) { change(sim.options()); });
  }
};

// Pins dialog 9003 to a fixed layout: its header values, then each control's kind, text and
// rectangle.
TEST_F(StatusPage, DialogLayoutIsTheOneLanguageFilesAndOperatorsKnow) {
  const form::DialogTemplate& dialog = CGeneralDlg(family).Template();
  EXPECT_EQ(dialog.id, 9003);
  EXPECT_EQ(dialog.caption, u"Current Status");
  EXPECT_EQ(dialog.cx, 400);
  EXPECT_EQ(dialog.cy, 180);
  EXPECT_EQ(dialog.font, u"MS Sans Serif");
  EXPECT_EQ(dialog.pointSize, 8);
  struct Expected {
    int id;
    form::Kind kind;
    std::u16string_view text;
    std::int16_t x, y, cx, cy;
  };
  const std::vector<Expected> controls = {
      {1001, form::Kind::Label, u"Communications:", 17, 15, 63, 8},
      {6003, form::Kind::Field, u"", 98, 13, 189, 11},
      {1002, form::Kind::Label, u"Serial Number:", 17, 34, 59, 8},
      {6010, form::Kind::Field, u"", 98, 32, 97, 11},
      {1003, form::Kind::Label, u"Filter:", 17, 51, 57, 8},
      {6009, form::Kind::Field, u"", 98, 50, 138, 11},
      {1004, form::Kind::Button, u"Refresh", 321, 15, 50, 14},
  };
  // ASSERT stops the test before the loop on a count mismatch, so together with the lookups below
  // there are no extra or missing controls.
  ASSERT_EQ(dialog.controls.size(), controls.size());
  for (const Expected& e : controls) {
    SCOPED_TRACE(e.id);
    // Lookup is by id, so the order of the controls in the template is not checked.
    const form::Control* c = dialog.Find(e.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, e.kind);
    EXPECT_EQ(c->text, e.text);
    // Compared as vectors so a failure prints all four numbers at once.
    EXPECT_EQ((std::vector<int>{c->x, c->y, c->cx, c->cy}),
              (std::vector<int>{e.x, e.y, e.cx, e.cy}));
  }
}

// The port is opened before the sheet is shown, so the sheet gets both tabs and the status page
// reads the instrument when it opens.
TEST_F(StatusPage, ShowsModelSerialAndFilterWhenOpened) {
  tvksim::Options options;
  options.serialNumber = 123456;
  Instrument(options);
  OpenPort();
  EXPECT_EQ(ShowSheet({act::Ok()}), form::kIdOk);
  const auto& record = ui.Log().at(0);
  EXPECT_EQ(record.caption, u"TVK Configuration");
  EXPECT_EQ(record.tabs, (std::vector<std::u16string>{u"Communication Setup", u"Current Status"}));
  EXPECT_EQ(record.startPage, 1);
  const auto& page = View(0);
  EXPECT_EQ(page.dialogId, 9003);
  // The model comes from the identification reply, the serial from the options, and "D65" is the
  // default instrument's filter text.
  EXPECT_TRUE(FieldsOf(page) == (Fields{u"TVK62", u"123456", u"D65"}));
  EXPECT_EQ(SerialNumber(), u"123456");
  // Opening the page sends exactly these two commands, in this order, and the last read wait set
  // on the line is 500 ms.
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{" 43", "00"}));
  EXPECT_EQ(line.TimeoutLog().back().readTotalConstant, 500u);
  // A successful read shows no message box.
  EXPECT_TRUE(ui.Boxes().empty());
}

// Each case sets the filter code, clicks Refresh and captures the page. View i + 1 therefore holds
// the text after case i, because view 0 is the page as first opened.
TEST_F(StatusPage, RefreshShowsEachFilterAndKeepsTheTextForCodesWithout) {
  OpenPort();
  std::vector<plat::test::Action> actions;
  // Order matters: codes '4' and 'x' have no text, so they show whatever the case before them
  // left, "Polorized" after '2' and "UV Excluded" after '5'.
  const std::vector<std::pair<char, std::u16string>> cases = {
      {'0', u"No Filter Is Defined"},
      {'1', u"No Filter"},
      {'2', u"Polorized"},
      {'4', u"Polorized"},  // no text: the field keeps what it showed
      {'3', u"D65"},
      {'5', u"UV Excluded"},
      {'x', u"UV Excluded"},
  };
  for (const auto& [code, shown] : cases) {
    // Copied into a plain char that the lambda captures by value, because the action runs only
    // after this loop has finished.
    const char c = code;
    actions.push_back(Change([c](tvksim::Options& o) { o.filterCode = c; }));
    actions.push_back(act::Click(CGeneralDlg::kRefreshButton));
    actions.push_back(act::Capture());
  }
  actions.push_back(act::Ok());
  ShowSheet(std::move(actions));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(View(i + 1).Text(CGeneralDlg::kFilterField), cases[i].second);
  }
}

// The first Refresh runs with serial 77 and "00" silenced. After the fault's command is cleared, a
// second Refresh still shows the same not-connected texts.
TEST_F(StatusPage, InstrumentErrorShowsNotConnectedAndKeepsTheSerialAlreadyRead) {
  OpenPort();
  ShowSheet({Change([](tvksim::Options& o) {
               o.serialNumber = 77;
               o.fault.kind = tvksim::FaultKind::kSilence;
               o.fault.command = "00";
             }),
             act::Click(CGeneralDlg::kRefreshButton), act::Capture(),
             Change([](tvksim::Options& o) { o.fault.command.clear(); }),
             act::Click(CGeneralDlg::kRefreshButton), act::Capture(), act::Ok()});
  // On failure the model field carries the not-connected text and the serial and filter fields are
  // emptied.
  EXPECT_TRUE(FieldsOf(View(1)) == (Fields{u"Instrument Is Not Connected", u"", u""}));
  EXPECT_TRUE(FieldsOf(View(2)) == (Fields{u"Instrument Is Not Connected", u"", u""}));
  EXPECT_EQ(SerialNumber(), u"77");  // the identification succeeded before "00" failed
  // The failure stays on the page: no message box appears, and no sheet or dialog is shown beyond
  // this one.
  EXPECT_TRUE(ui.Boxes().empty()) << ui.Report();
  EXPECT_EQ(ui.Log().size(), 1u);
}

// Configured but never opened: the sheet is built with only the communications tab, and no command
// reaches the instrument.
TEST_F(StatusPage, WithThePortClosedTheSheetHasOnlyTheCommunicationsPage) {
  Configure();
  ShowSheet({act::Cancel()});
  EXPECT_EQ(ui.Log().at(0).tabs, std::vector<std::u16string>{u"Communication Setup"});
  EXPECT_TRUE(sim.Commands().empty());
}

// A language file in the working directory overrides the dialog caption and two labels. Entry 22
// of its string table is what the filter field shows here.
TEST_F(StatusPage, LabelsAndTabComeFromTheLanguageFile) {
  {
    // The stream closes at the end of the block, so the text is on disk before LoadLanguage reads
    // it.
    std::ofstream file("TVK62_124.007");
    file << "[Dialog9003]\nCaption=Zustand\n1001=Verbindung:\n1004=Aktualisieren\n"
            "[STRINGTABLE]\n22=Tageslicht\n";
  }
  texts.LoadLanguage(kTvkLanguageBase, 1031);
  OpenPort();
  ShowSheet({act::Ok()});
  const auto& page = View(0);
  // The status tab's title is taken from the dialog section's Caption entry.
  EXPECT_EQ(ui.Log().at(0).tabs.at(1), u"Zustand");
  EXPECT_EQ(page.Text(1001), u"Verbindung:");
  EXPECT_EQ(page.Text(1004), u"Aktualisieren");
  // Labels the file leaves out keep their built-in English text.
  EXPECT_EQ(page.Text(1002), u"Serial Number:");
  EXPECT_EQ(page.Text(CGeneralDlg::kFilterField), u"Tageslicht");
}

}  // namespace
