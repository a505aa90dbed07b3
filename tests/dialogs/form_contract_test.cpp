// The form layer's written rules (platform/form.h) on the model, the
// scripted operator and the console operator: one table of cases run on
// each, then the sheet's refusals while a page's handler runs, the wait
// cursor, modeless windows and the console's input limits.
#include "support/form_contract.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console/console_ui.h"
#include "platform/form_model.h"
#include "platform/test/scripted_ui.h"
#include "platform/utf.h"
#include "recording_logic.h"

namespace {

using contract::Step;

// Carries out one table step on a dialog session (the model and the scripted operator).
void OnSession(form::DialogSession& s, form::Form& window, const Step& step) {
  // Operator steps go through the session, so its refusal rules apply to them. The three Program
  // steps call the window directly, as the logic's own code would, and so skip those rules.
  switch (step.op) {
    case Step::Op::Click:
      s.Click(step.id);
      break;
    case Step::Op::Type:
      s.TypeText(step.id, step.text);
      break;
    case Step::Op::Select:
      s.SelectItem(step.id, step.value);
      break;
    case Step::Op::Scroll:
      s.ScrollBy(step.id, step.request, step.value);
      break;
    case Step::Op::Focus:
      s.Focus(step.id);
      break;
    case Step::Op::Escape:
      s.Escape();
      break;
    case Step::Op::ProgramFocus:
      window.SetFocus(step.id);
      break;
    case Step::Op::ProgramRadio:
      // kIncluded and kBoth are the first and last ids of the radio group; step.id is the one to
      // check and the rest of that range is cleared.
      window.CheckRadioButton(contract::kIncluded, contract::kBoth, step.id);
      break;
    case Step::Op::ProgramText:
      window.SetText(step.id, step.text);
      break;
  }
}

// Runs every contract case on a bare modeless session. The session's own model doubles as the
// window for program steps, so operator and program steps act on one state.
TEST(FormContract, Model) {
  for (const contract::Case& c : contract::Cases()) {
    contract::Logic logic;
    form::DialogSession session(logic, form::DialogSession::Mode::Modeless);
    // Init runs before any step, so each case starts from a started session; the events compared
    // are whatever the logic recorded from then on.
    session.Init();
    for (const Step& step : c.steps) OnSession(session, session.Model(), step);
    EXPECT_EQ(logic.events, c.events) << c.name;
    // Snapshot takes the window together with the ended flag, so a case's expected state also says
    // whether the window closed.
    EXPECT_EQ(contract::Snapshot(session.Model(), session.Ended()), c.state) << c.name;
  }
}

// Runs the same table through the scripted operator. ShowModeless creates the window, and
// OpenModeless returns the session that drives it, or null when none is open.
TEST(FormContract, ScriptedOperator) {
  for (const contract::Case& c : contract::Cases()) {
    contract::Logic logic;
    plat::test::ScriptedUi ui;
    std::unique_ptr<plat::Modeless> window = ui.ShowModeless(logic);
    form::DialogSession* session = ui.OpenModeless();
    ASSERT_NE(session, nullptr);
    // Program steps target the form the scripted operator shows, not a separate model, so operator
    // and logic changes meet in one place.
    for (const Step& step : c.steps) OnSession(*session, window->Window(), step);
    EXPECT_EQ(logic.events, c.events) << c.name;
    EXPECT_EQ(contract::Snapshot(window->Window(), window->Closed()), c.state) << c.name;
    // OpenModeless must go null exactly when the window reports itself closed; a mismatch fails
    // the case.
    EXPECT_EQ(ui.OpenModeless() == nullptr, window->Closed()) << c.name;
  }
}

// The console line an operator types for one step (empty: the logic acts).
std::string ConsoleLine(const Step& step) {
  using E = form::Event;
  // The control id is written as a decimal number, e.g. 5 becomes "5", so a Click on 5 becomes
  // "click 5".
  const std::string id = std::to_string(step.id);
  switch (step.op) {
    case Step::Op::Click:
      return "click " + id;
    case Step::Op::Type:
      return "set " + id + " " + contract::Narrow(step.text);
    case Step::Op::Select:
      // The "#" marks an item index rather than item text: value 2 on control 5 gives "select 5
      // #2".
      return "select " + id + " #" + std::to_string(step.value);
    case Step::Op::Focus:
      return "focus " + id;
    case Step::Op::Escape:
      // The console word for Escape; the pump test below expects it to reach a modeless logic as
      // "Clicked 2".
      return "cancel";
    case Step::Op::Scroll:
      switch (step.request) {
        case E::ScrollLineLeft:
          return "scroll " + id + " left";
        case E::ScrollLineRight:
          return "scroll " + id + " right";
        case E::ScrollPageLeft:
          return "scroll " + id + " pageleft";
        case E::ScrollPageRight:
          return "scroll " + id + " pageright";
        // A thumb drag carries its target position, e.g. value 300 on control 40 gives "scroll 40
        // drag 300".
        case E::ScrollThumbTrack:
          return "scroll " + id + " drag " + std::to_string(step.value);
        // Any other scroll request sends the bare number after the id.
        default:
          return "scroll " + id + " " + std::to_string(step.value);
      }
    // Program steps have no console form. The empty line tells the caller to apply them to the
    // window itself.
    case Step::Op::ProgramFocus:
    case Step::Op::ProgramRadio:
    case Step::Op::ProgramText:
      break;
  }
  return {};
}

// Feeds each case to a real console operator one line at a time, pumping after each line, and
// expects the same events and final state as the model.
TEST(FormContract, ConsoleOperatorThroughTheMessagePump) {
  for (const contract::Case& c : contract::Cases()) {
    contract::Logic logic;
    // One stringstream serves both sides: the test appends lines and the console reads them.
    std::stringstream in;
    std::ostringstream out;
    plat::ConsoleUi ui(in, out);
    std::unique_ptr<plat::Modeless> window = ui.ShowModeless(logic);
    for (const Step& step : c.steps) {
      const std::string line = ConsoleLine(step);
      if (line.empty()) {
        // The logic's own calls go straight to the window.
        if (step.op == Step::Op::ProgramFocus) window->Window().SetFocus(step.id);
        if (step.op == Step::Op::ProgramRadio)
          window->Window().CheckRadioButton(contract::kIncluded, contract::kBoth, step.id);
        if (step.op == Step::Op::ProgramText) window->Window().SetText(step.id, step.text);
        continue;
      }
      // Once the console has read to the end of the stream, its eof/fail bits are set and further
      // reads fail. Clearing them lets the next appended line be read.
      in.clear();
      in << line << "\n";
      // One pump per typed line, so each step is handled before the next is written.
      ui.PumpMessages();
    }
    // The console's output is printed with a failure to show what the operator saw.
    EXPECT_EQ(logic.events, c.events) << c.name << "\n" << out.str();
    EXPECT_EQ(contract::Snapshot(window->Window(), window->Closed()), c.state) << c.name;
    // Running out of typed lines between pumps must not count as the input being closed.
    EXPECT_FALSE(ui.InputClosed()) << c.name;
  }
}

// A pump with no complete line waiting must return without blocking and without dispatching
// anything.
TEST(ConsoleOperator, PumpWithoutAWaitingLineNeitherWaitsNorReads) {
  contract::Logic logic;
  std::stringstream in;
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);
  ui.PumpMessages();  // no progress window: nothing is read
  auto window = ui.ShowModeless(logic);
  ui.PumpMessages();  // nothing typed yet
  EXPECT_FALSE(ui.InputClosed());
  // With nothing typed, the logic has been called for nothing.
  EXPECT_TRUE(logic.events.empty());
  in << "cancel\n";
  ui.PumpMessages();
  EXPECT_TRUE(window->Closed());
  // "cancel" reaches the modeless logic as a click on id 2 and also closes the window.
  EXPECT_EQ(logic.events, (std::vector<std::string>{"Clicked 2"}));
}

TEST(ConsoleOperator, OverlongLinesAreRefusedAndSkipped) {
  // Each case gives the raw input, the expected answer, and whether the "was ignored" notice must
  // appear.
  struct Case {
    std::string input;
    int answer;
    bool refused;
  } cases[] = {
      {std::string(plat::ConsoleUi::kMaxLineBytes, 'x') + "\nno\n", form::kIdNo, false},
      {std::string(plat::ConsoleUi::kMaxLineBytes + 1, 'y') + "\nno\n", form::kIdNo, true},
      // A refused line is not taken as an empty answer (the default button).
      {std::string(100000, 'y') + "\n", form::kIdNo, true},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    plat::ConsoleUi ui(in, out);
    // A YesNo box with no owner. A line of exactly kMaxLineBytes is read but is no answer, so the
    // following "no" decides. One byte more is refused and skipped. In the third case input ends
    // after the refused line and the result is still kIdNo.
    EXPECT_EQ(ui.MessageBox(nullptr, u"Calibrate?", u"TVK", plat::Buttons::YesNo), c.answer);
    EXPECT_EQ(out.str().find("was ignored") != std::string::npos, c.refused) << out.str();
    // 1000 bytes of output is far below the 100000-byte line, so any echo of it would fail here.
    EXPECT_LT(out.str().size(), 1000u) << "the refused line is not echoed back";
  }
}

// ResolveConsoleTarget matches the leading words of a line against control names and returns the
// id plus the leftover text.
TEST(ConsoleOperator, ControlNamesAreFoundInLongLines) {
  form::FormModel model(contract::Window());
  const std::string tail(3000, 'z');
  struct Case {
    std::u16string words;
    int id;
    std::u16string rest;
  } cases[] = {
      {u"&Apply", contract::kApply, u""},
      {u"specular: " + plat::Utf8ToUtf16(tail), contract::kIncluded, plat::Utf8ToUtf16(tail)},
      {u"Transmittance now", contract::kTransmittance, u"now"},
  };
  for (const Case& c : cases) {
    const plat::ConsoleTarget t = plat::ResolveConsoleTarget(model, c.words);
    EXPECT_TRUE(t.found) << contract::Narrow(c.words.substr(0, 40));
    EXPECT_EQ(t.id, c.id);
    EXPECT_EQ(t.rest, c.rest);
  }
  // The tail alone names no control.
  EXPECT_FALSE(plat::ResolveConsoleTarget(model, plat::Utf8ToUtf16(tail)).found);
}

// ---- Sheets while a page's handler runs --------------------------------------

const form::DialogTemplate& SearchPage() {
  using form::Control;
  using form::Kind;
  // A one-page template with button 6020 and edit 6021, the two controls SearchLogic reacts to.
  static const form::DialogTemplate t{6001,
                                      u"UV Setup",
                                      200,
                                      100,
                                      u"MS Sans Serif",
                                      8,
                                      {Control{6020, Kind::Button, u"Calibrate UV", 5, 5, 60, 14},
                                       Control{6021, Kind::Edit, u"", 5, 25, 60, 12}}};
  return t;
}

// A page whose button runs a long search that keeps the messages flowing.
class SearchLogic : public dialogs_test::RecordingLogic {
 public:
  // Records into log with the "p" prefix, so entries read "p:init", "p:validate" and so on.
  SearchLogic(plat::Ui& ui, std::vector<std::string>& log)
      : RecordingLogic(SearchPage(), "p", log), ui_(ui) {}
  void OnCommand(form::Form& f, int id, form::Event e) override {
    RecordingLogic::OnCommand(f, id, e);
    if (id == 6020 && e == form::Event::Clicked) {
      // Pumping inside the click handler lets the actions queued with AtPump run while the page's
      // handler is still on the stack. Three pumps allow for the three actions queued in the sheet
      // test.
      for (int i = 0; i < 3; ++i) ui_.PumpMessages();
    }
    // A focus check that will not let go: leaving edit 6021 while it holds "0" puts the focus
    // straight back.
    if (id == 6021 && e == form::Event::KillFocus && f.Text(6021) == u"0") f.SetFocus(6021);
  }

 private:
  plat::Ui& ui_;
};

// Wraps one page. Page ignores its index because PageCount is 1.
class OnePageSheet : public form::SheetLogic {
 public:
  explicit OnePageSheet(form::DialogLogic& page) : page_(page) {}
  std::u16string Caption() const override { return u"Sheet"; }
  int PageCount() const override { return 1; }
  form::DialogLogic& Page(int) override { return page_; }
  int StartPage() const override { return 0; }

 private:
  form::DialogLogic& page_;
};

TEST(SheetContract, OkCancelAndTabsAreRefusedWhileAPageHandlerRuns) {
  std::vector<std::string> log;
  plat::test::ScriptedUi ui;
  SearchLogic page(ui, log);
  OnePageSheet sheet(page);
  std::vector<bool> answers;
  // The script clicks the search button and then presses OK; the mid-handler presses come from the
  // AtPump actions below.
  ui.Sheet({plat::test::act::Click(6020), plat::test::act::Ok()});
  // Ok and Cancel are member-function pointers, each called with ->* on the open sheet during one
  // pump.
  for (auto press : {&form::SheetSession::Ok, &form::SheetSession::Cancel}) {
    ui.AtPump([&answers, press](plat::test::ScriptedUi& self) {
      ASSERT_NE(self.OpenSheet(), nullptr);
      answers.push_back((self.OpenSheet()->*press)());
    });
  }
  // The third pump tries a tab switch while the handler still runs.
  ui.AtPump([&answers](plat::test::ScriptedUi& self) {
    answers.push_back(self.OpenSheet()->SelectTab(0));
  });
  // The scripted OK, issued after the handler returned, ends the sheet normally.
  EXPECT_EQ(ui.RunSheet(sheet), form::kIdOk);
  // All three mid-handler requests were refused.
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
  // The page validated and applied once, after its handler had returned.
  EXPECT_EQ(log, (std::vector<std::string>{"p:init",
                                           dialogs_test::Command("p", 6020, form::Event::Clicked),
                                           "p:validate", "p:ok"}));
  // Every scripted action must have been used; Report explains if not.
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
}

TEST(SheetContract, AFocusCheckThatKeepsTheFocusKeepsTheSheetOpen) {
  std::vector<std::string> log;
  plat::test::ScriptedUi ui;
  SearchLogic page(ui, log);
  OnePageSheet sheet(page);
  namespace act = plat::test::act;
  // Trace: typing "0" logs EditChange. The first OK moves focus, so KillFocus is logged, the
  // handler takes the focus back and the OK is refused. Typing "80" logs EditChange, and the
  // second OK's KillFocus passes, so validate and ok follow.
  ui.Sheet({act::Type(6021, u"0"), act::Ok(), act::Type(6021, u"80"), act::Ok()});
  EXPECT_EQ(ui.RunSheet(sheet), form::kIdOk);
  const auto kill = dialogs_test::Command("p", 6021, form::Event::KillFocus);
  const auto edit = dialogs_test::Command("p", 6021, form::Event::EditChange);
  // The first OK never reached the page's validation.
  EXPECT_EQ(log,
            (std::vector<std::string>{"p:init", edit, kill, edit, kill, "p:validate", "p:ok"}));
  // The refused first OK is counted in the sheet's log entry.
  EXPECT_EQ(ui.Log().at(0).refusedValidations, 1);
}

// ---- Wait cursor and modeless windows -------------------------------------------

TEST(WaitCursor, IsTakenBackOnEveryWayOut) {
  // Nests two wait-cursor guards and leaves the inner one by an exception, checking the depth
  // after each exit.
  plat::test::ScriptedUi ui;
  {
    plat::WaitCursor outer(ui);
    try {
      plat::WaitCursor inner(ui);
      EXPECT_EQ(ui.WaitDepth(), 2);
      throw std::runtime_error("instrument error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui.WaitDepth(), 1);
  }
  EXPECT_EQ(ui.WaitDepth(), 0);
  // The expected history has one true for each guard taken and one false for each guard given
  // back, in that order.
  EXPECT_EQ(ui.WaitCursor(), (std::vector<bool>{true, true, false, false}));
}

TEST(ModelessContract, EndClosesAndTheOwnerIsKept) {
  form::FormModel page(SearchPage());
  plat::test::ScriptedUi ui;
  contract::Logic logic;
  auto window = ui.ShowModeless(logic, &page);
  // The scripted log records that an owner form was passed.
  EXPECT_TRUE(ui.Log().at(0).hasOwner);
  EXPECT_FALSE(window->Closed());
  // Ending from code closes the window without any operator input.
  window->Window().End(form::kIdCancel);
  EXPECT_TRUE(window->Closed());
  EXPECT_EQ(ui.OpenModeless(), nullptr) << "a closed window takes no more pump actions";

  // The same check on the console operator: after End, a typed "cancel" must not reach the logic.
  std::stringstream in;
  std::ostringstream out;
  plat::ConsoleUi console(in, out);
  auto shown = console.ShowModeless(logic, &page);
  shown->Window().End(form::kIdCancel);
  EXPECT_TRUE(shown->Closed());
  in << "cancel\n";
  console.PumpMessages();
  EXPECT_TRUE(logic.events.empty()) << "a closed window reads no input";
}

}  // namespace
