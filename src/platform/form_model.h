// The portable form model: the state of every control of a shown dialog or
// page kept in memory, and the rules of modal dialogs and tabbed sheets that
// the non-native backends (console and scripted operators) share. Backends
// only present a model and turn the operator's input into the calls below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form.h"

namespace form {

// Case-insensitive ordering of list items (ASCII and Latin-1 letters), the
// order sorted lists keep: "COM10" sorts before "COM2".
int CompareItems(std::u16string_view a, std::u16string_view b);

struct Item {
  std::u16string text;
  std::intptr_t data = 0;
};

struct ControlState {
  const Control* control = nullptr;  // its description in the template
  std::u16string text;               // caption, label or edit text
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  std::vector<Item> items;  // lists and combo boxes
  int selection = -1;
  std::vector<int> selections;  // multi-select list boxes, ascending
  int scrollMin = 0, scrollMax = 100, scrollPage = 0, scrollPos = 0;
  int limit = kDefaultTextLimit;  // edits and drop-down combos: most characters typed
};

// True for a control that starts a group of radios (and of the tab order):
// marked kGroup, or a label, field or group box, as a resource compiler marks them.
bool StartsGroup(const Control& control);

// A form::Form over memory. Controls are created from the template with its
// texts, styles and initial items; calls on unknown ids are ignored.
class FormModel : public Form {
 public:
  explicit FormModel(const DialogTemplate& dialogTemplate);

  // Makes this the page `pageIndex` of a sheet: IsSheetPage() becomes true and
  // SetTabText sets that tab of `tabs`.
  void AttachToSheet(SheetTabs& tabs, int pageIndex);

  const std::vector<ControlState>& Controls() const { return controls_; }
  const ControlState* State(int id) const;
  int FocusId() const { return focus_; }
  bool Ended() const { return ended_; }
  int EndResult() const { return endResult_; }

  // Form
  const DialogTemplate& Template() const override { return template_; }
  std::u16string Caption() const override { return caption_; }
  void SetCaption(std::u16string_view caption) override;
  int ChildCount() const override;
  int ChildId(int index) const override;
  void SetChildText(int index, std::u16string_view value) override;
  bool IsSheetPage() const override { return tabs_ != nullptr; }
  void SetTabText(std::u16string_view value) override;

  void SetText(int id, std::u16string_view value) override;
  std::u16string Text(int id) const override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void Show(int id, bool visible) override;
  bool IsVisible(int id) const override;
  void SetCheck(int id, bool checked) override;
  bool IsChecked(int id) const override;

  void ResetItems(int id) override;
  int AddItem(int id, std::u16string_view item, std::intptr_t data = 0) override;
  int ItemCount(int id) const override;
  std::u16string ItemText(int id, int index) const override;
  std::intptr_t ItemData(int id, int index) const override;
  int Selection(int id) const override;
  void Select(int id, int index) override;
  std::vector<int> Selections(int id) const override;

  void SetScrollRange(int id, int min, int max) override;
  void SetScrollPage(int id, int page) override;
  void SetScrollPos(int id, int pos) override;
  int ScrollPos(int id) const override;

  void SetFocus(int id) override;
  void End(int result) override;
  void SetTextLimit(int id, int limit) override;

  // Called after every SetText, SetChildText and SetCaption (id 0 for the
  // caption), so a backend can show a modeless window's updates as they come.
  void SetTextObserver(std::function<void(int id, std::u16string_view value)> observer) {
    observer_ = std::move(observer);
  }

  // Operator side, for the sessions below.
  ControlState* Find(int id);
  const ControlState* Find(int id) const;
  // Clicking a radio checks it and clears the other radios of its group.
  void CheckRadioInGroup(int id);
  // Multi-select lists: toggles one item's selection.
  void ToggleSelected(int id, int index);

 private:
  const DialogTemplate& template_;
  std::u16string caption_;
  std::vector<ControlState> controls_;
  SheetTabs* tabs_ = nullptr;
  int pageIndex_ = -1;
  int focus_ = -1;
  bool ended_ = false;
  int endResult_ = 0;
  std::function<void(int, std::u16string_view)> observer_;
};

// Why an operator action did not happen.
enum class Refusal : std::uint8_t {
  None,
  NoSuchControl,
  Disabled,
  Hidden,
  WrongKind,   // e.g. typing into a combo box, or selecting in an edit
  NoSuchItem,  // index out of range or no item with that text
  NotDigits,   // a digits-only edit refuses other characters
  ReadOnly,    // a read-only edit
  NotRunning,  // the dialog or sheet has already ended
  FocusKept,   // a focus-loss handler put the focus back, so the action did not happen
  Busy,        // a handler of this window is still running (it dispatches messages)
};
std::u16string_view RefusalText(Refusal refusal);

// One shown dialog, modeless window or sheet page, with the operator's
// actions on it. Button id 1 validates (OnValidate), applies (OnOk) and ends
// the dialog with 1; id 2 ends it with 2; other buttons, check boxes, radios,
// list selections, edits and scroll bars reach OnCommand. Pages pass every
// button to OnCommand and never end. Every action first moves the focus to
// its control (telling an edit that loses it, see form.h) and is dropped
// when a focus-loss handler keeps the focus (Refusal::FocusKept). While a
// handler runs, OK is refused (Refusal::Busy).
class DialogSession {
 public:
  enum class Mode : std::uint8_t { Modal, Modeless, Page };
  DialogSession(DialogLogic& logic, Mode mode);

  // Pages: must come before Init.
  void AttachToSheet(SheetTabs& tabs, int pageIndex) { model_.AttachToSheet(tabs, pageIndex); }
  // Runs OnInit once.
  void Init();
  bool Initialised() const { return initialised_; }
  // True while one of the logic's handlers runs.
  bool InHandler() const { return busy_ > 0; }

  FormModel& Model() { return model_; }
  const FormModel& Model() const { return model_; }
  DialogLogic& Logic() { return logic_; }
  bool Ended() const { return model_.Ended(); }
  int Result() const { return model_.EndResult(); }

  // The control a click, selection or text addresses must exist, be visible and enabled.
  Refusal Click(int id);
  Refusal SetChecked(int id, bool checked);  // clicks only when the state differs
  Refusal TypeText(int id, std::u16string_view value);
  Refusal SelectItem(int id, int index);
  Refusal SelectItemByText(int id, std::u16string_view itemText);
  Refusal DoubleClickItem(int id, int index);
  // The operator moving the keyboard focus to a control (Tab, arrows):
  // an edit losing it is told; a radio is not clicked by it.
  Refusal Focus(int id);
  // `request` is Scroll or one of the Scroll... events; `pos` is used by the thumb requests.
  Refusal ScrollBy(int id, Event request, int pos);
  // Enter presses the default button (id 1 when the template has none);
  // Escape and the close box end a modal dialog with 2.
  Refusal Enter();
  Refusal Escape();
  // Moves the focus to `id` (-1: out of the page, to the sheet's buttons),
  // telling an edit that loses it (KillFocus). False when that handler put
  // the focus somewhere else, so whatever moved the focus must not happen.
  bool MoveFocus(int id);

  // The default button's id, or kIdOk.
  int DefaultButton() const;
  // Index into the list of `id` of the item whose text equals `itemText`
  // ignoring case, else the first whose text begins with it; -1 when none.
  int FindItem(int id, std::u16string_view itemText) const;

 private:
  Refusal Usable(int id, const ControlState*& state);
  Refusal Press(int id, bool moveFocus);
  // Runs one handler of the logic, counted in busy_.
  template <class F>
  auto Handle(F&& handler);

  DialogLogic& logic_;
  Mode mode_;
  FormModel model_;
  bool initialised_ = false;
  int busy_ = 0;
};

// A modal tabbed sheet: pages come into being when first shown (OnInit then);
// a start page beyond the last shows the first; leaving a page validates it;
// OK validates the current page, then applies (OnOk) every page shown during
// this showing in tab order and ends with 1; Cancel applies nothing and ends
// with 2. Apply is shown but stays disabled.
class SheetSession : public SheetTabs {
 public:
  explicit SheetSession(SheetLogic& logic);

  // Shows the start page, then lets the sheet initialise (OnInitSheet).
  void Start();

  std::u16string Caption() const { return logic_.Caption(); }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int Current() const { return current_; }
  // The page's session; null when it has not been shown in this showing.
  DialogSession* PageIfShown(int index);
  DialogSession& CurrentPage() { return *pages_[static_cast<std::size_t>(current_)]; }
  bool ApplyEnabled() const { return false; }

  // False when the current page refused to be left, the index is out of
  // range, or a page's handler is running.
  bool SelectTab(int index);
  // Tab by its text (ignoring case); -1 when none.
  int FindTab(std::u16string_view tabText) const;
  // False when the current page refused to be left or a page's handler is running.
  bool Ok();
  // False (the sheet stays) while a page's handler is running.
  bool Cancel();
  // True while a handler of a shown page is running.
  bool Busy() const;
  bool Ended() const { return result_ != 0; }
  int Result() const { return result_; }

  // SheetTabs
  int TabCount() const override { return PageCount(); }
  void SetTabText(int index, std::u16string_view value) override;
  std::u16string TabText(int index) const override;

 private:
  void ShowPage(int index);
  // Moves the focus out of the current page and validates it.
  bool LeaveCurrentPage();

  SheetLogic& logic_;
  std::vector<std::unique_ptr<DialogSession>> pages_;  // null until shown
  std::vector<std::u16string> tabTexts_;
  int current_ = 0;
  int result_ = 0;
};

}  // namespace form
