// The scripted operator for tests: a plat::Ui that answers boxes, dialogs,
// sheets and file-open dialogs from a script and records everything shown.
//
//   plat::test::ScriptedUi ui;
//   namespace act = plat::test::act;
//   ui.Sheet({act::Tab(0), act::Select(1011, u"COM2"), act::Ok()})
//     .Box(u"OK");
//   ... run the code under test with `ui` in its context ...
//   EXPECT_TRUE(ui.Consumed()) << ui.Report();
//   EXPECT_EQ(ui.Log()[0].Page(0)->SelectedText(1011), u"COM2");
//
// Steps are used in order, one per box, dialog, sheet or file-open dialog
// shown (a nested window shown from inside another takes the next step).
// A window whose step runs out of actions is closed with Escape (Cancel),
// a box with no step left gets its Escape answer; both are marked (RanOut()).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/box_rules.h"
#include "platform/form_model.h"
#include "platform/ui.h"

namespace plat::test {

// One control as the operator saw it.
struct ControlView {
  int id = 0;
  form::Kind kind = form::Kind::Label;
  std::u16string text;  // a drop-down list's text is its selected item
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  std::vector<std::u16string> items;
  int selection = -1;
  std::vector<int> selections;
  int scrollPos = 0;
};

// A dialog, modeless window or sheet page at one moment.
struct WindowView {
  int dialogId = 0;
  int page = -1;  // tab index in a sheet, -1 for dialogs
  std::u16string caption;
  std::vector<ControlView> controls;

  const ControlView* Find(int id) const;
  // Empty, -1 or false when the control is missing.
  std::u16string Text(int id) const;
  std::vector<std::u16string> Items(int id) const;
  int Selection(int id) const;
  std::u16string SelectedText(int id) const;
  bool Checked(int id) const;
  bool Enabled(int id) const;
  bool Visible(int id) const;
};

WindowView Capture(const form::FormModel& model, int page = -1);

enum class Shown : std::uint8_t { Box, Dialog, Sheet, Modeless, OpenFiles };

struct Record {
  Shown kind = Shown::Box;
  bool hasOwner = false;
  std::u16string caption;  // box, dialog or sheet caption (dialogs: after OnInit)
  // Boxes.
  std::u16string text;
  Buttons buttons = Buttons::Ok;
  // The answer: the box's button, the dialog's or sheet's end code, 1/2 for file-open.
  int result = 0;
  // Dialogs and modeless windows: [0] after OnInit. Sheets: each page the
  // first time it was shown in this showing, in the order shown.
  std::vector<WindowView> opened;
  // At closing: the dialog, or every page shown, in tab order.
  std::vector<WindowView> closed;
  std::vector<std::u16string> tabs;         // after the sheet initialised
  std::vector<std::u16string> tabsAtClose;  // when it closed
  int startPage = -1;                       // the page a sheet opened on
  // Modeless windows: each text change as "id: text" (id 0 = caption).
  std::vector<std::u16string> updates;
  // File-open dialogs.
  std::u16string title;
  std::vector<std::pair<std::u16string, std::u16string>> filter;
  OpenFileOptions openOptions;  // everything the caller asked of the dialog
  std::vector<std::u16string> paths;
  // Page validations that kept a sheet open (tab switches and OK refused).
  int refusedValidations = 0;
  // No step (or no action) was left for this window, so it got Escape.
  bool ranOut = false;

  // Sheets: the view of page `index` when first shown (or at closing).
  const WindowView* Page(int index) const;
  const WindowView* PageAtClose(int index) const;
};

// An operator step inside a dialog or sheet.
struct Action {
  enum class Kind : std::uint8_t {
    Click,
    Check,
    Uncheck,
    Type,
    SelectIndex,
    SelectText,
    DoubleClick,
    Scroll,
    Tab,
    TabText,
    Ok,
    Cancel,
    Enter,
    Escape,
    Call,
    Capture,
    Focus,
  };
  Kind kind = Kind::Ok;
  int id = 0;
  int index = 0;  // item, tab, or scroll position
  std::u16string text;
  form::Event request = form::Event::Scroll;
  std::function<void(form::Form&)> call;
};

namespace act {
Action Click(int id);
Action Check(int id);
Action Uncheck(int id);
Action Type(int id, std::u16string text);
Action Select(int id, int index);
// The item whose text equals `itemText` ignoring case, else the first that begins with it.
Action Select(int id, std::u16string itemText);
Action DoubleClick(int id, int index);
// `request`: form::Event::Scroll... ; `pos` for the thumb requests.
Action Scroll(int id, form::Event request, int pos = 0);
Action Tab(int index);
Action Tab(std::u16string tabText);
// Sheets: the OK button; dialogs: button id 1 (its OnValidate/OnOk).
Action Ok();
// Sheets: Cancel; dialogs: button id 2.
Action Cancel();
Action Enter();
Action Escape();
// Runs code while the window is open; it gets the current dialog or page.
Action Call(std::function<void(form::Form&)> code);
// Records the current dialog or page (Record::opened gets one more view).
Action Capture();
// Moves the keyboard focus to a control (Tab or the arrow keys).
Action Focus(int id);
}  // namespace act

class ScriptedUi : public Ui {
 public:
  ScriptedUi();
  ~ScriptedUi() override;

  // --- The script, in the order the windows will be shown.
  // A box answer: form::kIdOk, kIdCancel, kIdYes or kIdNo.
  ScriptedUi& Box(int button);
  // "OK", "Cancel", "Yes" or "No" (case ignored).
  ScriptedUi& Box(std::u16string_view buttonName);
  ScriptedUi& Dialog(std::vector<Action> actions);
  ScriptedUi& Sheet(std::vector<Action> actions);
  // The file-open dialog's answer; no paths = Cancel.
  ScriptedUi& Files(std::vector<std::u16string> paths);
  // Runs `code` at a later PumpMessages call, one queued action per call
  // (e.g. clicking Cancel in a progress window through OpenModeless()).
  ScriptedUi& AtPump(std::function<void(ScriptedUi&)> code);
  // On: boxes with only an OK button are answered OK without using a step
  // (they are still recorded).
  void AnswerOkBoxes(bool on) { answerOkBoxes_ = on; }
  // The operator is gone, as at a console whose input ended: OperatorCanAnswer
  // answers false from now on (boxes are still answered as scripted).
  void OperatorLeaves() { operatorGone_ = true; }

  // --- What happened.
  const std::deque<Record>& Log() const { return log_; }
  std::vector<const Record*> Boxes() const;
  std::vector<const Record*> Windows() const;  // dialogs and sheets
  // Every step and every pump action used, nothing ran out, no action refused.
  bool Consumed() const;
  bool RanOut() const;
  std::size_t StepsLeft() const { return steps_.size(); }
  // Actions that could not be carried out ("click 1066: the control is disabled")
  // and steps that did not match the window shown.
  const std::vector<std::u16string>& Problems() const { return problems_; }
  // A readable account of the log and the problems, for failure messages.
  std::string Report() const;
  int Pumps() const { return pumps_; }
  // Every SetWaitCursor argument, in order.
  const std::vector<bool>& WaitCursor() const { return waitCursor_; }
  // The newest modeless window still open, or null.
  form::DialogSession* OpenModeless();
  // The sheet being shown (the innermost), or null: lets a pump action try
  // the sheet's OK or Cancel while a page's handler runs.
  form::SheetSession* OpenSheet();
  // Wait cursors shown and not yet taken back.
  int WaitDepth() const { return waitDepth_; }

  // --- plat::Ui
  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 Buttons buttons) override;
  int RunModal(form::DialogLogic& dialog, form::Form* owner) override;
  int RunSheet(form::SheetLogic& sheet) override;
  std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog) override;
  std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog, form::Form* owner) override;
  bool OpenFiles(form::Form* owner, const OpenFileOptions& options,
                 std::vector<std::u16string>& paths) override;
  void SetWaitCursor(bool busy) override {
    waitCursor_.push_back(busy);
    waitDepth_ += busy ? 1 : (waitDepth_ > 0 ? -1 : 0);
  }
  void PumpMessages() override;
  bool OperatorCanAnswer() const override { return !operatorGone_; }

 private:
  struct Step {
    Shown kind = Shown::Box;
    int button = 0;
    std::vector<Action> actions;
    std::vector<std::u16string> paths;
  };
  class ScriptedModeless;

  bool TakeStep(Shown kind, Step& step, std::u16string_view what);
  void Problem(std::u16string text);
  void RunDialogActions(form::DialogSession& session, std::vector<Action>& actions,
                        std::size_t record);
  void RunSheetActions(form::SheetSession& sheet, std::vector<Action>& actions, std::size_t record);

  std::deque<Step> steps_;
  std::deque<std::function<void(ScriptedUi&)>> pumpActions_;
  std::deque<Record> log_;
  std::vector<std::u16string> problems_;
  std::vector<form::DialogSession*> modeless_;
  std::vector<form::SheetSession*> sheets_;
  std::vector<bool> waitCursor_;
  int waitDepth_ = 0;
  int pumps_ = 0;
  bool answerOkBoxes_ = false;
  bool operatorGone_ = false;
};

}  // namespace plat::test
