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

namespace {

using plat::Buttons;
using plat::ConsoleCommand;
using Verb = plat::ConsoleCommand::Verb;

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
  form::FormModel two(twins);
  const plat::ConsoleTarget t = plat::ResolveConsoleTarget(two, u"go");
  EXPECT_FALSE(t.found);
  EXPECT_TRUE(t.ambiguous);
}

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

struct ConsoleSheet : ::testing::Test {
  dialogs_test::DialogEnv env;
  std::istringstream in;
  std::ostringstream out;
  plat::ConsoleUi console{in, out};
  DriverContext context{env.serial, console, env.clock, env.texts};
  PortSettings port{};

  void SetUp() override {
    for (std::u16string_view name : {u"COM1", u"COM2", u"COM10"}) env.serial.AddPort(name);
  }
  int RunSheet(const std::string& input) {
    in.str(input);
    CConfigure sheet(context, u"TVK Configuration", 1, kTvkSheet);
    sheet.Add<CCommunicationSetupDlg>(true, context, port);
    return sheet.DoModal();
  }
};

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

TEST_F(ConsoleSheet, EndOfInputCancelsThisAndEveryLaterWindow) {
  EXPECT_EQ(RunSheet("select 1011 COM2\n"), form::kIdCancel);
  EXPECT_TRUE(console.InputClosed());
  EXPECT_EQ(port.portName[0], u'\0');
  // More input arriving later is not read: the input stays closed.
  in.clear();
  in.str("ok\n");
  EXPECT_EQ(console.MessageBox(nullptr, u"t", u"c", Buttons::OkCancel), form::kIdCancel);
  MBConfigureDlg prompt(context, u"The instrument is not responding.", u"TVK", 9004);
  EXPECT_EQ(prompt.DoModal(), form::kIdCancel);
  std::vector<std::u16string> paths;
  EXPECT_FALSE(console.OpenFiles(nullptr, {.title = u"Open"}, paths));
}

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
}

}  // namespace
