// The Win32 operator backend with real windows under a display, driven by the
// auto-operator thread: templates, controls, modal dialogs, property sheets,
// message boxes, the modeless window and the message pump.
#include "platform/win32/win32_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "core/serial_port.h"
#include "dialogs/comm_page.h"
#include "dialogs/configure_prompt.h"
#include "dialogs/configure_sheet.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/ui.h"
#include "platform/win32/common_controls.h"
#include "platform/win32/dialog_template.h"
#include "platform/win32/win32_form.h"
#include "support/form_contract.h"
#include "win32_auto_operator.h"

namespace {

using form::Control;
using form::Kind;
using plat::Buttons;

std::string Utf8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Matches whole lines exactly. A line with extra leading spaces or a suffix does not count, which
// is why the expected operator lines below carry the operator's own two-space indent.
bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Puts a newline after each log line so a failing check can print the whole operator log. An empty
// log gives an empty string.
std::string Joined(const std::vector<std::string>& log) {
  std::string all;
  for (const std::string& line : log) all += line + "\n";
  return all;
}

// What RunOperated hands back: the value the show callable returned, whether the auto-operator
// finished its script without error, and the log lines it wrote.
struct Operated {
  int result = 0;
  bool succeeded = false;
  std::vector<std::string> log;
};

// Shows windows on this thread while the auto-operator answers them from `script`.
template <class Show>
Operated RunOperated(std::string_view script, Show&& show) {
  // A parse error fails the test but does not stop it. The window is still shown to an operator
  // with whatever steps the parser left, and ClosesWindowsNobodyExpected shows that such an
  // operator closes windows it was not told about.
  std::vector<autoop::Step> steps;
  std::string error;
  EXPECT_TRUE(autoop::ParseScript(script, steps, error)) << error;
  autoop::AutoOperator op(std::move(steps));
  // Start comes before show because show blocks this thread in the window's own loop until the
  // operator thread answers it. Stop comes only after show returns, and Succeeded and Log are read
  // after Stop so they cover the whole run.
  op.Start();
  Operated out;
  out.result = show();
  op.Stop();
  out.succeeded = op.Succeeded();
  out.log = op.Log();
  return out;
}

// ---- Pure helpers ------------------------------------------------------------

TEST(OpenFileNames, SplitsTheResultBuffer) {
  using namespace std::string_view_literals;
  // Each case pairs a buffer, as an open-file dialog fills it, with the paths expected from it.
  // One entry is already a full path. Several entries are a directory followed by file names,
  // joined with one backslash unless the directory ends in one, as in C:\. An empty first string
  // or an empty buffer gives no paths.
  struct Case {
    std::u16string_view buffer;
    std::vector<std::u16string> paths;
  } cases[] = {
      {u"C:\\data\\WHITESI.DAT\0\0"sv, {u"C:\\data\\WHITESI.DAT"}},
      {u"C:\\data\0A.DAT\0B.DAT\0\0"sv, {u"C:\\data\\A.DAT", u"C:\\data\\B.DAT"}},
      {u"C:\\\0A.DAT\0B.DAT\0\0"sv, {u"C:\\A.DAT", u"C:\\B.DAT"}},
      {u"\0garbage\0\0"sv, {}},
      // No closing empty string: reads up to the buffer's end and no further.
      {u"C:\\d\0A.DAT"sv, {u"C:\\d\\A.DAT"}},
      {u""sv, {}},
  };
  // Utf8 prints the buffer's embedded NULs raw; the output only serves to tell the failing case
  // apart.
  for (const Case& c : cases) {
    EXPECT_EQ(plat::win32::SplitOpenFileNames(c.buffer), c.paths) << Utf8(c.buffer);
  }
}

TEST(BoxAnswer, MapsTheSystemResultToAButtonOfTheBox) {
  // The table pins the mapping. A result naming one of the box's buttons maps to that button.
  // Anything else maps to the box's way out: OK on an OK box, No on a Yes/No box, Cancel where
  // there is Cancel. That covers Escape's IDCANCEL on an OK box, 0 when the box could not be
  // shown, and IDOK on a Yes/No box.
  struct Case {
    int result;
    Buttons buttons;
    int answer;
  } cases[] = {
      {IDOK, Buttons::Ok, form::kIdOk},
      {IDCANCEL, Buttons::Ok, form::kIdOk},  // Wine's Escape on an OK box
      {IDOK, Buttons::OkCancel, form::kIdOk},
      {IDCANCEL, Buttons::OkCancel, form::kIdCancel},
      {0, Buttons::OkCancel, form::kIdCancel},  // the box could not be shown
      {IDYES, Buttons::YesNo, form::kIdYes},
      {IDNO, Buttons::YesNo, form::kIdNo},
      {IDCANCEL, Buttons::YesNo, form::kIdNo},
      {IDCANCEL, Buttons::YesNoCancel, form::kIdCancel},
      {IDNO, Buttons::YesNoCancel, form::kIdNo},
      {IDOK, Buttons::YesNo, form::kIdNo},
  };
  // Buttons is printed as its number so a failing row can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(plat::win32::BoxAnswer(c.result, c.buttons), c.answer)
        << c.result << " " << static_cast<int>(c.buttons);
  }
}

TEST(ScrollLimits, KeepThePositionWhereAPageStillFits) {
  // Worked rows: with page 3 in 0..10, the last position where a whole page still fits is 10 - 3 +
  // 1 = 8. With page 0 the position is only kept within min..max, so -3 becomes 0 and 12 becomes
  // 10. With page 1, 4 stays 4. When max is below min (5..3) the result is min, 5.
  struct Case {
    int pos, min, max, page, expected;
  } cases[] = {
      {5, 0, 10, 0, 5},  {-3, 0, 10, 0, 0}, {12, 0, 10, 0, 10},
      {10, 0, 10, 3, 8}, {4, 2, 10, 1, 4},  {7, 5, 3, 0, 5},  // max below min
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::win32::ClampScroll(c.pos, c.min, c.max, c.page), c.expected)
        << c.pos << " in " << c.min << ".." << c.max << " page " << c.page;
  }
}

TEST(OperatorScript, ParsesEveryStep) {
  const char* script =
      "# a comment\n"
      "box OK\n"
      "box no\r\n"
      "\n"
      "dialog \"TVK Configuration\"\n"
      "dialog TVK click 1001\n"
      "  sheet tab 1\n"
      "select 1014 19200\n"
      "select 1011 \"COM \\\"A\\\" \\\\1\"\n"
      "click 2\n"
      "ok\n"
      "cancel\n"
      "key Enter\n"
      "key escape\n"
      "log\n"
      "type 1152 \"two words\"\n";
  std::vector<autoop::Step> steps;
  std::string error;
  ASSERT_TRUE(autoop::ParseScript(script, steps, error)) << error;
  ASSERT_EQ(steps.size(), 14u);
  EXPECT_EQ(steps[0].action, autoop::Action::Box);
  EXPECT_EQ(steps[0].id, IDOK);
  EXPECT_EQ(steps[1].id, IDNO);
  EXPECT_EQ(steps[2].action, autoop::Action::Dialog);
  EXPECT_EQ(steps[2].text, u"TVK Configuration");
  EXPECT_FALSE(steps[2].click);
  EXPECT_EQ(steps[2].line, 5);
  EXPECT_TRUE(steps[3].click);
  EXPECT_EQ(steps[3].id, 1001);
  EXPECT_EQ(steps[4].action, autoop::Action::Tab);
  EXPECT_EQ(steps[4].id, 1);
  // source keeps the step's own words without the leading indentation, as error messages quote it.
  EXPECT_EQ(steps[4].source, "sheet tab 1");
  EXPECT_EQ(steps[5].action, autoop::Action::Select);
  EXPECT_EQ(steps[5].id, 1014);
  EXPECT_EQ(steps[5].text, u"19200");
  EXPECT_EQ(steps[6].text, u"COM \"A\" \\1");
  EXPECT_EQ(steps[7].action, autoop::Action::Click);
  EXPECT_EQ(steps[8].action, autoop::Action::Ok);
  EXPECT_EQ(steps[9].action, autoop::Action::Cancel);
  EXPECT_EQ(steps[10].id, VK_RETURN);
  EXPECT_EQ(steps[11].id, VK_ESCAPE);
  EXPECT_EQ(steps[12].action, autoop::Action::Log);
  EXPECT_EQ(steps[13].action, autoop::Action::Type);
  EXPECT_EQ(steps[13].id, 1152);
  EXPECT_EQ(steps[13].text, u"two words");
}

TEST(OperatorScript, ParsesFocusScrollProgressAndWait) {
  // A thumb position goes into value; 0 and 65535 are accepted, and the next test rejects -1 and
  // 65536. A wait is turned from seconds into milliseconds, so 3600 becomes 3600000. A progress
  // step takes a quoted caption part as its text.
  struct Case {
    const char* script;
    autoop::Action action;
    int id;
    int request;
    int value;
    std::u16string text;
  } cases[] = {
      {"focus 6020", autoop::Action::Focus, 6020, 0, 0, u""},
      {"scroll 6017 lineleft", autoop::Action::Scroll, 6017, SB_LINELEFT, 0, u""},
      {"scroll 6017 LineRight", autoop::Action::Scroll, 6017, SB_LINERIGHT, 0, u""},
      {"scroll 6017 pageleft", autoop::Action::Scroll, 6017, SB_PAGELEFT, 0, u""},
      {"scroll 6017 pageright", autoop::Action::Scroll, 6017, SB_PAGERIGHT, 0, u""},
      {"scroll 6017 thumb 510", autoop::Action::Scroll, 6017, SB_THUMBPOSITION, 510, u""},
      {"scroll 1 thumb 0", autoop::Action::Scroll, 1, SB_THUMBPOSITION, 0, u""},
      {"scroll 1 thumb 65535", autoop::Action::Scroll, 1, SB_THUMBPOSITION, 65535, u""},
      {"progress \"UV Calibration\"", autoop::Action::Progress, 0, 0, 0, u"UV Calibration"},
      {"wait 1", autoop::Action::Wait, 0, 0, 1000, u""},
      {"wait 3600", autoop::Action::Wait, 0, 0, 3600000, u""},
  };
  for (const Case& c : cases) {
    std::vector<autoop::Step> steps;
    std::string error;
    ASSERT_TRUE(autoop::ParseScript(c.script, steps, error)) << c.script << ": " << error;
    ASSERT_EQ(steps.size(), 1u) << c.script;
    EXPECT_EQ(steps[0].action, c.action) << c.script;
    EXPECT_EQ(steps[0].id, c.id) << c.script;
    EXPECT_EQ(steps[0].request, c.request) << c.script;
    EXPECT_EQ(steps[0].value, c.value) << c.script;
    EXPECT_EQ(steps[0].text, c.text) << c.script;
    // These lines have no indentation, so source is the whole script line.
    EXPECT_EQ(steps[0].source, c.script);
  }
}

TEST(OperatorScript, RejectsMalformedStepsWithTheirLine) {
  // Every malformed scroll form shares one usage message, so the cases only differ in the line
  // they fail on.
  constexpr const char* kScrollUsage =
      "line 1: expected 'scroll <id> lineleft|lineright|pageleft|pageright|thumb <pos>'";
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"box Maybe", "line 1: unknown button 'Maybe'"},
      {"box", "line 1: box needs one button: OK, Cancel, Yes or No"},
      {"ok\nfly away", "line 2: unknown step 'fly'"},
      {"dialog", "line 1: dialog needs a caption part, optionally 'click <id>'"},
      {"dialog X press 3", "line 1: expected 'click <id>'"},
      {"dialog X click -3", "line 1: expected 'click <id>'"},
      {"click", "line 1: click needs a control id"},
      {"click 12345678901", "line 1: click needs a control id"},
      {"select 1014", "line 1: select needs a control id and an item text"},
      {"sheet 1", "line 1: expected 'sheet tab <n>'"},
      {"key tab", "line 1: key needs enter or escape"},
      {"type 1152", "line 1: type needs a control id and a text"},
      {"ok now", "line 1: ok takes nothing more"},
      {"\n\nselect 1 \"open", "line 3: unterminated quote"},
      {"focus", "line 1: focus needs a control id"},
      {"focus x", "line 1: focus needs a control id"},
      {"scroll 6017", kScrollUsage},
      {"scroll bar lineleft", kScrollUsage},
      {"scroll 6017 up", kScrollUsage},
      {"scroll 6017 lineleft 3", kScrollUsage},
      {"scroll 6017 thumb", kScrollUsage},
      {"scroll 6017 thumb -1", kScrollUsage},
      {"scroll 6017 thumb 65536", kScrollUsage},
      {"progress", "line 1: progress needs a caption part"},
      {"progress \"\"", "line 1: progress needs a caption part"},
      {"progress UV Calibration", "line 1: progress needs a caption part"},
      {"wait", "line 1: wait needs seconds from 1 to 3600"},
      {"wait 0", "line 1: wait needs seconds from 1 to 3600"},
      {"wait 3601", "line 1: wait needs seconds from 1 to 3600"},
      {"wait 2.5", "line 1: wait needs seconds from 1 to 3600"},
  };
  for (const Case& c : cases) {
    // The vector starts with one step, so the size check after the parse shows that a failed
    // ParseScript neither clears nor appends to it.
    std::vector<autoop::Step> steps{autoop::Step{}};
    std::string error;
    EXPECT_FALSE(autoop::ParseScript(c.script, steps, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
    EXPECT_EQ(steps.size(), 1u) << "steps are left alone on failure";
  }
}

// ---- Templates and controls over real windows ------------------------------------

// One control of each kind, with the styles that change the window created.
const form::DialogTemplate& AllKinds() {
  // Each control kind appears once, with the flags that CreatesEachControlWithItsClassStyleAndId
  // then finds as window styles. Two labels share id -1 and 112 is hidden, so duplicate ids and
  // hidden controls can be tested. The combo's items are given unsorted so kSorted has to reorder
  // them. The template is a function-local static, so it outlives every window built from it.
  static const form::DialogTemplate t{
      500,
      u"All Kinds",
      220,
      150,
      u"MS Sans Serif",
      8,
      {
          Control{-1, Kind::Label, u"Plain label", 5, 5, 60, 8},
          Control{101, Kind::Field, u"field", 70, 5, 60, 10},
          Control{102, Kind::Edit, u"", 5, 20, 60, 12, form::kDigits},
          Control{103, Kind::Button, u"Push", 70, 20, 40, 14, form::kDisabled},
          Control{104, Kind::DefaultButton, u"Default", 115, 20, 40, 14},
          Control{105, Kind::CheckBox, u"Check", 5, 38, 60, 10},
          Control{106, Kind::Radio, u"Radio A", 70, 38, 50, 10, form::kGroup},
          Control{107, Kind::Radio, u"Radio B", 125, 38, 50, 10},
          Control{108,
                  Kind::Combo,
                  u"",
                  5,
                  52,
                  60,
                  60,
                  form::kDropList | form::kSorted,
                  {u"pear", u"Apple", u"fig"}},
          Control{109, Kind::ListBox, u"", 70, 52, 60, 40, form::kMultiSelect, {u"one", u"two"}},
          Control{110, Kind::GroupBox, u"Group", 135, 52, 80, 40},
          Control{111, Kind::ScrollBar, u"", 5, 100, 120, 10},
          Control{112, Kind::Label, u"hidden", 135, 100, 60, 8, form::kHidden},
          Control{-1, Kind::Label, u"Second unaddressed label", 5, 115, 100, 8},
      },
  };
  return t;
}

// Records what OnInit saw and every event after it.
class Recorder : public form::DialogLogic {
 public:
  // Holds the template by reference, so the template must outlive the Recorder; every template
  // function here returns a static.
  explicit Recorder(const form::DialogTemplate& t) : template_(t) {}
  const form::DialogTemplate& Template() const override { return template_; }
  // Reads combo 108's item count before the hook runs. Expecting 3 proves the template's items are
  // added before OnInit. The count stays -1 if OnInit never ran.
  void OnInit(form::Form& f) override {
    itemsAtInit = f.ItemCount(108);
    if (onInit) onInit(f);
  }
  // Collects operator events in arrival order; ForwardsOperatorEventsButNotTheProgramsOwnChanges
  // shows that the program's own changes never land here.
  void OnCommand(form::Form&, int id, form::Event event) override { events.push_back({id, event}); }
  // Counts each call and answers with validate, so a test can refuse OK or a tab change and see
  // how often it was asked.
  bool OnValidate(form::Form&) override {
    ++validations;
    return validate;
  }
  void OnOk(form::Form&) override { ++oks; }

  // Optional hook run at the end of OnInit. Tests use it to set up controls, to throw, or to end
  // the dialog before it is shown.
  std::function<void(form::Form&)> onInit;
  int itemsAtInit = -1;
  std::vector<std::pair<int, form::Event>> events;
  bool validate = true;
  int validations = 0;
  int oks = 0;

 private:
  const form::DialogTemplate& template_;
};

// dynamic_cast to a reference throws std::bad_cast if the form is not an HwndForm, so this only
// serves the Win32 backend's windows.
HWND HandleOf(form::Form& f) {
  return dynamic_cast<plat::win32::HwndForm&>(f).Handle();
}

// GetClassNameW cuts the name to the 64-character buffer and terminates it. The cast to char16_t
// relies on wchar_t being 16 bits on Windows.
std::u16string ClassName(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return reinterpret_cast<const char16_t*>(name);
}

TEST(Win32Form, CreatesEachControlWithItsClassStyleAndId) {
  Recorder logic(AllKinds());
  // ShowModeless creates and shows the window on this thread and returns an object that owns it;
  // the window lives until that object is destroyed.
  auto window = plat::SystemUi().ShowModeless(logic);
  form::Form& f = window->Window();
  HWND dialog = HandleOf(f);
  EXPECT_EQ(f.Caption(), u"All Kinds");
  EXPECT_EQ(logic.itemsAtInit, 3) << "initial items are there before OnInit";

  // Each row checks the class name and only the style bits under styleMask, so bits the controls
  // add themselves do not matter. SBS_HORZ is 0, so masking with SBS_VERT and expecting SBS_HORZ
  // proves bar 111 is horizontal. The second row for 112 checks that the hidden label lacks
  // WS_VISIBLE.
  struct Expect {
    int id;
    std::u16string_view cls;
    LONG styleMask;
    LONG style;
  } expects[] = {
      {101, u"Static", SS_SUNKEN, SS_SUNKEN},
      {102, u"Edit", ES_NUMBER, ES_NUMBER},
      {103, u"Button", WS_DISABLED | BS_TYPEMASK, WS_DISABLED | BS_PUSHBUTTON},
      {104, u"Button", BS_TYPEMASK, BS_DEFPUSHBUTTON},
      {105, u"Button", BS_TYPEMASK, BS_AUTOCHECKBOX},
      {106, u"Button", BS_TYPEMASK | WS_GROUP, BS_RADIOBUTTON | WS_GROUP},
      {107, u"Button", BS_TYPEMASK | WS_GROUP, BS_RADIOBUTTON},
      // The combo box hands WS_VSCROLL on to its list.
      {108, u"ComboBox", CBS_DROPDOWNLIST | CBS_SORT, CBS_DROPDOWNLIST | CBS_SORT},
      {109, u"ListBox", LBS_MULTIPLESEL, LBS_MULTIPLESEL},
      {110, u"Button", BS_TYPEMASK | WS_GROUP, BS_GROUPBOX | WS_GROUP},
      {112, u"Static", WS_GROUP,
       WS_GROUP},  // labels start a group, as a resource compiler marks them
      {111, u"ScrollBar", SBS_VERT, SBS_HORZ},
      {112, u"Static", WS_VISIBLE, 0},
  };
  for (const Expect& e : expects) {
    HWND control = GetDlgItem(dialog, e.id);
    ASSERT_NE(control, nullptr) << e.id;
    EXPECT_EQ(ClassName(control), e.cls) << e.id;
    EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & e.styleMask, e.style) << e.id;
  }
  // DM_GETDEFID answers with the default push button's id in its low word, here the DefaultButton
  // control 104.
  EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), 104);

  // Children in creation order, unaddressed labels as -1.
  ASSERT_EQ(f.ChildCount(), static_cast<int>(AllKinds().controls.size()));
  // Children come back in template order, so index i gives controls[i].id, including -1 for both
  // unaddressed labels.
  for (int i = 0; i < f.ChildCount(); ++i) {
    EXPECT_EQ(f.ChildId(i), AllKinds().controls[static_cast<std::size_t>(i)].id) << i;
  }
  // One past the last child answers -1, the same value an unaddressed label has.
  EXPECT_EQ(f.ChildId(f.ChildCount()), -1);
  // Index 13 is the last control, the second unaddressed label, which follows label 112 among the
  // dialog's children. Index 99 names no child and changes nothing. Text(-1) finds the first label
  // with that id, so the relabelled one is read through its neighbour 112 instead.
  f.SetChildText(13, u"relabelled");
  f.SetChildText(99, u"nowhere");
  EXPECT_EQ(f.Text(-1), u"Plain label") << "the first of the shared id";
  EXPECT_EQ(plat::win32::WindowText(GetWindow(GetDlgItem(dialog, 112), GW_HWNDNEXT)),
            u"relabelled");
  EXPECT_FALSE(f.IsSheetPage());
}

TEST(Win32Form, ReadsAndWritesControls) {
  Recorder logic(AllKinds());
  auto window = plat::SystemUi().ShowModeless(logic);
  form::Form& f = window->Window();

  // Round-trips non-ASCII text to show that UTF-16 reaches the window text and comes back
  // unchanged.
  f.SetText(101, u"Grüße");
  EXPECT_EQ(f.Text(101), u"Grüße");
  EXPECT_TRUE(f.IsVisible(101));
  f.Show(101, false);
  EXPECT_FALSE(f.IsVisible(101));
  EXPECT_FALSE(f.IsVisible(112));
  EXPECT_FALSE(f.IsEnabled(103));
  f.Enable(103, true);
  EXPECT_TRUE(f.IsEnabled(103));
  f.SetCheck(105, true);
  EXPECT_TRUE(f.IsChecked(105));
  f.SetCheck(105, false);
  EXPECT_FALSE(f.IsChecked(105));

  // Sorted combo, case-insensitive, with item data.
  EXPECT_EQ(f.ItemText(108, 0), u"Apple");
  // The sorted combo orders case-insensitively, so pear, Apple, fig become Apple, fig, pear.
  // banana goes in at index 1, AddItem returns that index, and its data 42 stays with it. The
  // count becomes 4, and index 3 is pear.
  EXPECT_EQ(f.AddItem(108, u"banana", 42), 1);
  EXPECT_EQ(f.ItemData(108, 1), 42);
  EXPECT_EQ(f.ItemCount(108), 4);
  EXPECT_EQ(f.Selection(108), -1);
  f.Select(108, 3);
  EXPECT_EQ(f.Selection(108), 3);
  EXPECT_EQ(f.Text(108), u"pear");
  // Selecting 17 in a four-item list clears the selection. Out-of-range ItemText and ItemData
  // answer "" and 0 rather than failing.
  f.Select(108, 17);
  EXPECT_EQ(f.Selection(108), -1) << "an index beyond the list clears the selection";
  EXPECT_EQ(f.ItemText(108, 9), u"");
  EXPECT_EQ(f.ItemData(108, 9), 0);
  f.ResetItems(108);
  EXPECT_EQ(f.ItemCount(108), 0);

  // Multi-select list.
  EXPECT_TRUE(f.Selections(109).empty());
  // In the multi-select list each Select adds to the selection, and -1 clears all of it.
  f.Select(109, 0);
  f.Select(109, 1);
  EXPECT_EQ(f.Selections(109), (std::vector<int>{0, 1}));
  f.Select(109, -1);
  EXPECT_TRUE(f.Selections(109).empty());

  // Scroll bar: positions beyond the last full page are pulled back.
  f.SetScrollRange(111, 0, 100);
  f.SetScrollPage(111, 10);
  f.SetScrollPos(111, 50);
  EXPECT_EQ(f.ScrollPos(111), 50);
  f.SetScrollPos(111, 500);
  EXPECT_EQ(f.ScrollPos(111), 91);

  // Ids the template does not have are ignored.
  f.SetText(999, u"x");
  EXPECT_EQ(f.Text(999), u"");
  EXPECT_EQ(f.AddItem(999, u"x", 0), -1);
  EXPECT_EQ(f.AddItem(101, u"x", 0), -1) << "a static has no items";
  EXPECT_EQ(f.Selection(999), -1);
  EXPECT_EQ(f.ScrollPos(999), 0);
  EXPECT_FALSE(f.IsEnabled(999));
}

TEST(Win32Form, ForwardsOperatorEventsButNotTheProgramsOwnChanges) {
  Recorder logic(AllKinds());
  // Changes made in OnInit, while the window is being set up, must not come back as events, even
  // though the edit sends EN_CHANGE for them.
  logic.onInit = [](form::Form& f) {
    f.SetText(102, u"12");  // fires EN_CHANGE inside the edit: no operator event
    f.SetScrollRange(111, 0, 20);
    f.SetScrollPage(111, 5);
  };
  auto window = plat::SystemUi().ShowModeless(logic);
  form::Form& f = window->Window();
  HWND dialog = HandleOf(f);
  EXPECT_TRUE(logic.events.empty());

  // After setup the program's own SetText is still silent. SetWindowTextW on the edit bypasses the
  // form, so it counts as an operator's change.
  f.SetText(102, u"34");
  EXPECT_TRUE(logic.events.empty());
  SetWindowTextW(GetDlgItem(dialog, 102), L"56");  // as if typed
  // BM_CLICK toggles the auto check box. The expected list has the edit's KillFocus between its
  // change and this click.
  SendMessageW(GetDlgItem(dialog, 105), BM_CLICK, 0, 0);
  // These WM_COMMAND messages stand in for the notifications the list controls would send.
  // CBN_DROPDOWN has no form event and must be dropped.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(108, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, 108)));
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(109, LBN_DBLCLK),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, 109)));
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(108, CBN_DROPDOWN),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, 108)));  // no event of ours
  HWND bar = GetDlgItem(dialog, 111);
  // Four scroll requests arrive for bar 111. Recorder moves nothing, so the bar is still at 0
  // afterwards.
  SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(bar));
  SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), reinterpret_cast<LPARAM>(bar));
  SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), reinterpret_cast<LPARAM>(bar));
  SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));

  using E = form::Event;
  const std::vector<std::pair<int, E>> expected{
      {102, E::EditChange}, {102, E::KillFocus},     {105, E::Clicked},
      {108, E::SelChange},  {109, E::DoubleClicked}, {111, E::ScrollPageRight},
      {111, E::Scroll},     {111, E::Scroll},        {111, E::Scroll},
  };
  EXPECT_EQ(logic.events, expected);
  EXPECT_TRUE(f.IsChecked(105));
  EXPECT_EQ(f.ScrollPos(111), 0) << "page and end requests leave the moving to the logic";
}

TEST(Win32Ui, WaitCursorIsCountedAndSurvivesTheNextSetCursor) {
  Recorder logic(AllKinds());
  auto window = plat::SystemUi().ShowModeless(logic);
  HWND dialog = HandleOf(window->Window());
  // LoadCursorW with a null instance returns the shared system cursor, so its handle can be
  // compared with GetCursor.
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  {
    // Wait cursors are counted: when the inner one ends, the outer one still holds the wait
    // cursor. The test then sets the arrow by hand and sends WM_SETCURSOR as a mouse move over the
    // client area would, and the dialog must put the wait cursor back. Once the outer one ends,
    // the arrow returns.
    plat::WaitCursor outer(plat::SystemUi());
    { plat::WaitCursor inner(plat::SystemUi()); }
    EXPECT_EQ(GetCursor(), wait) << "one wait cursor is still held";
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendMessageW(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), wait);
  }
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

// ---- The form layer's contract, with real controls --------------------------------

// Does what an operator does to a real window: mouse clicks, focus moves,
// typing (as a paste, which the text limit cuts), list choices, scroll requests, keys.
void Operate(form::Form& window, const contract::Step& step) {
  using Op = contract::Step::Op;
  // Each case acts on the control named by step.id, found by its id among the dialog's children.
  HWND dialog = HandleOf(window);
  HWND control = GetDlgItem(dialog, step.id);
  switch (step.op) {
    case Op::Click:
      // A press is sent as mouse down then up at client point (3,3) rather than BM_CLICK, so the
      // control's own mouse and focus handling runs.
      SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
      SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
      break;
    case Op::Type: {
      // For a combo box GetComboBoxInfo succeeds and hwndItem is its edit child, so the typing
      // goes there; for a plain edit the call fails and the control itself is used. Select-all
      // followed by EM_REPLACESEL works like a paste over the old text, so the edit's text limit
      // applies. TRUE lets the change be undone.
      HWND edit = control;
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      if (GetComboBoxInfo(control, &info)) edit = info.hwndItem;
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      const std::u16string text = step.text;
      SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
      break;
    }
    case Op::Select:
      SetFocus(control);
      // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE an operator's choice would cause
      // is sent to the dialog by hand.
      SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(step.value), 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(step.id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(control));
      break;
    case Op::Scroll: {
      SetFocus(control);
      // The form's scroll request events are mapped back to SB_ codes, and any other request
      // becomes SB_ENDSCROLL. step.value goes in the high word, where the thumb codes carry the
      // position.
      WORD code = SB_ENDSCROLL;
      switch (step.request) {
        case form::Event::ScrollLineLeft:
          code = SB_LINELEFT;
          break;
        case form::Event::ScrollLineRight:
          code = SB_LINERIGHT;
          break;
        case form::Event::ScrollPageLeft:
          code = SB_PAGELEFT;
          break;
        case form::Event::ScrollPageRight:
          code = SB_PAGERIGHT;
          break;
        case form::Event::ScrollThumbTrack:
          code = SB_THUMBTRACK;
          break;
        case form::Event::ScrollThumbPosition:
          code = SB_THUMBPOSITION;
          break;
        default:
          break;
      }
      SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(code, step.value),
                   reinterpret_cast<LPARAM>(control));
      break;
    }
    case Op::Focus:
      SetFocus(control);
      break;
    case Op::Escape: {
      // The key is posted, not sent, so it travels through the pump below as a real key press
      // would. It goes to the focused control, or to the dialog when nothing has the focus.
      HWND focus = GetFocus();
      PostMessageW(focus != nullptr ? focus : dialog, WM_KEYDOWN, VK_ESCAPE, 0);
      break;
    }
    // The Program* steps act through the form's own API, as the program would, so the cases can
    // check that these changes raise no operator events.
    case Op::ProgramFocus:
      window.SetFocus(step.id);
      break;
    case Op::ProgramRadio:
      // Makes step.id the checked radio in the group from kIncluded to kBoth.
      window.CheckRadioButton(contract::kIncluded, contract::kBoth, step.id);
      break;
    case Op::ProgramText:
      window.SetText(step.id, step.text);
      break;
  }
  // Pumping after every step delivers posted messages, such as the Escape key, before the next
  // step or the final checks.
  plat::SystemUi().PumpMessages();
}

TEST(FormContract, Win32) {
  // Each contract case gets a fresh logic and window so nothing carries over. After its steps,
  // three things must match the case: the events heard, the snapshot of the controls, and whether
  // the window is still visible.
  for (const contract::Case& c : contract::Cases()) {
    contract::Logic logic;
    auto window = plat::SystemUi().ShowModeless(logic);
    for (const contract::Step& step : c.steps) Operate(window->Window(), step);
    EXPECT_EQ(logic.events, c.events) << c.name;
    EXPECT_EQ(contract::Snapshot(window->Window(), window->Closed()), c.state) << c.name;
    EXPECT_EQ(IsWindowVisible(HandleOf(window->Window())) != FALSE, !window->Closed()) << c.name;
  }
}

TEST(FormContract, Win32FocusLeavingTheWindowIsNoLoss) {
  // Two windows live on this thread. Moving the focus from this window's edit to the other
  // window's Apply button must raise no event. Neither may destroying the window while its edit
  // has the focus. The streamed front() is only evaluated when a check fails.
  contract::Logic logic;
  contract::Logic other;
  auto window = plat::SystemUi().ShowModeless(logic);
  HWND edit = GetDlgItem(HandleOf(window->Window()), contract::kEdit);
  {
    // elsewhere lives only in this block, so its window is gone before the second part of the
    // test.
    auto elsewhere = plat::SystemUi().ShowModeless(other);
    SetFocus(edit);
    // Another top-level window takes the focus (as another application would).
    SetFocus(GetDlgItem(HandleOf(elsewhere->Window()), contract::kApply));
    plat::SystemUi().PumpMessages();
    EXPECT_TRUE(logic.events.empty()) << logic.events.front();
  }
  SetFocus(edit);
  window.reset();  // the window closes with the focus in its edit
  EXPECT_TRUE(logic.events.empty()) << logic.events.front();
}

TEST(FormContract, Win32RadiosAndLabelsStartGroups) {
  contract::Logic logic;
  auto window = plat::SystemUi().ShowModeless(logic);
  HWND dialog = HandleOf(window->Window());
  // The arrow keys stay in a group: past its last radio they wrap back to
  // its start (the label or group box, or the first radio after it).
  struct Case {
    int from;
    std::vector<HWND> wrapsTo;
  } cases[] = {
      {contract::kBoth,
       {GetWindow(GetDlgItem(dialog, contract::kIncluded), GW_HWNDPREV),
        GetDlgItem(dialog, contract::kIncluded)}},
      {contract::kTransmittance,
       {GetDlgItem(dialog, 100), GetDlgItem(dialog, contract::kReflectance)}},
  };
  for (const Case& c : cases) {
    // GetNextDlgGroupItem with FALSE steps forward. From a group's last radio it wraps to the
    // group's first item, so either listed handle is accepted.
    HWND next = GetNextDlgGroupItem(dialog, GetDlgItem(dialog, c.from), FALSE);
    EXPECT_NE(std::find(c.wrapsTo.begin(), c.wrapsTo.end(), next), c.wrapsTo.end()) << c.from;
  }
}

TEST(Win32Ui, ModelessWindowStaysInFrontOfItsOwnerAndEndCloses) {
  Recorder ownerLogic(AllKinds());
  // The second window is given the first as its owner form, which must become its Win32 owner. End
  // on a modeless window closes it at once, while the object holding it still exists.
  auto owner = plat::SystemUi().ShowModeless(ownerLogic);
  contract::Logic logic;
  auto window = plat::SystemUi().ShowModeless(logic, &owner->Window());
  HWND progress = HandleOf(window->Window());
  EXPECT_EQ(GetWindow(progress, GW_OWNER), HandleOf(owner->Window()));
  window->Window().End(form::kIdCancel);
  EXPECT_TRUE(window->Closed());
  EXPECT_FALSE(IsWindowVisible(progress));
}

TEST(Win32Ui, OpenFilesReturnsEveryChosenPath) {
  // The dialog requires existing files and paths, so both files are created in the working
  // directory first and removed at the end.
  std::ofstream("W32A.DAT") << "a";
  std::ofstream("W32B.DAT") << "b";
  const plat::OpenFileOptions options{.title = u"Open Tiles",
                                      .filter = {{u"White Tile Files", u"*.DAT"}},
                                      .multiSelect = true,
                                      .fileMustExist = true,
                                      .pathMustExist = true,
                                      .hideReadOnly = true};
  // paths starts with a marker entry. A successful choice must replace the whole list; a cancelled
  // one must leave it as it is.
  std::vector<std::u16string> paths{u"untouched"};
  wchar_t before[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  // After script unescaping, control 1148 of the dialog titled "Open Tiles" gets the text
  // "W32A.DAT" "W32B.DAT", with the quotes. Then OK is pressed.
  const Operated chosen =
      RunOperated("dialog \"Open Tiles\"\ntype 1148 \"\\\"W32A.DAT\\\" \\\"W32B.DAT\\\"\"\nok\n",
                  [&] { return plat::SystemUi().OpenFiles(nullptr, options, paths) ? 1 : 0; });
  EXPECT_TRUE(chosen.succeeded) << Joined(chosen.log);
  EXPECT_EQ(chosen.result, 1);
  ASSERT_EQ(paths.size(), 2u) << Joined(chosen.log);
  // Each returned path is full, so the name is the part after the last backslash. The names are
  // sorted because the test does not fix the order of the paths.
  std::vector<std::u16string> names;
  for (const std::u16string& path : paths) {
    EXPECT_GT(path.rfind(u'\\'), 0u) << "a full path";
    names.push_back(path.substr(path.rfind(u'\\') + 1));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"W32A.DAT", u"W32B.DAT"}));
  wchar_t after[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::wstring(after), std::wstring(before)) << "the dialog keeps the current directory";

  const Operated cancelled = RunOperated("dialog \"Open Tiles\"\ncancel\n", [&] {
    return plat::SystemUi().OpenFiles(nullptr, options, paths) ? 1 : 0;
  });
  EXPECT_EQ(cancelled.result, 0);
  EXPECT_EQ(paths.size(), 2u) << "a cancelled choice leaves the list alone";
  std::remove("W32A.DAT");
  std::remove("W32B.DAT");
}

TEST(Win32Ui, ModelessWindowLivesAsLongAsItsObject) {
  // The handle is kept past the object's scope. Once the object is gone IsWindow must be false, so
  // the object owns and destroys its window.
  Recorder logic(AllKinds());
  HWND dialog = nullptr;
  {
    auto window = plat::SystemUi().ShowModeless(logic);
    dialog = HandleOf(window->Window());
    EXPECT_TRUE(IsWindowVisible(dialog));
  }
  EXPECT_FALSE(IsWindow(dialog));
}

TEST(Win32Ui, PumpDispatchesPendingMessagesAndKeepsTheQuitRequest) {
  Recorder logic(AllKinds());
  auto window = plat::SystemUi().ShowModeless(logic);
  HWND dialog = HandleOf(window->Window());
  // The click is posted, so only the pump can deliver it, giving exactly one event. The WM_QUIT
  // posted with code 7 must still be queued after the pump, where PeekMessageW finds and removes
  // it.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, 105)));
  PostQuitMessage(7);
  plat::SystemUi().PumpMessages();
  EXPECT_EQ(logic.events.size(), 1u);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

class Throwing : public Recorder {
 public:
  using Recorder::Recorder;
  // Every command throws. The test checks that the exception comes out of the call that pumped the
  // message rather than getting lost in the window procedure.
  void OnCommand(form::Form&, int, form::Event) override { throw std::runtime_error("in handler"); }
};

TEST(Win32Ui, HandlerExceptionsReachTheCallerNotTheSystem) {
  Throwing logic(AllKinds());
  auto window = plat::SystemUi().ShowModeless(logic);
  HWND dialog = HandleOf(window->Window());
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, 105)));
  // The first pump rethrows the handler's exception. The second pump must not throw again, so the
  // exception is reported exactly once. An exception from OnInit must likewise come out of
  // RunModal.
  EXPECT_THROW(plat::SystemUi().PumpMessages(), std::runtime_error);
  plat::SystemUi().PumpMessages();  // reported once

  Recorder failing(AllKinds());
  failing.onInit = [](form::Form&) { throw std::runtime_error("in OnInit"); };
  EXPECT_THROW(plat::SystemUi().RunModal(failing, nullptr), std::runtime_error);
}

// ---- Modal dialogs and message boxes --------------------------------------------

TEST(Win32Ui, ModalOkValidatesFirstAndCancelEndsWithoutOk) {
  // The OK and Cancel buttons carry IDOK and IDCANCEL, the ids the ok, cancel and key steps work
  // through.
  static const form::DialogTemplate t{501,
                                      u"Modal Check",
                                      150,
                                      60,
                                      u"MS Sans Serif",
                                      8,
                                      {Control{IDOK, Kind::DefaultButton, u"OK", 20, 35, 50, 14},
                                       Control{IDCANCEL, Kind::Button, u"Cancel", 80, 35, 50, 14},
                                       Control{201, Kind::CheckBox, u"Agree", 20, 10, 80, 10}}};
  Recorder logic(t);
  // First run: OK is refused by validation, so the dialog stays. The click on 201 shows in the
  // operator's line for the check box, and Cancel ends with kIdCancel without OnOk. The second run
  // reuses the logic with validate true: Enter presses the default OK, validation passes, and OnOk
  // runs once.
  logic.validate = false;
  // OK refused by validation keeps the dialog; the check box is then accepted.
  const Operated refused = RunOperated("dialog \"Modal Check\"\nok\nclick 201\ncancel\n",
                                       [&] { return plat::SystemUi().RunModal(logic, nullptr); });
  EXPECT_TRUE(refused.succeeded) << Joined(refused.log);
  EXPECT_EQ(refused.result, form::kIdCancel);
  EXPECT_EQ(logic.validations, 1);
  EXPECT_EQ(logic.oks, 0);
  EXPECT_TRUE(Has(refused.log, "  control 201 check \"Agree\""));

  logic.validate = true;
  const Operated accepted = RunOperated("dialog \"Modal Check\"\nkey enter\n",
                                        [&] { return plat::SystemUi().RunModal(logic, nullptr); });
  EXPECT_TRUE(accepted.succeeded) << Joined(accepted.log);
  EXPECT_EQ(accepted.result, form::kIdOk);
  EXPECT_EQ(logic.oks, 1);
}

TEST(Win32Ui, ModalDialogIsOwnedByTheFormGivenElseByTheActiveWindow) {
  static const form::DialogTemplate t{502,
                                      u"Owned",
                                      120,
                                      40,
                                      u"MS Sans Serif",
                                      8,
                                      {Control{IDCANCEL, Kind::Button, u"Cancel", 35, 20, 50, 14}}};
  Recorder ownerLogic(AllKinds());
  auto ownerWindow = plat::SystemUi().ShowModeless(ownerLogic);
  Recorder logic(t);
  // owner starts as a value different from both expected answers, the owner's handle and null, so
  // each check proves OnInit overwrote it.
  HWND owner = reinterpret_cast<HWND>(1);
  // Ending inside OnInit closes the dialog before it is shown, with that code.
  logic.onInit = [&](form::Form& f) {
    owner = GetWindow(HandleOf(f), GW_OWNER);
    f.End(form::kIdYes);
  };
  // Three runs. With an explicit owner form, that form's window owns the dialog. With no owner
  // form but the owner window active, the active window owns it. After that window is destroyed
  // and nothing is active, the dialog has no owner.
  EXPECT_EQ(plat::SystemUi().RunModal(logic, &ownerWindow->Window()), form::kIdYes);
  EXPECT_EQ(owner, HandleOf(ownerWindow->Window()));
  // Without an owner: the thread's active window, when there is one.
  SetActiveWindow(HandleOf(ownerWindow->Window()));
  EXPECT_EQ(plat::SystemUi().RunModal(logic, nullptr), form::kIdYes);
  EXPECT_EQ(owner, HandleOf(ownerWindow->Window()));
  ownerWindow.reset();
  ASSERT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(plat::SystemUi().RunModal(logic, nullptr), form::kIdYes);
  EXPECT_EQ(owner, nullptr);
}

TEST(Win32Ui, MessageBoxesAnswerWithTheButtonPressed) {
  // Each box is answered with the script's button. The operator logs caption, text and answer on
  // one line, which must match exactly.
  struct Case {
    Buttons buttons;
    const char* script;
    int answer;
    const char* logged;
  } cases[] = {
      {Buttons::Ok, "box OK", form::kIdOk, "-> OK"},
      {Buttons::OkCancel, "box Cancel", form::kIdCancel, "-> Cancel"},
      {Buttons::YesNo, "box No", form::kIdNo, "-> No"},
      {Buttons::YesNoCancel, "box Yes", form::kIdYes, "-> Yes"},
  };
  for (const Case& c : cases) {
    const Operated run = RunOperated(c.script, [&] {
      return plat::SystemUi().MessageBox(nullptr, u"Place White Tile on Port", u"Calibration",
                                         c.buttons);
    });
    EXPECT_TRUE(run.succeeded) << c.script << "\n" << Joined(run.log);
    EXPECT_EQ(run.result, c.answer) << c.script;
    EXPECT_TRUE(
        Has(run.log, std::string("box \"Calibration\" \"Place White Tile on Port\" ") + c.logged))
        << Joined(run.log);
  }
}

TEST(AutoOperator, GivesUpAndClosesAWindowItCannotAnswer) {
  std::vector<autoop::Step> steps;
  std::string error;
  // The script wants Yes, but the box shown below only has OK.
  ASSERT_TRUE(autoop::ParseScript("box Yes\n", steps, error));
  // A long wait: the box may take a while to appear on a busy machine, and the
  // operator gives up as soon as it sees the box lacks the button anyway.
  autoop::AutoOperator op(std::move(steps), {20, 30000});
  op.Start();
  // An OK box has no Yes: the operator records it and closes it instead of hanging.
  const int answer =
      plat::SystemUi().MessageBox(nullptr, u"Calibration Failed", u"TVK", Buttons::Ok);
  op.Stop();
  // Closing the OK box answers OK. The operator still reports failure, with an error naming the
  // missing button and quoting the step.
  EXPECT_EQ(answer, form::kIdOk);
  EXPECT_FALSE(op.Succeeded());
  EXPECT_TRUE(Has(op.Log(), "error: the box has no Yes button (box Yes)")) << op.LogText();
}

TEST(AutoOperator, ClosesWindowsNobodyExpected) {
  std::vector<autoop::Step> steps;
  std::string error;
  // An empty script expects no windows at all. The stray OK/Cancel box gets closed, which answers
  // Cancel, and the run fails with an "unexpected" line naming its caption.
  ASSERT_TRUE(autoop::ParseScript("", steps, error));
  autoop::AutoOperator op(std::move(steps), {20, 500});
  op.Start();
  const int answer = plat::SystemUi().MessageBox(nullptr, u"Surprise", u"Stray", Buttons::OkCancel);
  op.Stop();
  EXPECT_EQ(answer, form::kIdCancel);
  EXPECT_FALSE(op.Succeeded());
  EXPECT_TRUE(Has(op.Log(), "unexpected \"Stray\" closed")) << op.LogText();
}

// Keeps this thread's windows answering until `done` or five seconds passed.
template <class Done>
void PumpUntil(Done&& done) {
  // The five-second deadline stops a test from hanging if the operator never finishes. The 10 ms
  // sleep gives the operator thread time between pumps. done is checked first, so a condition that
  // already holds returns at once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < end) {
    plat::SystemUi().PumpMessages();
    Sleep(10);
  }
}

TEST(AutoOperator, ScrollsABarAsItsArrowsTrackAndThumbWould) {
  using form::Event;
  // OnInit gives the bar range 0..100 and page 10. A thumb step sends tracking, then the final
  // position, then the end, and the bar lands on the position. Line and page steps send the
  // request and then the end; Recorder moves nothing, so the bar stays at 0. Only events of
  // control 111 are compared.
  struct Case {
    const char* step;
    std::vector<Event> events;  // what the owner hears, in order
    int position;               // the bar's afterwards
  } cases[] = {
      {"scroll 111 thumb 30",
       {Event::ScrollThumbTrack, Event::ScrollThumbPosition, Event::Scroll},
       30},
      // Line and page requests leave the moving to the owner: the bar stays.
      {"scroll 111 lineleft", {Event::ScrollLineLeft, Event::Scroll}, 0},
      {"scroll 111 lineright", {Event::ScrollLineRight, Event::Scroll}, 0},
      {"scroll 111 pageleft", {Event::ScrollPageLeft, Event::Scroll}, 0},
      {"scroll 111 pageright", {Event::ScrollPageRight, Event::Scroll}, 0},
  };
  for (const Case& c : cases) {
    Recorder logic(AllKinds());
    logic.onInit = [](form::Form& f) {
      f.SetScrollRange(111, 0, 100);
      f.SetScrollPage(111, 10);
    };
    auto window = plat::SystemUi().ShowModeless(logic);
    std::vector<autoop::Step> steps;
    std::string error;
    ASSERT_TRUE(autoop::ParseScript(std::string("dialog \"All Kinds\"\n") + c.step + "\nlog\n",
                                    steps, error));
    autoop::AutoOperator op(std::move(steps));
    op.Start();
    // Three steps make up the script: the dialog, the scroll, and log, which writes the bar's
    // state line checked below.
    PumpUntil([&] { return op.StepsDone() == 3; });
    op.Stop();
    EXPECT_TRUE(op.Succeeded()) << op.LogText();
    std::vector<Event> heard;
    for (const auto& [id, event] : logic.events) {
      if (id == 111) heard.push_back(event);
    }
    EXPECT_EQ(heard, c.events) << c.step;
    const std::string position = std::to_string(c.position);
    // The operator echoes each step with its result after " -> ", which here is the bar's
    // position.
    EXPECT_TRUE(Has(op.Log(), c.step + (" -> " + position))) << op.LogText();
    EXPECT_TRUE(
        Has(op.Log(), "  control 111 scrollbar \"\" pos " + position + " range 0..100 page 10"))
        << op.LogText();
  }
}

TEST(AutoOperator, AwaitsAProgressWindowUntilItClosesByItself) {
  // In the first case the window closes by itself after 1.5 seconds. In the second it stays open
  // and the operator's progress step ends in a timeout.
  struct Case {
    const char* name;
    int openMs;  // how long the window stays open; -1: until the operator closes it
    bool succeeded;
    const char* logged;
  } cases[] = {
      {"closes in time", 1500, true, "closed \"All Kinds\""},
      {"stays open", -1, false, "timeout: progress Kinds"},
  };
  for (const Case& c : cases) {
    std::vector<autoop::Step> steps;
    std::string error;
    // Without the `wait` step the operator's half a second would run out first.
    ASSERT_TRUE(autoop::ParseScript("wait 3\nprogress Kinds\n", steps, error));
    autoop::AutoOperator op(std::move(steps), {20, 500});
    op.Start();
    Recorder logic(AllKinds());
    {
      // The block ends the window's object, destroying the window if it is still open, before the
      // test waits for the operator to finish its two steps or log the expected line.
      auto window = plat::SystemUi().ShowModeless(logic);
      const auto shown = std::chrono::steady_clock::now();
      PumpUntil([&] {
        return (c.openMs >= 0 &&
                std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(c.openMs)) ||
               window->Closed();
      });
    }
    PumpUntil([&] { return op.StepsDone() == 2 || Has(op.Log(), c.logged); });
    op.Stop();
    EXPECT_EQ(op.Succeeded(), c.succeeded) << c.name << "\n" << op.LogText();
    EXPECT_TRUE(Has(op.Log(), "window \"All Kinds\"")) << c.name << "\n" << op.LogText();
    EXPECT_TRUE(Has(op.Log(), c.logged)) << c.name << "\n" << op.LogText();
    // A window the script was waiting for must never count as unexpected, whether it closed by
    // itself or timed out.
    EXPECT_FALSE(Has(op.Log(), "unexpected \"All Kinds\" closed")) << c.name;
  }
}

// ---- The real dialogs: configure prompt and configuration sheet ---------------

// A driver context over a memory serial line with ports COM3 and COM10.
struct DialogContext {
  // Members are initialised in declaration order. clock exists before serial, which takes it, and
  // serial, clock and texts all exist before context, which takes them. texts starts from an empty
  // table of built-in strings.
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  Localisation texts{std::span<const BuiltInString>{}};
  DriverContext context{serial, plat::SystemUi(), clock, texts};
  // Two ports are registered so the communication page has names to list; one test picks COM10.
  DialogContext() {
    serial.AddPort(u"COM3");
    serial.AddPort(u"COM10");
  }
};

// A language file in the working directory, removed afterwards.
class LanguageFile {
 public:
  // The file is written in binary mode so the \r\n line ends reach it as given. Only the pointer
  // is kept, so callers pass string literals. The destructor deletes the file even when a test
  // fails partway.
  LanguageFile(const char* path, const char* content) : path_(path) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~LanguageFile() { std::remove(path_); }

 private:
  const char* path_;
};

TEST(ConfigurePrompt, EnterConfiguresAndEscapeOrCancelGivesUp) {
  struct Case {
    const char* script;
    int result;
  } cases[] = {
      {"dialog TVK\nkey enter\n", form::kIdOk},
      {"dialog TVK\nkey escape\n", form::kIdCancel},
      {"dialog TVK click 2\n", form::kIdCancel},
      {"dialog TVK click 1001\n", form::kIdOk},
  };
  // Each case builds a fresh prompt on the same context. Enter and button 1001 answer OK; Escape
  // and id 2 answer Cancel. Every log must show the window, the caller's message in 1065, and 1001
  // labelled Configure.
  DialogContext dc;
  for (const Case& c : cases) {
    MBConfigureDlg prompt(dc.context, u"The instrument is not responding.", u"TVK", 9004);
    const Operated run = RunOperated(c.script, [&] { return prompt.DoModal(); });
    EXPECT_TRUE(run.succeeded) << c.script << Joined(run.log);
    EXPECT_EQ(run.result, c.result) << c.script;
    EXPECT_TRUE(Has(run.log, "window \"TVK\"")) << Joined(run.log);
    EXPECT_TRUE(Has(run.log, "  control 1065 static \"The instrument is not responding.\""));
    EXPECT_TRUE(Has(run.log, "  control 1001 button \"Configure\""));
  }
}

TEST(ConfigurePrompt, CallersCaptionAndMessageWinOverTheLanguageFile) {
  // The [Dialog1011] section matches the prompt id 1011 used below. LoadLanguage with base name
  // W32UITEST must find this file and report the code "007". The file's Caption and 1065 lose to
  // the caller's caption and message, while buttons 1066 and 2 take the file's labels.
  LanguageFile file("W32UITEST.007",
                    "[Dialog1011]\r\nCaption=Falsch\r\n1065=Falsche Nachricht\r\n"
                    "1066=Konfigurieren\r\n2=Abbrechen\r\n");
  DialogContext dc;
  dc.texts.LoadLanguage(u"W32UITEST", 1031);
  ASSERT_EQ(dc.texts.languageCode, u"007");
  MBConfigureDlg prompt(dc.context, u"Can not open commnuications port.", u"HALVANE", 1011);
  const Operated run = RunOperated("dialog HALVANE\ncancel\n", [&] { return prompt.DoModal(); });
  EXPECT_EQ(run.result, form::kIdCancel);
  EXPECT_TRUE(Has(run.log, "window \"HALVANE\"")) << Joined(run.log);
  EXPECT_TRUE(Has(run.log, "  control 1065 static \"Can not open commnuications port.\""));
  EXPECT_TRUE(Has(run.log, "  control 1066 button \"Konfigurieren\""));
  EXPECT_TRUE(Has(run.log, "  control 2 button \"Abbrechen\""));
}

// Wraps a page and records its OnInit and OnOk calls in one shared journal.
class Journaled : public form::DialogLogic {
 public:
  // Forwards every call to the wrapped page and writes "init", "validate" and "ok" entries with
  // the page's name, so tests can see the order across pages; commands are not journaled. journal_
  // is a reference, so the vector must outlive the wrapper.
  Journaled(std::unique_ptr<form::DialogLogic> inner, std::string name,
            std::vector<std::string>& journal)
      : inner_(std::move(inner)), name_(std::move(name)), journal_(journal) {}
  const form::DialogTemplate& Template() const override { return inner_->Template(); }
  void OnInit(form::Form& f) override {
    journal_.push_back("init " + name_);
    inner_->OnInit(f);
  }
  void OnCommand(form::Form& f, int id, form::Event e) override { inner_->OnCommand(f, id, e); }
  bool OnValidate(form::Form& f) override {
    journal_.push_back("validate " + name_);
    return inner_->OnValidate(f);
  }
  void OnOk(form::Form& f) override {
    journal_.push_back("ok " + name_);
    inner_->OnOk(f);
  }
  form::DialogLogic& Inner() { return *inner_; }

 private:
  std::unique_ptr<form::DialogLogic> inner_;
  std::string name_;
  std::vector<std::string>& journal_;
};

// The status page has a label, a field 301 and a check box 302; its id 9003 is also the one
// kTestRelabel gives tab 1.
const form::DialogTemplate& StatusPage() {
  static const form::DialogTemplate t{
      9003,
      u"Current Status",
      222,
      119,
      u"MS Sans Serif",
      8,
      {Control{-1, Kind::Label, u"Serial number:", 7, 9, 60, 8},
       Control{301, Kind::Field, u"", 70, 8, 100, 12},
       Control{302, Kind::CheckBox, u"Keep lamp on", 7, 30, 100, 10}}};
  return t;
}

// Each pair ties a tab index to a language-file section: tab 0 takes its caption from [Dialog9001]
// and tab 1 from [Dialog9003], as TabsAndPagesFollowTheLanguageFile checks.
constexpr TabRelabel kTestRelabel[] = {{0, 9001}, {1, 9003}};
constexpr SheetLayout kTestSheet{kTestRelabel};

// Each run owns its context and the PortSettings the communication page writes on OK. The settings
// start zeroed, so fields the page never applied read 0.
struct SheetRun {
  DialogContext dc;
  PortSettings port{};
  std::vector<std::string> journal;
  // status points into a page the sheet owns, so it can only be used while Show runs; the sheet
  // and its pages end when Show returns.
  Recorder* status = nullptr;

  // Defaults to the relabelling layout. A test may point it at another layout before Show, and
  // that layout must outlive the call.
  const SheetLayout* sheetKind = &kTestSheet;

  // Pages are added in tab order, communication as tab 0 and status as tab 1. startPage picks the
  // tab shown first, and DoModal's result is returned.
  int Show(int startPage) {
    CConfigure sheet(dc.context, u"TVK Configuration", startPage, *sheetKind);
    sheet.AddPage(std::make_unique<Journaled>(
        std::make_unique<CCommunicationSetupDlg>(dc.context, port), "comm", journal));
    auto statusPage = std::make_unique<Recorder>(StatusPage());
    status = statusPage.get();
    sheet.AddPage(std::make_unique<Journaled>(std::move(statusPage), "status", journal));
    return sheet.DoModal();
  }
};

// Starting on status, the status page inits first. Switching to tab 0 validates status before comm
// inits. OK validates only the current page, comm, then applies every page that was inited, in tab
// order. Data bits and stop bits were never chosen, so they keep the page's defaults, '8' and "1".
TEST(ConfigurationSheet, OkAppliesEveryShownPageInTabOrder) {
  SheetRun s;
  const Operated run = RunOperated(
      "dialog \"TVK Configuration\"\nsheet tab 0\nselect 1014 19200\nselect 1016 Even\n"
      "select 1011 COM10\nok\n",
      [&] { return s.Show(1); });
  EXPECT_TRUE(run.succeeded) << Joined(run.log);
  EXPECT_EQ(run.result, form::kIdOk);
  const std::vector<std::string> expected{"init status",   "validate status", "init comm",
                                          "validate comm", "ok comm",         "ok status"};
  EXPECT_EQ(s.journal, expected);
  EXPECT_EQ(std::u16string(s.port.portName), u"COM10");
  EXPECT_EQ(s.port.baudRate, 19200);
  EXPECT_EQ(s.port.parity, 'E');
  EXPECT_EQ(s.port.dataBits, '8');
  EXPECT_EQ(std::string(s.port.stopBits), "1");
  // The sheet as the operator saw it: its tabs, the start page current, Apply disabled.
  EXPECT_TRUE(Has(run.log, "window \"TVK Configuration\"")) << Joined(run.log);
  EXPECT_TRUE(Has(run.log, "  tab 0 \"Communication Setup\""));
  EXPECT_TRUE(Has(run.log, "  tab 1* \"Current Status\""));
  EXPECT_TRUE(Has(run.log, "  tab 0* \"Communication Setup\"")) << "after sheet tab 0";
  EXPECT_TRUE(Has(run.log, "  control 1014 combo \"9600\"")) << "the default rate first";
  // The Apply button 12321 is found by the start of its log line, and counts as disabled if
  // "disabled" appears anywhere in that line.
  const bool applyDisabled =
      std::any_of(run.log.begin(), run.log.end(), [](const std::string& line) {
        return line.rfind("  control 12321 button", 0) == 0 &&
               line.find("disabled") != std::string::npos;
      });
  EXPECT_TRUE(applyDisabled) << Joined(run.log);
}

TEST(ConfigurationSheet, OkWithoutVisitingAPageLeavesItsPartAlone) {
  SheetRun s;
  // The comm page is never shown, so it is neither inited nor applied, and its settings stay zero.
  const Operated run = RunOperated("dialog \"TVK Configuration\"\nok\n", [&] { return s.Show(1); });
  EXPECT_EQ(run.result, form::kIdOk);
  const std::vector<std::string> expected{"init status", "validate status", "ok status"};
  EXPECT_EQ(s.journal, expected);
  EXPECT_EQ(s.port.portName[0], u'\0');
  EXPECT_EQ(s.port.baudRate, 0);
}

TEST(ConfigurationSheet, CancelAppliesNothing) {
  SheetRun s;
  const Operated run = RunOperated(
      "dialog \"TVK Configuration\"\nsheet tab 0\nselect 1014 19200\nselect 1016 Odd\ncancel\n",
      [&] { return s.Show(1); });
  EXPECT_TRUE(run.succeeded) << Joined(run.log);
  EXPECT_EQ(run.result, form::kIdCancel);
  // After Cancel no page has an "ok" entry. The port stays untouched even though the operator
  // changed two combos.
  EXPECT_EQ(std::count_if(s.journal.begin(), s.journal.end(),
                          [](const std::string& e) { return e.rfind("ok ", 0) == 0; }),
            0);
  EXPECT_EQ(s.port.baudRate, 0);
  EXPECT_EQ(s.port.parity, '\0');
}

TEST(ConfigurationSheet, RefusedValidationKeepsTheSheetOnThePage) {
  SheetRun s;
  // The values are copied inside the lambda while the sheet still owns the page. The refusing
  // status page blocks both the tab change and OK, so it is asked at least twice.
  int validations = 0;
  const Operated run =
      RunOperated("dialog \"TVK Configuration\"\nsheet tab 0\nok\nlog\ncancel\n", [&] {
        CConfigure sheet(s.dc.context, u"TVK Configuration", 1, kTestSheet);
        auto refusing = std::make_unique<Recorder>(StatusPage());
        Recorder& page = *refusing;
        page.validate = false;
        sheet.AddPage(std::make_unique<CCommunicationSetupDlg>(s.dc.context, s.port));
        sheet.AddPage(std::move(refusing));
        const int result = sheet.DoModal();
        validations = page.validations;
        EXPECT_EQ(page.oks, 0);
        return result;
      });
  EXPECT_EQ(run.result, form::kIdCancel);
  EXPECT_GE(validations, 2) << "leaving the tab and OK were both refused";
  // Still on the status page after both.
  std::size_t logIndex = 0;
  for (std::size_t i = 0; i < run.log.size(); ++i) {
    if (run.log[i] == "ok") logIndex = i;
  }
  ASSERT_GT(logIndex, 0u) << Joined(run.log);
  EXPECT_TRUE(std::find(run.log.begin() + static_cast<std::ptrdiff_t>(logIndex), run.log.end(),
                        "  tab 1* \"Current Status\"") != run.log.end())
      << Joined(run.log);
  EXPECT_EQ(s.port.baudRate, 0);
}

TEST(ConfigurationSheet, StartPageOutOfRangeShowsTheFirst) {
  SheetRun s;
  // A start page of 5 with two pages falls back to tab 0, which then becomes the first page
  // inited.
  const Operated run =
      RunOperated("dialog \"TVK Configuration\"\ncancel\n", [&] { return s.Show(5); });
  EXPECT_EQ(run.result, form::kIdCancel);
  EXPECT_TRUE(Has(run.log, "  tab 0* \"Communication Setup\"")) << Joined(run.log);
  EXPECT_EQ(s.journal.front(), "init comm");
}

TEST(ConfigurationSheet, TabsAndPagesFollowTheLanguageFile) {
  // With the relabelling layout both tab captions come from the file's sections before either page
  // is shown. Page 9001's own section also relabels control 1002.
  LanguageFile file("W32UITEST.007",
                    "[Dialog9001]\r\nCaption=Kommunikation\r\n1002=Bits pro Sekunde:\r\n"
                    "[Dialog9003]\r\nCaption=Zustand\r\n");
  SheetRun s;
  s.dc.texts.LoadLanguage(u"W32UITEST", 1031);
  ASSERT_EQ(s.dc.texts.languageCode, u"007");
  const Operated run =
      RunOperated("dialog \"TVK Configuration\"\nsheet tab 0\ncancel\n", [&] { return s.Show(1); });
  EXPECT_TRUE(Has(run.log, "  tab 0 \"Kommunikation\"")) << Joined(run.log);
  EXPECT_TRUE(Has(run.log, "  tab 1* \"Zustand\""));
  EXPECT_TRUE(Has(run.log, "  control 1002 static \"Bits pro Sekunde:\""));

  // Without the sheet's own relabelling a page names its tab when first shown.
  SheetRun pagesOnly;
  // An empty layout relabels no tabs. The comm page then renames its own tab when first shown, and
  // the Recorder status page never does, so tab 1 keeps its template caption.
  const SheetLayout noRelabel{};
  pagesOnly.sheetKind = &noRelabel;
  pagesOnly.dc.texts.LoadLanguage(u"W32UITEST", 1031);
  const Operated byPage = RunOperated("dialog \"TVK Configuration\"\nsheet tab 0\ncancel\n",
                                      [&] { return pagesOnly.Show(1); });
  EXPECT_TRUE(Has(byPage.log, "  tab 0 \"Communication Setup\"")) << "not shown yet";
  EXPECT_TRUE(Has(byPage.log, "  tab 0* \"Kommunikation\"")) << Joined(byPage.log);
  EXPECT_TRUE(Has(byPage.log, "  tab 1 \"Current Status\"")) << "this page does not relabel";
}

TEST(ConfigurationSheet, OperatorThatCannotGoOnCancelsTheSheet) {
  // A step the operator cannot carry out, such as tab 7 of two, and a caption that never appears
  // both fail the run. The operator then cancels the sheet so Show returns, and nothing is
  // applied.
  struct Case {
    const char* script;
    const char* logged;
  } cases[] = {
      {"dialog \"TVK Configuration\"\nsheet tab 0\nsheet tab 7\nok\n",
       "error: the sheet has no tab 7 (sheet tab 7)"},
      {"dialog Nowhere\n", "timeout: dialog Nowhere"},
  };
  for (const Case& c : cases) {
    SheetRun s;
    std::vector<autoop::Step> steps;
    std::string error;
    ASSERT_TRUE(autoop::ParseScript(c.script, steps, error)) << error;
    autoop::AutoOperator op(std::move(steps), {20, 500});
    op.Start();
    const int result = s.Show(1);
    op.Stop();
    EXPECT_EQ(result, form::kIdCancel) << c.script;
    EXPECT_FALSE(op.Succeeded());
    EXPECT_TRUE(Has(op.Log(), c.logged)) << op.LogText();
    EXPECT_EQ(s.port.baudRate, 0);
  }
}

class ThrowingOk : public Recorder {
 public:
  using Recorder::Recorder;
  // OnOk throws so the test can see the exception leave DoModal.
  void OnOk(form::Form&) override { throw std::runtime_error("apply failed"); }
};

TEST(ConfigurationSheet, AnExceptionWhileApplyingReachesTheCaller) {
  DialogContext dc;
  // The lambda turns the expected exception into 99, so a missing throw or a different message
  // gives 0.
  const Operated run = RunOperated("dialog Failing\nok\n", [&] {
    CConfigure sheet(dc.context, u"Failing", 0, kTestSheet);
    sheet.AddPage(std::make_unique<ThrowingOk>(StatusPage()));
    try {
      sheet.DoModal();
    } catch (const std::runtime_error& e) {
      return std::string(e.what()) == "apply failed" ? 99 : 0;
    }
    return 0;
  });
  EXPECT_EQ(run.result, 99) << Joined(run.log);
}

}  // namespace

namespace {

// A page whose button runs a search that keeps the messages flowing, during
// which the sheet's OK is pressed.
class PumpingPage : public Recorder {
 public:
  using Recorder::Recorder;
  // On a click of 6020, posts PSM_PRESSBUTTON with PSBTN_OK to the sheet, the page's root
  // ancestor. It then pumps five times, as a long task that keeps the window responsive would. The
  // sum of validations and OK calls is then recorded, and it must be 0: the sheet must not act on
  // OK while a page handler runs.
  void OnCommand(form::Form& f, int id, form::Event event) override {
    Recorder::OnCommand(f, id, event);
    if (id != 6020 || event != form::Event::Clicked) return;
    HWND sheet = GetAncestor(HandleOf(f), GA_ROOT);
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    for (int i = 0; i < 5; ++i) plat::SystemUi().PumpMessages();
    duringSearch = validations + oks;
  }
  // Stays -1 until the handler has handled a click of 6020.
  int duringSearch = -1;
};

const form::DialogTemplate& SearchPage() {
  // The page's only control is the button 6020 that PumpingPage reacts to.
  static const form::DialogTemplate t{6001,
                                      u"UV Setup",
                                      200,
                                      100,
                                      u"MS Sans Serif",
                                      8,
                                      {Control{6020, Kind::Button, u"Calibrate UV", 5, 5, 60, 14}}};
  return t;
}

TEST(ConfigurationSheet, OkPressedWhileAPageHandlerRunsIsRefused) {
  DialogContext dc;
  // Read while the sheet, which owns the page, still lives.
  int duringSearch = -1;
  int oks = -1;
  // The script clicks 6020 and then cancels. The sheet must still be open for that Cancel, so the
  // result is kIdCancel and no page was applied.
  const Operated run = RunOperated("dialog Busy\nclick 6020\ncancel\n", [&] {
    CConfigure sheet(dc.context, u"Busy", 0, kTestSheet);
    auto owned = std::make_unique<PumpingPage>(SearchPage());
    const PumpingPage& page = *owned;
    sheet.AddPage(std::move(owned));
    const int result = sheet.DoModal();
    duringSearch = page.duringSearch;
    oks = page.oks;
    return result;
  });
  EXPECT_TRUE(run.succeeded) << Joined(run.log);
  EXPECT_EQ(run.result, form::kIdCancel) << "the sheet stayed open for the operator's Cancel";
  EXPECT_EQ(duringSearch, 0) << "no validation or apply inside the handler";
  EXPECT_EQ(oks, 0);
}

}  // namespace
