// The scripted operator: answers from its script, records what was shown,
// and says when the script did not fit.
#include "platform/test/scripted_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recording_logic.h"

namespace {

using dialogs_test::RecordingLogic;
using plat::Buttons;
using plat::test::Shown;
namespace act = plat::test::act;

// Builds the dialog template once as a function-local static, because RecordingLogic keeps only a
// reference to it. It holds field 710, edit 720, check box 730 and the OK (1) and Cancel (2)
// buttons.
const form::DialogTemplate& Progress() {
  static const form::DialogTemplate t{
      700,
      u"Working",
      200,
      80,
      u"MS Sans Serif",
      8,
      {
          form::Control{710, form::Kind::Field, u"", 10, 10, 100, 12, form::kNone, {}},
          form::Control{720, form::Kind::Edit, u"", 10, 30, 60, 12, form::kNone, {}},
          form::Control{730, form::Kind::CheckBox, u"Again", 10, 45, 60, 10, form::kNone, {}},
          form::Control{1, form::Kind::DefaultButton, u"OK", 10, 60, 50, 14, form::kNone, {}},
          form::Control{2, form::Kind::Button, u"Cancel", 70, 60, 50, 14, form::kNone, {}},
      }};
  return t;
}

// Box steps are used in order, one per message box. A button text in any letter case or shortened
// ("yes", "O") or a button id picks the answer, and each box's text, caption, buttons and owner
// are recorded.
TEST(ScriptedUi, BoxesAreAnsweredByNameOrIdAndRecorded) {
  plat::test::ScriptedUi ui;
  ui.Box(u"yes").Box(form::kIdCancel).Box(u"O");
  EXPECT_EQ(ui.MessageBox(nullptr, u"Calibrate?", u"Calibration", Buttons::YesNo), form::kIdYes);
  EXPECT_EQ(ui.MessageBox(nullptr, u"Place tile", u"Calibration", Buttons::OkCancel),
            form::kIdCancel);
  EXPECT_EQ(ui.MessageBox(nullptr, u"Done", u"TVK", Buttons::Ok), form::kIdOk);
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  ASSERT_EQ(ui.Boxes().size(), 3u);
  EXPECT_EQ(ui.Boxes()[1]->text, u"Place tile");
  EXPECT_EQ(ui.Boxes()[1]->caption, u"Calibration");
  EXPECT_EQ(ui.Boxes()[1]->buttons, Buttons::OkCancel);
  EXPECT_FALSE(ui.Boxes()[1]->hasOwner);
}

// With no step left, each box gets its Escape answer: Cancel when the box has it, otherwise No,
// and OK for a lone OK button. RanOut is then set and Consumed stays false.
TEST(ScriptedUi, ARunOutScriptAnswersEscapeAndIsMarked) {
  struct Case {
    Buttons buttons;
    int answer;
  } cases[] = {{Buttons::Ok, form::kIdOk},
               {Buttons::OkCancel, form::kIdCancel},
               {Buttons::YesNo, form::kIdNo},
               {Buttons::YesNoCancel, form::kIdCancel}};
  for (const Case& c : cases) {
    plat::test::ScriptedUi ui;
    EXPECT_EQ(ui.MessageBox(nullptr, u"t", u"c", c.buttons), c.answer);
    EXPECT_TRUE(ui.RanOut());
    EXPECT_FALSE(ui.Consumed());
  }
}

TEST(ScriptedUi, StepsThatDoNotFitAreProblems) {
  plat::test::ScriptedUi ui;
  // The first box (OK only) cannot take "Yes", so that step is spent as a problem. The second box
  // meets the dialog step, which is reported and left unused, giving one step left and two
  // problems.
  ui.Box(u"Yes").Dialog({act::Ok()});
  // An OK box cannot answer Yes: the box gets its Escape answer.
  EXPECT_EQ(ui.MessageBox(nullptr, u"t", u"c", Buttons::Ok), form::kIdOk);
  // A box where the script expects a dialog leaves the dialog step in place.
  EXPECT_EQ(ui.MessageBox(nullptr, u"t", u"c", Buttons::OkCancel), form::kIdCancel);
  EXPECT_EQ(ui.StepsLeft(), 1u);
  EXPECT_EQ(ui.Problems().size(), 2u);
  EXPECT_FALSE(ui.Consumed());
}

TEST(ScriptedUi, OkBoxesCanBeAnsweredWithoutSteps) {
  plat::test::ScriptedUi ui;
  // A lone-OK box now answers itself without taking a step, so the single Cancel step goes to the
  // OK/Cancel box, and both boxes are still recorded.
  ui.AnswerOkBoxes(true);
  ui.Box(u"Cancel");
  EXPECT_EQ(ui.MessageBox(nullptr, u"error", u"Instrument Error", Buttons::Ok), form::kIdOk);
  EXPECT_EQ(ui.MessageBox(nullptr, u"go on?", u"c", Buttons::OkCancel), form::kIdCancel);
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  EXPECT_EQ(ui.Boxes().size(), 2u);
}

TEST(ScriptedUi, DialogActionsAreCarriedOutAndTheStatesRecorded) {
  std::vector<std::string> log;
  RecordingLogic logic(Progress(), "d", log);
  plat::test::ScriptedUi ui;
  // Type and Check change the controls, and Capture adds a snapshot after the opening one, so
  // opened holds two states. Click(999) names no control, and Click(730) comes after Ok has closed
  // the dialog: each is reported as a problem.
  ui.Dialog({act::Type(720, u"42"), act::Check(730), act::Capture(), act::Click(999), act::Ok(),
             act::Click(730)});
  // closed holds the state at closing, and OnOk is the last handler the logic logs.
  EXPECT_EQ(ui.RunModal(logic, nullptr), form::kIdOk);
  const plat::test::Record& r = ui.Log().at(0);
  EXPECT_EQ(r.kind, Shown::Dialog);
  EXPECT_EQ(r.caption, u"Working");
  ASSERT_EQ(r.opened.size(), 2u);
  EXPECT_FALSE(r.opened[0].Checked(730));
  EXPECT_TRUE(r.opened[1].Checked(730));
  EXPECT_EQ(r.closed.at(0).Text(720), u"42");
  // The missing control and the click after closing are both reported.
  EXPECT_EQ(ui.Problems().size(), 2u) << ui.Report();
  EXPECT_EQ(log.back(), "d:ok");
}

// The dialog's actions run out before any button closes it, so it is cancelled and its record is
// marked ranOut.
TEST(ScriptedUi, ADialogWhoseActionsRunOutIsCancelled) {
  std::vector<std::string> log;
  RecordingLogic logic(Progress(), "d", log);
  plat::test::ScriptedUi ui;
  ui.Dialog({act::Type(720, u"1")});
  EXPECT_EQ(ui.RunModal(logic, nullptr), form::kIdCancel);
  EXPECT_TRUE(ui.Log().at(0).ranOut);
  EXPECT_FALSE(ui.Consumed());
}

TEST(ScriptedUi, CodeRunInsideAWindowTakesTheNextSteps) {
  std::vector<std::string> log;
  RecordingLogic logic(Progress(), "d", log);
  plat::test::ScriptedUi ui;
  int nested = 0;
  // Code in a Call action runs while the dialog is open. The box it shows takes the next script
  // step ("No") before Enter closes the dialog with OK.
  ui.Dialog({act::Call([&](form::Form& form) {
               form.SetText(710, u"busy");
               nested = ui.MessageBox(nullptr, u"inner", u"c", Buttons::YesNo);
             }),
             act::Enter()})
      .Box(u"No");
  EXPECT_EQ(ui.RunModal(logic, nullptr), form::kIdOk);
  EXPECT_EQ(nested, form::kIdNo);
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  // The log keeps showing order: the dialog first, then the box shown from inside it.
  EXPECT_EQ(ui.Log().at(0).kind, Shown::Dialog);
  EXPECT_EQ(ui.Log().at(0).closed.at(0).Text(710), u"busy");
  EXPECT_EQ(ui.Log().at(1).text, u"inner");
}

TEST(ScriptedUi, ModelessUpdatesAndPumpActionsAreRecorded) {
  std::vector<std::string> log;
  RecordingLogic logic(Progress(), "m", log);
  plat::test::ScriptedUi ui;
  // The pump callback reaches the open modeless window through the operator and clicks its Cancel
  // button, which reaches the logic as a Clicked command.
  ui.AtPump([](plat::test::ScriptedUi& self) {
    ASSERT_NE(self.OpenModeless(), nullptr);
    self.OpenModeless()->Click(form::kIdCancel);
  });
  {
    // The window closes when this pointer is destroyed at the end of the block, after which
    // OpenModeless is null. Every SetText while it is open is recorded as "<id>: <text>".
    std::unique_ptr<plat::Modeless> window = ui.ShowModeless(logic);
    window->Window().SetText(710, u"pass 1");
    ui.SetWaitCursor(true);
    ui.PumpMessages();
    ui.PumpMessages();
    window->Window().SetText(710, u"pass 2");
    ui.SetWaitCursor(false);
  }
  EXPECT_EQ(ui.OpenModeless(), nullptr);
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  const plat::test::Record& r = ui.Log().at(0);
  EXPECT_EQ(r.kind, Shown::Modeless);
  EXPECT_EQ(r.updates, (std::vector<std::u16string>{u"710: pass 1", u"710: pass 2"}));
  EXPECT_EQ(r.closed.at(0).Text(710), u"pass 2");
  EXPECT_EQ(log.back(), dialogs_test::Command("m", form::kIdCancel, form::Event::Clicked));
  EXPECT_EQ(ui.Pumps(), 2);
  // Each SetWaitCursor call is recorded in order, and PumpMessages is counted per call.
  EXPECT_EQ(ui.WaitCursor(), (std::vector<bool>{true, false}));
}

TEST(ScriptedUi, FileOpenDialogAnswersPathsOrCancel) {
  plat::test::ScriptedUi ui;
  // Each Files step answers one OpenFiles call. A list fills `paths` and returns true, while an
  // empty list means Cancel: false, with `paths` untouched.
  ui.Files({u"A.DAT", u"B.DAT"}).Files({});
  std::vector<std::u16string> paths;
  const std::vector<std::pair<std::u16string, std::u16string>> filter = {
      {u"White Tile Files (*.DAT)", u"*.DAT"}};
  const plat::OpenFileOptions options{
      .title = u"Open", .filter = filter, .initialFileName = u"WHITESI.DAT", .multiSelect = true};
  EXPECT_TRUE(ui.OpenFiles(nullptr, options, paths));
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"A.DAT", u"B.DAT"}));
  paths.clear();
  EXPECT_FALSE(ui.OpenFiles(nullptr, options, paths));
  EXPECT_TRUE(paths.empty());
  // The record keeps the filter and the options the dialog was opened with.
  EXPECT_EQ(ui.Log().at(0).filter, filter);
  EXPECT_EQ(ui.Log().at(0).openOptions.initialFileName, u"WHITESI.DAT");
  EXPECT_TRUE(ui.Log().at(0).openOptions.multiSelect);
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
}

}  // namespace
