// The form layer: every dialog and page is described once as data, and its
// logic is written against controls addressed by id. Backends (Win32 windows,
// the console operator, the scripted operator) present the same description.
//
// The contract every backend keeps (Windows' own controls are the reference;
// tests/dialogs/form_contract_test.cpp and tests/win32ui check each rule):
// - Scroll bars: the operator's six requests arrive as their own events
//   (ScrollLineLeft/Right, ScrollPageLeft/Right, ScrollThumbTrack,
//   ScrollThumbPosition); any other (to an end, end of scroll) arrives as
//   Scroll. A request arrives even when it would not change the position.
//   Line and page requests never move the bar: the logic decides and calls
//   SetScrollPos. The thumb requests arrive with the position already at the
//   thumb (within the range), so ScrollPos() is where the operator put it.
// - Focus: an edit that loses the focus to another control of the same
//   window (or sheet) gets KillFocus. The logic's own SetFocus is no loss;
//   the focus leaving for another application, or with the window closing
//   (Escape, the close box, End), is none either. When a KillFocus handler
//   puts the focus back, the action that took it (a click, a selection,
//   typing elsewhere, a tab switch, the sheet's OK) does not happen.
// - Drop-down combos (Combo without kDropList): the operator's typing sets
//   the text, clears the selection and arrives as EditChange; selecting an
//   item (operator or Select) puts the item's text in the edit. Text() is the
//   edit's text. SetText sets the text and leaves the selection alone.
// - Radio groups: a group runs from a control that starts one (kGroup, and
//   every Label, Field and GroupBox, as a resource compiler marks them) to
//   the next; clicking a radio checks it and clears the others of its group.
//   A radio that merely receives the keyboard focus reports no click.
//   CheckRadioButton(first, last, id) is the logic's way to do the same.
// - Text limits: Control::limit (or SetTextLimit) caps what the operator can
//   type into an edit or drop-down combo; longer input is cut at the limit.
//   Text set by the logic is not cut.
// - Modeless windows: End() closes one (Closed() then answers true); its
//   Cancel button, Escape and close box reach the logic as a click on 2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace form {

enum class Kind : std::uint8_t {
  Label,          // static text
  Field,          // static text shown in a sunken frame (read-only value)
  Edit,           // single-line edit
  Button,         // push button
  DefaultButton,  // the default push button (Enter presses it)
  CheckBox,
  Radio,  // auto radio button; a group starts at a control with kGroup
  Combo,  // combo box; cy includes the drop-down list
  ListBox,
  GroupBox,
  ScrollBar,  // horizontal unless kVertical
};

enum Style : std::uint32_t {
  kNone = 0,
  kSorted = 1u << 0,    // list keeps its items sorted (case-insensitive)
  kDropList = 1u << 1,  // combo without typing
  kGroup = 1u << 2,     // starts a group (radio group, tab order)
  kHidden = 1u << 3,    // not visible at creation
  kDigits = 1u << 4,    // edit accepts digits only
  kDisabled = 1u << 5,  // disabled at creation
  kWrap = 1u << 6,      // label wraps its text
  kVertical = 1u << 7,  // vertical scroll bar
  kReadOnly = 1u << 8,  // read-only edit
  kMultiSelect = 1u << 9,
};

// The longest text any edit takes when nothing smaller is set (Windows' default).
inline constexpr int kDefaultTextLimit = 32767;

struct Control {
  int id = -1;  // resource id; -1 for labels nobody addresses
  Kind kind = Kind::Label;
  std::u16string_view text;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::uint32_t style = kNone;
  std::vector<std::u16string_view> items = {};  // initial list items (the resource's initial data)
  int limit = 0;  // edits and drop-down combos: most characters the operator can type; 0 = default
};

struct DialogTemplate {
  int id = 0;  // resource id; language files address it as [Dialog<id>]
  std::u16string_view caption;
  std::int16_t cx = 0, cy = 0;  // dialog units
  std::u16string_view font = u"MS Sans Serif";
  std::int16_t pointSize = 8;
  std::vector<Control> controls;

  const Control* Find(int controlId) const;
};

enum class Event : std::uint8_t {
  Clicked,        // button, check box, radio
  SelChange,      // list or combo selection changed by the operator
  EditChange,     // edit text changed by the operator
  Scroll,         // scroll bar request other than those named below (e.g. end of scroll)
  DoubleClicked,  // list item double-clicked
  // Scroll bar requests that name a direction (Scroll stands for any other,
  // such as the end of a scroll). Line and page requests leave the position
  // as it was, for the logic to move; the thumb requests arrive with the
  // position already at the thumb.
  ScrollLineLeft,
  ScrollLineRight,
  ScrollPageLeft,
  ScrollPageRight,
  ScrollThumbTrack,     // thumb being dragged
  ScrollThumbPosition,  // thumb released
  KillFocus,            // an edit lost the focus
};

// Standard end codes.
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// What relabelling from a language file needs of a shown dialog or page.
class Labels {
 public:
  virtual ~Labels() = default;
  virtual void SetCaption(std::u16string_view caption) = 0;
  // Children in creation order.
  virtual int ChildCount() const = 0;
  virtual int ChildId(int index) const = 0;
  virtual void SetChildText(int index, std::u16string_view value) = 0;
  // True when this is a page of a property sheet; SetTabText then sets its tab.
  virtual bool IsSheetPage() const = 0;
  virtual void SetTabText(std::u16string_view value) = 0;
};

// A shown dialog or page. Every call addresses a control by its id; calls on
// ids the template does not have are ignored (getters return empty/0/-1).
class Form : public Labels {
 public:
  virtual const DialogTemplate& Template() const = 0;

  virtual std::u16string Caption() const = 0;

  virtual void SetText(int id, std::u16string_view value) = 0;
  virtual std::u16string Text(int id) const = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void Show(int id, bool visible) = 0;
  virtual bool IsVisible(int id) const = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;

  // Lists and combo boxes. AddItem returns the index the item got (sorted
  // lists insert in order). Selection is -1 when nothing is selected.
  virtual void ResetItems(int id) = 0;
  virtual int AddItem(int id, std::u16string_view item, std::intptr_t data = 0) = 0;
  virtual int ItemCount(int id) const = 0;
  virtual std::u16string ItemText(int id, int index) const = 0;
  virtual std::intptr_t ItemData(int id, int index) const = 0;
  virtual int Selection(int id) const = 0;
  virtual void Select(int id, int index) = 0;
  // Multi-select list boxes.
  virtual std::vector<int> Selections(int id) const = 0;

  // Scroll bars.
  virtual void SetScrollRange(int id, int min, int max) = 0;
  virtual void SetScrollPage(int id, int page) = 0;
  virtual void SetScrollPos(int id, int pos) = 0;
  virtual int ScrollPos(int id) const = 0;

  virtual void SetFocus(int id) = 0;

  // Ends a modal dialog with `result`, closes a modeless window; ignored on pages.
  virtual void End(int result) = 0;

  // Most characters the operator can type into edit or drop-down combo `id`
  // (<= 0: the default limit). What is there already is not cut.
  virtual void SetTextLimit(int id, int limit) = 0;

  // Checks radio `id` and clears every other radio whose id lies in
  // [first, last], as Windows' CheckRadioButton does (no events).
  void CheckRadioButton(int first, int last, int id);
  // The checked radio with an id in [first, last], or -1.
  int CheckedRadio(int first, int last) const;
};

// The logic of one dialog or page. Handlers run on the caller's thread inside
// the backend's modal loop.
class DialogLogic {
 public:
  virtual ~DialogLogic() = default;

  virtual const DialogTemplate& Template() const = 0;

  // Controls exist; fill them. Runs once per showing (pages: when first shown).
  virtual void OnInit(Form& form) { (void)form; }
  // One handler for every control event.
  virtual void OnCommand(Form& form, int id, Event event) { (void)form, (void)id, (void)event; }
  // Pages: leaving the page or OK; false keeps the sheet on this page.
  // Dialogs: the OK button (id 1); false keeps the dialog open.
  virtual bool OnValidate(Form& form) {
    (void)form;
    return true;
  }
  // Pages: apply the controls to the record (OK of the sheet, for every page shown).
  // Dialogs: after a successful OnValidate, just before the dialog ends with 1.
  virtual void OnOk(Form& form) { (void)form; }
};

// Tabs of a shown property sheet, for relabelling.
class SheetTabs {
 public:
  virtual ~SheetTabs() = default;
  virtual int TabCount() const = 0;
  virtual void SetTabText(int index, std::u16string_view value) = 0;
  virtual std::u16string TabText(int index) const = 0;
};

// A modal tabbed sheet with OK, Cancel and a disabled Apply. The backend shows
// `StartPage()` (the first page when it is out of range); a page's controls
// exist from the first time it is shown. OK validates the current page, then
// every page shown during this showing applies (OnOk) in tab order. Cancel,
// Escape and the close box apply nothing. While a page's handler runs (and
// dispatches messages, as a long search does), the sheet refuses OK, Cancel
// and tab switches: nothing validates or applies in the middle of a handler.
class SheetLogic {
 public:
  virtual ~SheetLogic() = default;
  virtual std::u16string Caption() const = 0;
  virtual int PageCount() const = 0;
  virtual DialogLogic& Page(int index) = 0;
  virtual int StartPage() const = 0;
  // Once per showing, after the sheet window and its tabs exist. The start
  // page's OnInit may run before or after it (the in-memory sessions run it first).
  virtual void OnInitSheet(SheetTabs& tabs) { (void)tabs; }
};

}  // namespace form
