// The in-memory form model and the dialog and sheet sessions built on it.
#include "platform/form_model.h"

#include <algorithm>

namespace form {

namespace {

// Folds ASCII A to Z and the Latin-1 capitals (0xC0 to 0xDE) to lower case by adding 32; every
// other code unit is returned unchanged, so letters outside those ranges compare by their raw
// value.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals, except the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool IsList(const ControlState& s) {
  return s.control->kind == Kind::Combo || s.control->kind == Kind::ListBox;
}

bool IsMultiSelect(const ControlState& s) {
  return s.control->kind == Kind::ListBox && (s.control->style & kMultiSelect) != 0;
}

bool IsButton(Kind kind) {
  return kind == Kind::Button || kind == Kind::DefaultButton;
}

bool IsDropDown(const Control& c) {
  return c.kind == Kind::Combo && (c.style & kDropList) == 0;
}

bool TakesTyping(const Control& c) {
  return c.kind == Kind::Edit || IsDropDown(c);
}

// Highest position the thumb can reach: max - (page - 1) with a page set.
int ScrollTop(const ControlState& s) {
  // With min 0, max 100 and page 10, the top is 100 - 9 = 91; a page of 0 or 1 leaves it at 100.
  int top = s.scrollMax - (s.scrollPage > 1 ? s.scrollPage - 1 : 0);
  // A page larger than the range would push the top below min (max 5, page 20 gives -14), so it is
  // raised to min and the thumb cannot move.
  return std::max(top, s.scrollMin);
}

}  // namespace

// Labels, fields and group boxes always end the previous radio group; every other kind starts one
// only when its style carries kGroup.
bool StartsGroup(const Control& control) {
  switch (control.kind) {
    case Kind::Label:
    case Kind::Field:
    case Kind::GroupBox:
      return true;
    default:
      return (control.style & kGroup) != 0;
  }
}

// Compares folded code units up to the shorter length, and a string that is a prefix of the other
// sorts first: "abc" before "ABCD" gives -1, "COM10" against "COM2" differs at '1' against '2' and
// gives -1.
int CompareItems(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = FoldCase(a[i]);
    const char16_t y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---------------------------------------------------------------- FormModel

FormModel::FormModel(const DialogTemplate& dialogTemplate)
    : template_(dialogTemplate), caption_(dialogTemplate.caption) {
  // Each state keeps a pointer into the template's controls, so the template must outlive the
  // model; controls_ is only filled here, so the pointers Find returns stay valid.
  controls_.reserve(template_.controls.size());
  for (const Control& c : template_.controls) {
    ControlState s;
    s.control = &c;
    s.text = std::u16string(c.text);
    s.enabled = (c.style & kDisabled) == 0;
    s.visible = (c.style & kHidden) == 0;
    // A limit of zero or less in the template keeps kDefaultTextLimit from ControlState.
    if (c.limit > 0) s.limit = c.limit;
    controls_.push_back(std::move(s));
  }
  // The resource's initial list items are there before any OnInit runs.
  for (const Control& c : template_.controls) {
    // Items are added only after every state exists, because AddItem finds its control by id;
    // going through AddItem also puts the initial items of a sorted list in order.
    for (std::u16string_view item : c.items) AddItem(c.id, item);
  }
}

void FormModel::AttachToSheet(SheetTabs& tabs, int pageIndex) {
  tabs_ = &tabs;
  pageIndex_ = pageIndex;
}

// Linear scan in template order; with duplicate ids the first control wins, and unknown ids give
// null, which every caller treats as "ignore".
ControlState* FormModel::Find(int id) {
  for (ControlState& s : controls_) {
    if (s.control->id == id) return &s;
  }
  return nullptr;
}

const ControlState* FormModel::Find(int id) const {
  for (const ControlState& s : controls_) {
    if (s.control->id == id) return &s;
  }
  return nullptr;
}

const ControlState* FormModel::State(int id) const {
  return Find(id);
}

void FormModel::SetCaption(std::u16string_view caption) {
  caption_ = std::u16string(caption);
  // The caption reaches the observer with id 0, which no control is expected to use.
  if (observer_) observer_(0, caption_);
}

int FormModel::ChildCount() const {
  return static_cast<int>(controls_.size());
}

int FormModel::ChildId(int index) const {
  // An index out of range reports 0.
  if (index < 0 || index >= ChildCount()) return 0;
  // Resource ids are 16-bit: an unaddressed label (-1) reports 65535, as the platform does.
  return static_cast<std::uint16_t>(controls_[static_cast<std::size_t>(index)].control->id);
}

// Addresses a control by its template position, not its id, so two controls sharing an id can
// still be told apart.
void FormModel::SetChildText(int index, std::u16string_view value) {
  if (index < 0 || index >= ChildCount()) return;
  ControlState& s = controls_[static_cast<std::size_t>(index)];
  // A drop-down list shows its selection; it has no text of its own to replace.
  if (s.control->kind == Kind::Combo && (s.control->style & kDropList) != 0) return;
  // The text is replaced whole, then the observer is told with the new value.
  s.text = std::u16string(value);
  if (observer_) observer_(s.control->id, s.text);
}

void FormModel::SetTabText(std::u16string_view value) {
  if (tabs_ != nullptr) tabs_->SetTabText(pageIndex_, value);
}

void FormModel::SetText(int id, std::u16string_view value) {
  ControlState* s = Find(id);
  if (s == nullptr) return;
  // As in SetChildText, a drop-list combo ignores text it is given.
  if (s->control->kind == Kind::Combo && (s->control->style & kDropList) != 0) return;
  s->text = std::u16string(value);
  if (observer_) observer_(id, s->text);
}

std::u16string FormModel::Text(int id) const {
  const ControlState* s = Find(id);
  if (s == nullptr) return {};
  // A drop-list combo reads as the text of its selected item, or empty when nothing is selected.
  if (s->control->kind == Kind::Combo && (s->control->style & kDropList) != 0) {
    if (s->selection < 0) return {};
    return s->items[static_cast<std::size_t>(s->selection)].text;
  }
  return s->text;
}

void FormModel::Enable(int id, bool enabled) {
  if (ControlState* s = Find(id)) s->enabled = enabled;
}

bool FormModel::IsEnabled(int id) const {
  const ControlState* s = Find(id);
  // An unknown id reads as disabled; IsVisible and IsChecked below answer false the same way.
  return s != nullptr && s->enabled;
}

void FormModel::Show(int id, bool visible) {
  if (ControlState* s = Find(id)) s->visible = visible;
}

bool FormModel::IsVisible(int id) const {
  const ControlState* s = Find(id);
  return s != nullptr && s->visible;
}

void FormModel::SetCheck(int id, bool checked) {
  ControlState* s = Find(id);
  if (s == nullptr) return;
  // Only check boxes and radios keep a checked state; this does not clear the other radios of a
  // group, unlike CheckRadioInGroup.
  if (s->control->kind == Kind::CheckBox || s->control->kind == Kind::Radio) s->checked = checked;
}

bool FormModel::IsChecked(int id) const {
  const ControlState* s = Find(id);
  return s != nullptr && s->checked;
}

void FormModel::ResetItems(int id) {
  ControlState* s = Find(id);
  // Clears the items and both selection forms, leaving no item chosen.
  if (s == nullptr || !IsList(*s)) return;
  s->items.clear();
  s->selection = -1;
  s->selections.clear();
}

// Returns the index the item landed at, or -1 for an unknown id or a control that is not a list or
// combo.
int FormModel::AddItem(int id, std::u16string_view item, std::intptr_t data) {
  ControlState* s = Find(id);
  if (s == nullptr || !IsList(*s)) return -1;
  std::size_t at = s->items.size();
  if ((s->control->style & kSorted) != 0) {
    // After the items that sort equal, so equal items keep their order of adding.
    auto it = std::upper_bound(
        s->items.begin(), s->items.end(), item,
        [](std::u16string_view v, const Item& e) { return CompareItems(v, e.text) < 0; });
    // Items "a", "b", "b" and a new "B": upper_bound lands past both b's, at index 3.
    at = static_cast<std::size_t>(it - s->items.begin());
  }
  s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at),
                  Item{std::u16string(item), data});
  const int index = static_cast<int>(at);
  // Selections at or after the insertion point shift up one so they keep naming the same item: a
  // selection of 2 becomes 3 when inserting at 1 or 2, and stays 2 when inserting at 3.
  if (s->selection >= index) ++s->selection;
  // Every shifted entry moves by the same one, so the multi-select list stays ascending.
  for (int& sel : s->selections) {
    if (sel >= index) ++sel;
  }
  return index;
}

int FormModel::ItemCount(int id) const {
  const ControlState* s = Find(id);
  return s == nullptr ? 0 : static_cast<int>(s->items.size());
}

std::u16string FormModel::ItemText(int id, int index) const {
  const ControlState* s = Find(id);
  // An out-of-range index gives empty text, and ItemData below gives 0.
  if (s == nullptr || index < 0 || index >= static_cast<int>(s->items.size())) return {};
  return s->items[static_cast<std::size_t>(index)].text;
}

std::intptr_t FormModel::ItemData(int id, int index) const {
  const ControlState* s = Find(id);
  if (s == nullptr || index < 0 || index >= static_cast<int>(s->items.size())) return 0;
  return s->items[static_cast<std::size_t>(index)].data;
}

int FormModel::Selection(int id) const {
  const ControlState* s = Find(id);
  if (s == nullptr) return -1;
  // Multi-select lists answer their lowest selected index, since selections is kept ascending.
  if (IsMultiSelect(*s)) return s->selections.empty() ? -1 : s->selections.front();
  return s->selection;
}

// An out-of-range index, including -1, clears the selection; on a multi-select list any valid
// index replaces the whole set with that one item.
void FormModel::Select(int id, int index) {
  ControlState* s = Find(id);
  if (s == nullptr || !IsList(*s)) return;
  const bool valid = index >= 0 && index < static_cast<int>(s->items.size());
  if (IsMultiSelect(*s)) {
    s->selections.clear();
    if (valid) s->selections.push_back(index);
    return;
  }
  s->selection = valid ? index : -1;
  // A drop-down combo's edit shows the chosen item (and is emptied by no choice).
  if (IsDropDown(*s->control))
    s->text = valid ? s->items[static_cast<std::size_t>(index)].text : u"";
}

std::vector<int> FormModel::Selections(int id) const {
  const ControlState* s = Find(id);
  if (s == nullptr) return {};
  if (IsMultiSelect(*s)) return s->selections;
  // Single-selection controls give a one-element vector, or an empty one when nothing is chosen.
  if (s->selection >= 0) return {s->selection};
  return {};
}

void FormModel::ToggleSelected(int id, int index) {
  ControlState* s = Find(id);
  if (s == nullptr || !IsMultiSelect(*s)) return;
  if (index < 0 || index >= static_cast<int>(s->items.size())) return;
  // lower_bound both finds an existing entry and gives the insertion point that keeps selections
  // ascending, which Selection and the binary_search in SelectItem depend on.
  auto it = std::lower_bound(s->selections.begin(), s->selections.end(), index);
  if (it != s->selections.end() && *it == index) {
    s->selections.erase(it);
  } else {
    s->selections.insert(it, index);
  }
}

void FormModel::SetScrollRange(int id, int min, int max) {
  ControlState* s = Find(id);
  if (s == nullptr) return;
  s->scrollMin = min;
  // A max below min is raised to min, and the current position is pulled back into the new range.
  s->scrollMax = std::max(min, max);
  s->scrollPos = std::clamp(s->scrollPos, s->scrollMin, ScrollTop(*s));
}

void FormModel::SetScrollPage(int id, int page) {
  ControlState* s = Find(id);
  if (s == nullptr) return;
  // A negative page is taken as 0 (no page); the position is clamped again because the top of the
  // range depends on the page.
  s->scrollPage = std::max(page, 0);
  s->scrollPos = std::clamp(s->scrollPos, s->scrollMin, ScrollTop(*s));
}

void FormModel::SetScrollPos(int id, int pos) {
  ControlState* s = Find(id);
  if (s == nullptr) return;
  // Clamps into [min, ScrollTop]: with range 0 to 100 and page 10, asking for 95 gives 91.
  s->scrollPos = std::clamp(pos, s->scrollMin, ScrollTop(*s));
}

int FormModel::ScrollPos(int id) const {
  const ControlState* s = Find(id);
  return s == nullptr ? 0 : s->scrollPos;
}

void FormModel::SetFocus(int id) {
  // -1 means no control has the focus; any other unknown id leaves the focus where it was.
  if (id == -1 || Find(id) != nullptr) focus_ = id;
}

void FormModel::End(int result) {
  // Sheet pages never end, and only the first End of a dialog counts, so a later End cannot change
  // its result.
  if (IsSheetPage() || ended_) return;
  ended_ = true;
  endResult_ = result;
}

void FormModel::SetTextLimit(int id, int limit) {
  ControlState* s = Find(id);
  if (s == nullptr || !TakesTyping(*s->control)) return;
  // Only edits and editable combos take a limit; zero or a negative limit restores the default.
  s->limit = limit > 0 ? limit : kDefaultTextLimit;
}

void FormModel::CheckRadioInGroup(int id) {
  const std::size_t n = controls_.size();
  std::size_t at = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (controls_[i].control->id == id) {
      at = i;
      break;
    }
  }
  // Unknown ids and controls other than radios are ignored.
  if (at == n || controls_[at].control->kind != Kind::Radio) return;
  // The group runs from the last control at or before this one that starts a
  // group up to the next control that starts one.
  std::size_t first = at;
  while (first > 0 && !StartsGroup(*controls_[first].control)) --first;
  // Starts past the clicked radio, so a radio that itself starts a group still belongs to it; the
  // backward walk stops at index 0 even when that control starts nothing.
  std::size_t last = at + 1;
  while (last < n && !StartsGroup(*controls_[last].control)) ++last;
  for (std::size_t i = first; i < last; ++i) {
    // Controls [GroupBox, Radio A, Radio B, Label, Radio C], clicking B: first is 0, last stops at
    // the label (3), so A is cleared, B checked and C left as it was.
    if (controls_[i].control->kind == Kind::Radio) controls_[i].checked = (i == at);
  }
}

// ---------------------------------------------------------------- DialogSession

std::u16string_view RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return u"done";
    case Refusal::NoSuchControl:
      return u"no such control";
    case Refusal::Disabled:
      return u"the control is disabled";
    case Refusal::Hidden:
      return u"the control is hidden";
    case Refusal::WrongKind:
      return u"the control does not take that action";
    case Refusal::NoSuchItem:
      return u"no such item";
    case Refusal::NotDigits:
      return u"the field takes digits only";
    case Refusal::ReadOnly:
      return u"the field is read-only";
    case Refusal::NotRunning:
      return u"the window has closed";
    case Refusal::FocusKept:
      return u"the window kept the focus where it was";
    case Refusal::Busy:
      return u"the window is busy";
  }
  // Reached only for a value outside the listed enumerators.
  return u"refused";
}

DialogSession::DialogSession(DialogLogic& logic, Mode mode)
    : logic_(logic), mode_(mode), model_(logic.Template()) {}

template <class F>
auto DialogSession::Handle(F&& handler) {
  struct Count {
    int& n;
    // The counter rises before the handler and falls in the destructor, so it falls back even when
    // the handler throws, and nested handlers stack their counts.
    explicit Count(int& c) : n(c) { ++n; }
    ~Count() { --n; }
  } count(busy_);
  // Returns whatever the handler returns, so callers can wrap value-returning logic too.
  return handler();
}

void DialogSession::Init() {
  // Later calls do nothing, so OnInit runs once per session.
  if (initialised_) return;
  initialised_ = true;
  Handle([&] { logic_.OnInit(model_); });
}

Refusal DialogSession::Usable(int id, const ControlState*& state) {
  // Checks run in this order, so a control both hidden and disabled reports Hidden; state is set
  // even when the control is refused for being hidden or disabled.
  if (Ended()) return Refusal::NotRunning;
  state = model_.Find(id);
  if (state == nullptr) return Refusal::NoSuchControl;
  if (!state->visible) return Refusal::Hidden;
  if (!state->enabled) return Refusal::Disabled;
  return Refusal::None;
}

bool DialogSession::MoveFocus(int id) {
  const int previous = model_.FocusId();
  // Re-focusing the focused control sends no KillFocus and always succeeds.
  if (previous == id) return true;
  // The focus moves before the old edit's handler runs, so that handler sees the new focus and may
  // move it again.
  model_.SetFocus(id);
  const ControlState* s = model_.Find(previous);
  // Only an edit losing the focus is told; leaving any other kind, or having no focus before,
  // always succeeds.
  if (s == nullptr || s->control->kind != Kind::Edit) return true;
  Handle([&] { logic_.OnCommand(model_, previous, Event::KillFocus); });
  // The handler may have closed the window or put the focus elsewhere.
  return !Ended() && model_.FocusId() == id;
}

Refusal DialogSession::Focus(int id) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  return MoveFocus(id) ? Refusal::None : Refusal::FocusKept;
}

// With moveFocus set, a focus-loss handler that keeps the focus cancels the press before anything
// else happens.
Refusal DialogSession::Press(int id, bool moveFocus) {
  if (moveFocus && !MoveFocus(id)) return Refusal::FocusKept;
  if (mode_ == Mode::Modal && id == kIdOk) {
    // A second OK while a handler runs is refused, since it would validate and end the dialog from
    // inside that handler.
    if (InHandler()) return Refusal::Busy;
    Handle([&] {
      // A failed OnValidate skips OnOk and leaves the dialog running.
      if (logic_.OnValidate(model_)) {
        logic_.OnOk(model_);
        model_.End(kIdOk);
      }
    });
    return Refusal::None;
  }
  if (mode_ == Mode::Modal && id == kIdCancel) {
    // Cancel on a modal dialog ends it with no handler and is not refused while busy; modeless and
    // page buttons 1 and 2 fall through to OnCommand.
    model_.End(kIdCancel);
    return Refusal::None;
  }
  Handle([&] { logic_.OnCommand(model_, id, Event::Clicked); });
  return Refusal::None;
}

Refusal DialogSession::Click(int id) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  const Kind kind = s->control->kind;
  if (IsButton(kind)) return Press(id, true);
  if (kind != Kind::CheckBox && kind != Kind::Radio) return Refusal::WrongKind;
  if (!MoveFocus(id)) return Refusal::FocusKept;
  // The model changes before OnCommand, so the handler reads the new check state.
  if (kind == Kind::CheckBox) {
    model_.SetCheck(id, !model_.IsChecked(id));
  } else {
    model_.CheckRadioInGroup(id);
  }
  Handle([&] { logic_.OnCommand(model_, id, Event::Clicked); });
  return Refusal::None;
}

Refusal DialogSession::SetChecked(int id, bool checked) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  const Kind kind = s->control->kind;
  if (kind != Kind::CheckBox && kind != Kind::Radio) return Refusal::WrongKind;
  // Asking for the state the control already has does nothing and sends no event.
  if (s->checked == checked) return Refusal::None;
  // A radio is cleared only by checking another one of its group.
  if (kind == Kind::Radio && !checked) return Refusal::WrongKind;
  // Goes through Click, so the focus moves and OnCommand sees a Clicked event as if the operator
  // had clicked.
  return Click(id);
}

Refusal DialogSession::TypeText(int id, std::u16string_view value) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  const Control& c = *s->control;
  if (!TakesTyping(c)) return Refusal::WrongKind;
  if ((c.style & kReadOnly) != 0) return Refusal::ReadOnly;
  // The digit check runs over the whole value before it is cut to the limit, so a bad character
  // past the limit still refuses.
  if ((c.style & kDigits) != 0) {
    for (char16_t ch : value) {
      if (ch < u'0' || ch > u'9') return Refusal::NotDigits;
    }
  }
  if (!MoveFocus(id)) return Refusal::FocusKept;
  // Found again for a mutable reference; states are never removed, so this is the same control
  // Usable found.
  ControlState& state = *model_.Find(id);
  // What does not fit is cut, as pasting into a limited edit does.
  state.text = std::u16string(value.substr(0, static_cast<std::size_t>(state.limit)));
  // Typing into a drop-down combo leaves no item chosen.
  if (IsDropDown(c)) state.selection = -1;
  Handle([&] { logic_.OnCommand(model_, id, Event::EditChange); });
  return Refusal::None;
}

Refusal DialogSession::SelectItem(int id, int index) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  if (!IsList(*s)) return Refusal::WrongKind;
  if (index < 0 || index >= static_cast<int>(s->items.size())) return Refusal::NoSuchItem;
  if (!MoveFocus(id)) return Refusal::FocusKept;
  // On a multi-select list this only adds the item; an item already selected stays selected, yet
  // SelChange is still sent.
  if (IsMultiSelect(*s)) {
    const std::vector<int>& sel = s->selections;
    if (!std::binary_search(sel.begin(), sel.end(), index)) model_.ToggleSelected(id, index);
  } else {
    model_.Select(id, index);
  }
  Handle([&] { logic_.OnCommand(model_, id, Event::SelChange); });
  return Refusal::None;
}

int DialogSession::FindItem(int id, std::u16string_view itemText) const {
  const ControlState* s = model_.Find(id);
  if (s == nullptr) return -1;
  const int n = static_cast<int>(s->items.size());
  for (int i = 0; i < n; ++i) {
    // The first pass looks for a whole match ignoring case, so with items "COM10" and "COM2" the
    // text "com2" picks index 1.
    if (CompareItems(s->items[static_cast<std::size_t>(i)].text, itemText) == 0) return i;
  }
  // Only when no item matches whole does the first item that begins with the text win: "com" picks
  // index 0.
  for (int i = 0; i < n; ++i) {
    const std::u16string& t = s->items[static_cast<std::size_t>(i)].text;
    if (t.size() >= itemText.size() &&
        CompareItems(std::u16string_view(t).substr(0, itemText.size()), itemText) == 0) {
      return i;
    }
  }
  return -1;
}

Refusal DialogSession::SelectItemByText(int id, std::u16string_view itemText) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  if (!IsList(*s)) return Refusal::WrongKind;
  const int index = FindItem(id, itemText);
  if (index < 0) return Refusal::NoSuchItem;
  // Goes through SelectItem, which checks the control again and moves the focus.
  return SelectItem(id, index);
}

Refusal DialogSession::DoubleClickItem(int id, int index) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  // Only list boxes take a double click; combos are refused.
  if (s->control->kind != Kind::ListBox) return Refusal::WrongKind;
  if (Refusal r = SelectItem(id, index); r != Refusal::None) return r;
  // The selection's handler may have ended the dialog, and then DoubleClicked is not sent.
  if (!Ended()) Handle([&] { logic_.OnCommand(model_, id, Event::DoubleClicked); });
  return Refusal::None;
}

Refusal DialogSession::ScrollBy(int id, Event request, int pos) {
  const ControlState* s = nullptr;
  if (Refusal r = Usable(id, s); r != Refusal::None) return r;
  if (s->control->kind != Kind::ScrollBar) return Refusal::WrongKind;
  switch (request) {
    case Event::Scroll:
    case Event::ScrollLineLeft:
    case Event::ScrollLineRight:
    case Event::ScrollPageLeft:
    case Event::ScrollPageRight:
    case Event::ScrollThumbTrack:
    case Event::ScrollThumbPosition:
      break;
    default:
      return Refusal::WrongKind;
  }
  if (!MoveFocus(id)) return Refusal::FocusKept;
  // Only the thumb requests move the position, clamped by SetScrollPos; line and page requests
  // leave moving it to the handler, and pos is ignored for them.
  if (request == Event::ScrollThumbTrack || request == Event::ScrollThumbPosition) {
    model_.SetScrollPos(id, pos);
  }
  Handle([&] { logic_.OnCommand(model_, id, request); });
  return Refusal::None;
}

int DialogSession::DefaultButton() const {
  // The first control of kind DefaultButton in template order wins.
  for (const ControlState& s : model_.Controls()) {
    if (s.control->kind == Kind::DefaultButton) return s.control->id;
  }
  return kIdOk;
}

Refusal DialogSession::Enter() {
  if (Ended()) return Refusal::NotRunning;
  // Pages have no default button of their own; Enter belongs to the sheet.
  if (mode_ == Mode::Page) return Refusal::WrongKind;
  // The default button, pressed without the focus moving; without a button
  // of that id the platform still sends it: the dialog's own OK.
  const int id = DefaultButton();
  const ControlState* s = model_.Find(id);
  // A default button that exists but cannot be pressed refuses Enter: Hidden when hidden, else
  // Disabled; an id with no control is still pressed.
  if (s != nullptr && (!s->visible || !s->enabled))
    return s->visible ? Refusal::Disabled : Refusal::Hidden;
  // Pressed without moving the focus, so no edit is told it lost the focus.
  return Press(id, false);
}

Refusal DialogSession::Escape() {
  if (Ended()) return Refusal::NotRunning;
  switch (mode_) {
    case Mode::Modal:
      // Ends at once with 2 and runs no handler, even while one is running.
      model_.End(kIdCancel);
      return Refusal::None;
    case Mode::Modeless:
      // A modeless window's Cancel goes to OnCommand as a click of id 2 and does not end it.
      return Press(kIdCancel, false);
    case Mode::Page:
      break;
  }
  return Refusal::WrongKind;
}

// ---------------------------------------------------------------- SheetSession

SheetSession::SheetSession(SheetLogic& logic) : logic_(logic) {
  // Pages stay null until shown, but every tab text is read from its page's template caption here;
  // a negative count gives no pages.
  const int n = logic_.PageCount();
  pages_.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) tabTexts_.emplace_back(logic_.Page(i).Template().caption);
}

void SheetSession::Start() {
  const int start = logic_.StartPage();
  // A start page out of range shows the first page.
  current_ = (start >= 0 && start < PageCount()) ? start : 0;
  if (PageCount() > 0) ShowPage(current_);
  // The sheet's OnInitSheet runs after the start page's OnInit.
  logic_.OnInitSheet(*this);
}

void SheetSession::ShowPage(int index) {
  // The index is not checked here; Start and SelectTab check it first.
  std::unique_ptr<DialogSession>& page = pages_[static_cast<std::size_t>(index)];
  current_ = index;
  if (!page) {
    page = std::make_unique<DialogSession>(logic_.Page(index), DialogSession::Mode::Page);
    // Attaching before Init lets OnInit already see IsSheetPage() and set its tab text.
    page->AttachToSheet(*this, index);
    // A page returned to keeps its session and state, and OnInit does not run again.
    page->Init();
  }
}

DialogSession* SheetSession::PageIfShown(int index) {
  if (index < 0 || index >= PageCount()) return nullptr;
  // Null for an index out of range or a page not yet shown.
  return pages_[static_cast<std::size_t>(index)].get();
}

bool SheetSession::Busy() const {
  return std::any_of(pages_.begin(), pages_.end(),
                     [](const std::unique_ptr<DialogSession>& p) { return p && p->InHandler(); });
}

bool SheetSession::LeaveCurrentPage() {
  // Needs a shown current page, so only callers that know the sheet has pages may call it.
  DialogSession& page = CurrentPage();
  // Focus -1 takes the focus out of the page, telling a focused edit; a handler that keeps the
  // focus keeps the page.
  if (!page.MoveFocus(-1)) return false;
  // OnValidate is called directly, not through Handle, so it does not count as a running handler.
  return page.Logic().OnValidate(page.Model());
}

bool SheetSession::SelectTab(int index) {
  if (Ended() || Busy() || index < 0 || index >= PageCount()) return false;
  // Choosing the current tab succeeds without validating it.
  if (index == current_) return true;
  if (!LeaveCurrentPage()) return false;
  ShowPage(index);
  return true;
}

int SheetSession::FindTab(std::u16string_view tabText) const {
  for (int i = 0; i < PageCount(); ++i) {
    // Only whole matches ignoring case; unlike FindItem there is no prefix pass.
    if (CompareItems(tabTexts_[static_cast<std::size_t>(i)], tabText) == 0) return i;
  }
  return -1;
}

bool SheetSession::Ok() {
  if (Ended() || Busy()) return false;
  if (PageCount() > 0) {
    // Only the current page is validated; pages left earlier were validated when they were left.
    if (!LeaveCurrentPage()) return false;
    // OnOk runs for every page shown so far, in index order, after the current one validated.
    for (auto& shown : pages_) {
      if (shown) shown->Logic().OnOk(shown->Model());
    }
  }
  // A sheet with no pages ends with 1 without validating anything.
  result_ = kIdOk;
  return true;
}

bool SheetSession::Cancel() {
  if (Ended() || Busy()) return false;
  // Ends with 2; no page's OnOk runs.
  result_ = kIdCancel;
  return true;
}

void SheetSession::SetTabText(int index, std::u16string_view value) {
  // Out-of-range indexes are ignored; pages reach this through FormModel::SetTabText with their
  // own index.
  if (index < 0 || index >= PageCount()) return;
  tabTexts_[static_cast<std::size_t>(index)] = std::u16string(value);
}

std::u16string SheetSession::TabText(int index) const {
  // An index out of range reads as empty text.
  if (index < 0 || index >= PageCount()) return {};
  return tabTexts_[static_cast<std::size_t>(index)];
}

}  // namespace form
