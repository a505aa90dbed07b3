// The console operator: its line grammar, boxes, dialogs and sheets read
// from a stream, and a closed input.
#include "platform/console/console_ui.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialog_env.h"
#include "dialogs/comm_page.h"
#include "dialogs/configure_prompt.h"
#include "dialogs/configure_sheet.h"
#include "recording_logic.h"
#include "support/form_contract.h"

namespace {

using plat::Buttons;
using plat::ConsoleCommand;
using Verb = plat::ConsoleCommand::Verb;

// The verb is matched without regard to case once blanks, tabs and a carriage return are trimmed;
// the rest is trimmed at both ends but keeps inner spaces, so "TAB  Current Status " yields
// "Current Status". A blank line is Empty, and an unknown verb still passes its rest on.
TEST(ConsoleGrammar, VerbsAndTheirRest) {
  struct Case {
    std::u16string_view line;
    Verb verb;
    std::u16string_view rest;
  } cases[] = {
      {u"", Verb::Empty, u""},
      {u"   ", Verb::Empty, u""},
      {u"tab 1", Verb::Tab, u"1"},
      {u"TAB  Current Status ", Verb::Tab, u"Current Status"},
      {u"set 1011 COM2", Verb::Set, u"1011 COM2"},
      {u"select Parity: Odd", Verb::Select, u"Parity: Odd"},
      {u"click 1026", Verb::Click, u"1026"},
      {u"Check 1001", Verb::Check, u"1001"},
      {u"uncheck 1001", Verb::Uncheck, u"1001"},
      {u"scroll 6017 500", Verb::Scroll, u"6017 500"},
      {u"focus 6021", Verb::Focus, u"6021"},
      {u"show", Verb::Show, u""},
      {u"OK", Verb::Ok, u""},
      {u"\tcancel\r", Verb::Cancel, u""},
      {u"help", Verb::Help, u""},
      {u"press 1", Verb::Unknown, u"1"},
  };
  for (const Case& c : cases) {
    const ConsoleCommand command = plat::ParseConsoleCommand(c.line);
    EXPECT_EQ(command.verb, c.verb) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(command.rest, c.rest);
  }
}

// A target is a leading id or a leading label text, matched without case and with the colon
// optional; a label's text names the control it labels (1011 here), while the label's own id names
// the label. A partial word such as "Baud" matches nothing, and neither does an id with no
// control.
TEST(ConsoleGrammar, ControlsByIdOrLabelText) {
  form::FormModel model(CommunicationSetupDlgTemplate());
  struct Case {
    std::u16string_view words;
    bool found, ambiguous;
    int id;
    std::u16string_view rest;
  } cases[] = {
      {u"1011 COM2", true, false, 1011, u"COM2"},
      {u"Communications Port: COM 2", true, false, 1011, u"COM 2"},
      {u"communications port COM2", true, false, 1011, u"COM2"},
      {u"Parity Odd", true, false, 1016, u"Odd"},
      {u"1002", true, false, 1002, u""},  // the label itself, by its id
      {u"4711 x", false, false, 0, u""},
      {u"Baud 9600", false, false, 0, u""},
  };
  for (const Case& c : cases) {
    const plat::ConsoleTarget t = plat::ResolveConsoleTarget(model, c.words);
    const std::string what(c.words.begin(), c.words.end());
    EXPECT_EQ(t.found, c.found) << what;
    EXPECT_EQ(t.ambiguous, c.ambiguous) << what;
    if (c.found) {
      EXPECT_EQ(t.id, c.id) << what;
      EXPECT_EQ(t.rest, c.rest) << what;
    }
  }
  // Two controls with the same text cannot be told apart by it.
  static const form::DialogTemplate twins{
      1,
      u"Twins",
      50,
      50,
      u"MS Sans Serif",
      8,
      {form::Control{5, form::Kind::Button, u"Go", 0, 0, 10, 10, form::kNone, {}},
       form::Control{6, form::Kind::Button, u"&Go", 0, 0, 10, 10, form::kNone, {}}}};
  // The ampersand is ignored when texts are compared, so "go" fits both buttons and is reported
  // ambiguous rather than found.
  form::FormModel two(twins);
  const plat::ConsoleTarget t = plat::ResolveConsoleTarget(two, u"go");
  EXPECT_FALSE(t.found);
  EXPECT_TRUE(t.ambiguous);
}

// Blanks separate names and quotes group them; an unclosed quote runs to the end of the line, and
// an empty pair of quotes yields no name at all.
TEST(ConsoleGrammar, PathsOnOneLine) {
  struct Case {
    std::u16string_view line;
    std::vector<std::u16string> paths;
  } cases[] = {
      {u"", {}},
      {u"A.DAT", {u"A.DAT"}},
      {u"  A.DAT   B.DAT ", {u"A.DAT", u"B.DAT"}},
      {u"\"My Tiles/W 1.DAT\" C.DAT", {u"My Tiles/W 1.DAT", u"C.DAT"}},
      {u"\"unclosed name", {u"unclosed name"}},
      {u"\"\"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::SplitConsolePaths(c.line), c.paths);
}

// A box accepts a button's name or first letter in any case; an empty line picks the first button,
// a wrong answer is asked again, and the end of input gives the Escape answer, which is Cancel for
// OK/Cancel and No for Yes/No.
TEST(ConsoleUi, BoxAnswers) {
  struct Case {
    const char* input;
    Buttons buttons;
    int result;
  } cases[] = {
      {"\n", Buttons::OkCancel, form::kIdOk},  // empty line: the first (default) button
      {"cancel\n", Buttons::OkCancel, form::kIdCancel},
      {"C\n", Buttons::OkCancel, form::kIdCancel},
      {"y\n", Buttons::YesNo, form::kIdYes},
      {"yes please\nn\n", Buttons::YesNo, form::kIdNo},  // a wrong answer is asked again
      {"no\nok\n", Buttons::Ok, form::kIdOk},            // No is not a button of an OK box
      {"", Buttons::OkCancel, form::kIdCancel},          // end of input: Escape
      {"", Buttons::YesNo, form::kIdNo},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    plat::ConsoleUi ui(in, out);
    EXPECT_EQ(ui.MessageBox(nullptr, u"Place White Tile on Port", u"Calibration", c.buttons),
              c.result)
        << c.input;
    EXPECT_NE(out.str().find("*** Calibration ***\nPlace White Tile on Port\n"), std::string::npos);
  }
}

// Piped answers are written back after their prompts, so a transcript reads
// as typed; a terminal echoes them itself, so nothing is added there.
TEST(ConsoleUi, EchoesPipedAnswersAfterTheirPrompts) {
  static const form::DialogTemplate note{
      7001,
      u"Note",
      100,
      50,
      u"MS Sans Serif",
      8,
      {form::Control{1, form::Kind::DefaultButton, u"OK", 10, 10, 50, 14, form::kNone, {}}}};
  struct Case {
    bool echo;
    const char* transcript;
  } cases[] = {
      {true,
       "\n*** First ***\nOne\n[OK] / Cancel > ok\n"
       "\n*** Second ***\nTwo\n[Yes] / No > n\n"
       "\n--- Note ---\n"},
      {false,
       "\n*** First ***\nOne\n[OK] / Cancel > "
       "\n*** Second ***\nTwo\n[Yes] / No > "
       "\n--- Note ---\n"},
  };
  // Both cases read the same four lines; the third constructor argument decides whether each
  // answer is written back after its prompt, which is what separates the two expected transcripts.
  for (const Case& c : cases) {
    std::istringstream in("ok\nn\nhelp\nok\n");
    std::ostringstream out;
    plat::ConsoleUi ui(in, out, c.echo);
    EXPECT_EQ(ui.MessageBox(nullptr, u"One", u"First", Buttons::OkCancel), form::kIdOk);
    EXPECT_EQ(ui.MessageBox(nullptr, u"Two", u"Second", Buttons::YesNo), form::kIdNo);
    std::vector<std::string> log;
    dialogs_test::RecordingLogic logic(note, "note", log);
    EXPECT_EQ(ui.RunModal(logic, nullptr), form::kIdOk);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind(c.transcript, 0), 0u) << text;
    // The dialog's prompts: "help" answered with the command list, then "ok".
    const std::string help = c.echo ? "> help\ncommands:" : "> commands:";
    const std::string ok = c.echo ? "> ok\n" : "> ";
    EXPECT_NE(text.find(help), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - ok.size()), ok) << text;
  }
}

// The sheet's context routes every window through the stream console rather than the scripted one,
// and the zeroed port record starts with an empty name.
struct ConsoleSheet : ::testing::Test {
  dialogs_test::DialogEnv env;
  std::istringstream in;
  std::ostringstream out;
  plat::ConsoleUi console{in, out};
  DriverContext context{env.serial, console, env.clock, env.texts};
  PortSettings port{};

  // The list later shows these names in text order, COM1, COM10, COM2, with COM1 selected for the
  // empty record.
  void SetUp() override {
    for (std::u16string_view name : {u"COM1", u"COM2", u"COM10"}) env.serial.AddPort(name);
  }
  // Replacing the stream's contents gives each run its own script; with only one page, start page
  // 1 becomes tab 0.
  int RunSheet(const std::string& input) {
    in.str(input);
    CConfigure sheet(context, u"TVK Configuration", 1, kTvkSheet);
    sheet.Add<CCommunicationSetupDlg>(true, context, port);
    return sheet.DoModal();
  }
};

// The script selects by id, sets by label text, and picks parity by its index (#1 gives 'O');
// COM99 is not in the list and "bogus" is no verb, and both are reported without ending the sheet.
// Data bits, never touched, come back as '8' from the page's initial choice.
TEST_F(ConsoleSheet, AFullConfigurationFromStandardInput) {
  const int result = RunSheet(
      "show\ntab 0\nselect 1011 COM2\nset Bits per second 19200\nselect parity #1\n"
      "select 1011 COM99\nbogus\nok\n");
  EXPECT_EQ(result, form::kIdOk);
  EXPECT_EQ(std::u16string(port.portName), u"COM2");
  EXPECT_EQ(port.baudRate, 19200);
  EXPECT_EQ(port.parity, 'O');
  EXPECT_EQ(port.dataBits, '8');
  const std::string text = out.str();
  EXPECT_NE(text.find("--- TVK Configuration ---"), std::string::npos) << text;
  EXPECT_NE(text.find("*0 \"Communication Setup\""), std::string::npos) << text;
  EXPECT_NE(text.find("1011 list: >COM1< | COM10 | COM2"), std::string::npos) << text;
  EXPECT_NE(text.find("not done: no such item"), std::string::npos) << text;
  EXPECT_NE(text.find("unknown command"), std::string::npos) << text;
  EXPECT_FALSE(console.InputClosed());
}

// The input ends before any OK, so the sheet cancels and the port name is never written.
TEST_F(ConsoleSheet, EndOfInputCancelsThisAndEveryLaterWindow) {
  EXPECT_EQ(RunSheet("select 1011 COM2\n"), form::kIdCancel);
  EXPECT_TRUE(console.InputClosed());
  EXPECT_EQ(port.portName[0], u'\0');
  // More input arriving later is not read: the input stays closed.
  in.clear();
  // Fresh lines and a cleared stream state do not reopen the input: the box, the prompt and the
  // file dialog all answer as cancelled without reading.
  in.str("ok\n");
  EXPECT_EQ(console.MessageBox(nullptr, u"t", u"c", Buttons::OkCancel), form::kIdCancel);
  MBConfigureDlg prompt(context, u"The instrument is not responding.", u"TVK", 9004);
  EXPECT_EQ(prompt.DoModal(), form::kIdCancel);
  std::vector<std::u16string> paths;
  EXPECT_FALSE(console.OpenFiles(nullptr, {.title = u"Open"}, paths));
}

// OK or a click on Configure ends the prompt with kIdOk, Cancel or a click on id 2 with kIdCancel;
// either way the caption and the message label 1065 are drawn first.
TEST_F(ConsoleSheet, PromptAnswersWithOkForConfigure) {
  struct Case {
    const char* input;
    int result;
  } cases[] = {{"ok\n", form::kIdOk},
               {"click Configure\n", form::kIdOk},
               {"cancel\n", form::kIdCancel},
               {"click 2\n", form::kIdCancel}};
  for (const Case& c : cases) {
    std::istringstream input(c.input);
    std::ostringstream output;
    plat::ConsoleUi ui(input, output);
    DriverContext promptContext{env.serial, ui, env.clock, env.texts};
    MBConfigureDlg prompt(promptContext, u"Can not open the port.", u"Vantrel", 1011);
    EXPECT_EQ(prompt.DoModal(), c.result) << c.input;
    EXPECT_NE(output.str().find("--- Vantrel ---"), std::string::npos);
    EXPECT_NE(output.str().find("1065 label: \"Can not open the port.\""), std::string::npos);
  }
}

TEST(ConsoleUi, ScrollBarsEditsAndChecksInADialog) {
  static const form::DialogTemplate uv{
      6001,
      u"UV Setup",
      300,
      150,
      u"MS Sans Serif",
      8,
      {form::Control{6017, form::Kind::ScrollBar, u"", 10, 10, 200, 10, form::kNone, {}},
       form::Control{-1, form::Kind::Label, u"Target:", 10, 30, 40, 8, form::kNone, {}},
       form::Control{6021, form::Kind::Edit, u"", 60, 30, 40, 12, form::kDigits, {}},
       form::Control{6030, form::Kind::CheckBox, u"Flash", 10, 50, 40, 10, form::kNone, {}},
       form::Control{1, form::Kind::DefaultButton, u"OK", 10, 70, 50, 14, form::kNone, {}}}};
  // Lines in order: a thumb position, a line step (the direction's name in any case), a refused
  // direction, letters refused by the digits-only field with no event, 250 accepted with
  // EditChange and then KillFocus, and one Clicked each for check and uncheck. "Target" reaches
  // 6021 through the label before it.
  std::istringstream in(
      "scroll 6017 500\nscroll 6017 Left\nscroll 6017 sideways\nset Target abc\n"
      "set target 250\ncheck Flash\nuncheck 6030\nok\n");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);
  std::vector<std::string> log;
  dialogs_test::RecordingLogic logic(uv, "uv", log);
  EXPECT_EQ(ui.RunModal(logic, nullptr), form::kIdOk);
  using dialogs_test::Command;
  using form::Event;
  EXPECT_EQ(log,
            (std::vector<std::string>{
                "uv:init", Command("uv", 6017, Event::ScrollThumbPosition),
                Command("uv", 6017, Event::ScrollLineLeft), Command("uv", 6021, Event::EditChange),
                Command("uv", 6021, Event::KillFocus), Command("uv", 6030, Event::Clicked),
                Command("uv", 6030, Event::Clicked), "uv:validate", "uv:ok"}));
  EXPECT_NE(out.str().find("not done: the field takes digits only"), std::string::npos);
  EXPECT_NE(out.str().find("scroll needs a position"), std::string::npos);
  EXPECT_NE(out.str().find("6021 = 250"), std::string::npos);
}

// The first line, with multi-select, yields two names and gives W2 the default extension; the
// empty second line cancels; the third call takes only the first name.
TEST(ConsoleUi, FileNamesOnOneLine) {
  std::istringstream in("\"White 1.DAT\" W2\n\nA.DAT B.DAT\n");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);
  std::vector<std::u16string> paths;
  const plat::OpenFileOptions tiles{.title = u"Open",
                                    .filter = {{u"White Tile Files (*.DAT)", u"*.DAT"}},
                                    .defaultExtension = u"DAT",
                                    .multiSelect = true};
  ASSERT_TRUE(ui.OpenFiles(nullptr, tiles, paths));
  // A name typed without an extension gets the default one.
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"White 1.DAT", u"W2.DAT"}));
  EXPECT_FALSE(ui.OpenFiles(nullptr, {.title = u"Open"}, paths));  // an empty line cancels
  EXPECT_NE(out.str().find("White Tile Files (*.DAT)  *.DAT"), std::string::npos);
  // Without multi-select only the first name counts.
  ASSERT_TRUE(ui.OpenFiles(nullptr, {.title = u"Open"}, paths));
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"A.DAT"}));
  EXPECT_NE(out.str().find("\n*** Open ***\nfile (\"quoted\" with blanks; empty line cancels) > "),
            std::string::npos)
      << out.str();
}

// A window with one control of each kind, some of them changed by its
// initialisation; it records what its scroll bar hears.
class Gallery : public form::DialogLogic {
 public:
  const form::DialogTemplate& Template() const override {
    using form::Control;
    using form::Kind;
    static const form::DialogTemplate t{
        7100,
        u"Gallery",
        200,
        150,
        u"MS Sans Serif",
        8,
        {Control{-1, Kind::Label, u"Target:", 0, 0, 10, 10, form::kNone, {}},
         Control{10, Kind::Field, u"TVK62", 0, 0, 10, 10, form::kNone, {}},
         Control{11, Kind::Edit, u"abc", 0, 0, 10, 10, form::kNone, {}},
         Control{12, Kind::Edit, u"", 0, 0, 10, 10, form::kDigits, {}},
         Control{13, Kind::Button, u"Refresh", 0, 0, 10, 10, form::kNone, {}},
         Control{14, Kind::CheckBox, u"Flash", 0, 0, 10, 10, form::kNone, {}},
         Control{15, Kind::CheckBox, u"Beep", 0, 0, 10, 10, form::kNone, {}},
         Control{16, Kind::Radio, u"Included", 0, 0, 10, 10, form::kGroup, {}},
         Control{17, Kind::Radio, u"Excluded", 0, 0, 10, 10, form::kNone, {}},
         Control{18, Kind::Combo, u"", 0, 0, 10, 10, form::kDropList, {u"D65", u"User 1"}},
         Control{19, Kind::ListBox, u"", 0, 0, 10, 10, form::kNone, {}},
         Control{20, Kind::GroupBox, u"Type", 0, 0, 10, 10, form::kNone, {}},
         Control{21, Kind::ScrollBar, u"", 0, 0, 10, 10, form::kNone, {}},
         Control{1, Kind::DefaultButton, u"OK", 0, 0, 10, 10, form::kNone, {}}}};
    return t;
  }
  // Each change here shows in the drawing: box 14 and radio 16 set, combo 18 on index 1, button 13
  // disabled, radio 17 hidden, the scroll bar at 500 within -20..1008.
  void OnInit(form::Form& f) override {
    f.SetCheck(14, true);
    f.SetCheck(16, true);
    f.Select(18, 1);
    f.Enable(13, false);
    f.Show(17, false);
    f.SetScrollRange(21, -20, 1008);
    f.SetScrollPos(21, 500);
  }
  // Only scroll bar events are kept, each with the position read when the event arrives, which
  // shows whether the position was set before the notification.
  void OnCommand(form::Form& f, int id, form::Event e) override {
    if (id == 21)
      scrolls.push_back(contract::EventName(e) + " @" + std::to_string(f.ScrollPos(21)));
  }
  std::vector<std::string> scrolls;
};

// Each control is drawn on one line with its id, or "-" for id -1, its kind and its state; ">...<"
// marks the selected item and suffixes mark disabled and hidden controls, and the prompt follows
// with nothing more once cancel is read.
TEST(ConsoleUi, DrawsEveryKindOfControlWithItsState) {
  std::istringstream in("cancel\n");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);
  Gallery gallery;
  EXPECT_EQ(ui.RunModal(gallery, nullptr), form::kIdCancel);
  EXPECT_EQ(out.str(),
            "\n--- Gallery ---\n"
            "  - label: \"Target:\"\n"
            "  10 field: \"TVK62\"\n"
            "  11 edit: \"abc\"\n"
            "  12 edit (digits): \"\"\n"
            "  13 button: \"Refresh\"  (disabled)\n"
            "  14 check box: [x] Flash\n"
            "  15 check box: [ ] Beep\n"
            "  16 radio: (o) Included\n"
            "  17 radio: ( ) Excluded  (hidden)\n"
            "  18 list: D65 | >User 1<\n"
            "  19 list box: (no items)\n"
            "  20 group: \"Type\"\n"
            "  21 scroll bar: 500 (-20..1008)\n"
            "  1 button (default): \"OK\"\n"
            "> ");
}

// Numbers take a sign and at most nine digits; anything else is no number.
TEST(ConsoleUi, ScrollPositionsDragsAndListReports) {
  // "-5" and "+7" are accepted, a lone sign and ten digits are refused, so the refusal appears
  // twice; "drag 40" sends a thumb track; "#0" picks the combo's first item, while select on edit
  // 11 is refused.
  std::istringstream in(
      "scroll 21 -5\nscroll 21 -\nscroll 21 1234567890\nscroll 21 +7\nscroll 21 drag 40\n"
      "select 18 #0\nselect 11 x\ncancel\n");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);
  Gallery gallery;
  EXPECT_EQ(ui.RunModal(gallery, nullptr), form::kIdCancel);
  EXPECT_EQ(gallery.scrolls,
            (std::vector<std::string>{"ScrollThumbPosition @-5", "ScrollThumbPosition @7",
                                      "ScrollThumbTrack @40"}));
  const std::string text = out.str();
  const std::string refused =
      "> scroll needs a position, drag POS, left, right, pageleft or pageright\n";
  const std::size_t first = text.find(refused);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(refused, first + 1), std::string::npos) << text;
  EXPECT_NE(text.find("> 18 = D65\n"), std::string::npos) << text;
  EXPECT_NE(text.find("> not done: the control does not take that action\n"), std::string::npos)
      << text;
}

// A wrong answer prints one hint line and then the same prompt again.
TEST(ConsoleUi, AWrongAnswerIsAskedAgainWithAHint) {
  std::istringstream in("maybe\nn\n");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);
  EXPECT_EQ(ui.MessageBox(nullptr, u"Calibrate now?", u"TVK", Buttons::YesNo), form::kIdNo);
  EXPECT_EQ(out.str(),
            "\n*** TVK ***\nCalibrate now?\n[Yes] / No > "
            "answer with a button's name or first letter\n[Yes] / No > ");
}

// A progress window waits for no answer: the end of piped answers leaves its
// work running (its Cancel stays for a "cancel" line), while it shows each
// new text and says when it closes.
TEST(ConsoleUi, ProgressWindowOutlivesTheEndOfInput) {
  // The ready callback always reports input, so the first pump reads the end of the empty stream;
  // the progress window stays open with no events, and its text change is printed as the caption,
  // the control id and the new text.
  std::istringstream in("");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out, plat::ConsoleInput{.ready = [] { return true; }});
  contract::Logic logic;
  auto window = ui.ShowModeless(logic, nullptr);
  const std::size_t drawn = out.str().size();
  window->Window().SetText(contract::kEdit, u"50%");
  ui.PumpMessages();
  ui.PumpMessages();
  EXPECT_TRUE(ui.InputClosed());
  EXPECT_FALSE(window->Closed());
  EXPECT_TRUE(logic.events.empty());
  window.reset();
  EXPECT_EQ(out.str().substr(drawn),
            "Contract: [60] 50%\n"
            "> (end of input)\n"
            "--- Contract closed ---\n");
  EXPECT_NE(out.str().find("(type \"cancel\" to press its Cancel)\n"), std::string::npos);
}

// Once a progress window has closed, the pump reads nothing for it: a line
// already there is left for the next window.
TEST(ConsoleUi, ALineAfterAProgressWindowClosedIsLeftForTheNextWindow) {
  // The window is closed before any pump, so the pump reads nothing and the waiting "cancel" line
  // answers the box after it.
  std::istringstream in("cancel\n");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out, plat::ConsoleInput{.ready = [] { return true; }});
  contract::Logic logic;
  ui.ShowModeless(logic, nullptr).reset();
  ui.PumpMessages();
  EXPECT_TRUE(logic.events.empty());
  EXPECT_EQ(ui.MessageBox(nullptr, u"t", u"c", Buttons::OkCancel), form::kIdCancel);
}

// A sheet of RecordingLogic pages; page 0 may refuse to be left.
class TwoPages : public form::SheetLogic {
 public:
  explicit TwoPages(int pages) : pages_(pages) {}
  std::u16string Caption() const override { return u"Setup"; }
  int PageCount() const override { return pages_; }
  form::DialogLogic& Page(int index) override { return index == 0 ? first : second; }
  int StartPage() const override { return 0; }

  // Every call stores a new template in a static list, so each page's reference stays valid
  // however many sheets are built.
  static const form::DialogTemplate& PageTemplate(int id, std::u16string_view caption) {
    static std::vector<std::unique_ptr<form::DialogTemplate>> kept;
    kept.push_back(std::make_unique<form::DialogTemplate>(form::DialogTemplate{
        id,
        caption,
        100,
        50,
        u"MS Sans Serif",
        8,
        {form::Control{5, form::Kind::Edit, u"", 0, 0, 10, 10, form::kNone, {}}}}));
    return *kept.back();
  }
  std::vector<std::string> log;
  dialogs_test::RecordingLogic first{PageTemplate(1, u"First"), "first", log};
  dialogs_test::RecordingLogic second{PageTemplate(2, u"Second"), "second", log};

 private:
  int pages_;
};

// "tab 5" names no tab, and "tab 1" is refused because page 0 does not accept leaving, so the
// second page is never drawn; a sheet with no pages draws "(no pages)" and still takes cancel.
TEST(ConsoleUi, SheetSaysWhyATabWasNotShown) {
  std::istringstream in("tab 5\ntab 1\ncancel\n");
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);
  TwoPages sheet(2);
  sheet.first.accept = false;
  EXPECT_EQ(ui.RunSheet(sheet), form::kIdCancel);
  const std::string text = out.str();
  EXPECT_NE(text.find("> no such tab\n> the page kept the sheet open\n> "), std::string::npos)
      << text;
  EXPECT_EQ(text.find("*1 \"Second\""), std::string::npos) << text;

  std::istringstream none("cancel\n");
  std::ostringstream shown;
  plat::ConsoleUi empty(none, shown);
  TwoPages bare(0);
  EXPECT_EQ(empty.RunSheet(bare), form::kIdCancel);
  EXPECT_EQ(shown.str(), "\n--- Setup ---\n(no pages)\n> ");
}

}  // namespace
