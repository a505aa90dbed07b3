// Controls of a shown Win32 dialog or page, addressed by their resource ids.
#include "platform/win32/win32_form.h"

#include <algorithm>

#include "platform/win32/common_controls.h"

namespace plat::win32 {

// The text length is read first, then length + 1 units are asked for so the terminating zero fits.
// A null handle or an empty text gives an empty string without a second call.
std::u16string WindowText(HWND hwnd) {
  if (hwnd == nullptr) return {};
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::u16string value(static_cast<std::size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(value.data()), length + 1);
  // The result is cut to what GetWindowTextW reported, kept within [0, length], so a text that
  // shrank between the two calls leaves no trailing zeros.
  value.resize(static_cast<std::size_t>(std::clamp(got, 0, length)));
  return value;
}

// A page of n covers n positions, so the highest position is max - (page - 1), and never below
// min. For example, min 0, max 100 and page 10 give 91, so pos 95 becomes 91. A page of 0 or 1
// allows max itself.
int ClampScroll(int pos, int min, int max, int page) {
  // A range given upside down collapses to the single position min.
  if (max < min) max = min;
  const int highest = page > 1 ? std::max(min, max - (page - 1)) : max;
  return std::clamp(pos, min, highest);
}

HwndForm::HwndForm(HWND hwnd, const form::DialogTemplate& dialog, bool modal)
    : hwnd_(hwnd), dialog_(dialog), modal_(modal) {}

// Only controls the template declares are reached. An id the window has but the template lacks
// gives an empty Target, whose null hwnd makes every caller return early.
HwndForm::Target HwndForm::Find(int id) const {
  const form::Control* control = dialog_.Find(id);
  if (control == nullptr) return {};
  // Dialog item ids are 16-bit: -1 is stored as 0xFFFF.
  return {GetDlgItem(hwnd_, id & 0xFFFF), control->kind};
}

// The whole fill is quiet, so the notifications the additions cause reach no handler. Every
// control with a positive limit gets it, and only combo and list boxes get their items, each with
// data 0.
void HwndForm::AddInitialItems() {
  QuietScope quiet(quiet_);
  for (const form::Control& c : dialog_.controls) {
    if (c.limit > 0) SetTextLimit(c.id, c.limit);
    if (c.kind != form::Kind::Combo && c.kind != form::Kind::ListBox) continue;
    for (std::u16string_view item : c.items) AddItem(c.id, item, 0);
  }
}

void HwndForm::SetCaption(std::u16string_view caption) {
  const std::u16string value(caption);
  SetWindowTextW(hwnd_, Wide(value));
}

// Walks the window's children in z order from the first one. A negative index, or one past the
// last child, gives null.
HWND HwndForm::ChildAt(int index) const {
  if (index < 0) return nullptr;
  HWND child = GetWindow(hwnd_, GW_CHILD);
  for (int i = 0; child != nullptr && i < index; ++i) child = GetWindow(child, GW_HWNDNEXT);
  return child;
}

int HwndForm::ChildCount() const {
  int count = 0;
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    ++count;
  }
  return count;
}

// A missing child gives -1, the same value as a control whose id is 0xFFFF.
int HwndForm::ChildId(int index) const {
  HWND child = ChildAt(index);
  if (child == nullptr) return -1;
  const int id = GetDlgCtrlID(child);
  // The 16-bit template id 0xFFFF is the description's -1.
  return id == 0xFFFF ? -1 : id;
}

// Children are addressed by position, not by id, so this also reaches controls the template does
// not declare.
void HwndForm::SetChildText(int index, std::u16string_view value) {
  HWND child = ChildAt(index);
  if (child == nullptr) return;
  QuietScope quiet(quiet_);
  const std::u16string text(value);
  SetWindowTextW(child, Wide(text));
}

void HwndForm::SetTabText(std::u16string_view value) {
  if (sheet_ == nullptr) return;
  HWND tabs = PropSheet_GetTabControl(sheet_);
  // Not PropSheet_HwndToIndex: during the page's WM_INITDIALOG the sheet does
  // not know the page's window yet.
  const int index = pageIndex_;
  // A page index of -1 (SetSheet never called) or one beyond the existing tabs changes nothing.
  if (tabs == nullptr || index < 0 || index >= TabCtrl_GetItemCount(tabs)) return;
  std::u16string text(value);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  // TCITEMW takes a non-const pointer, hence the local copy, which lives until the synchronous
  // SendMessageW returns.
  item.pszText = reinterpret_cast<wchar_t*>(text.data());
  SendMessageW(tabs, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void HwndForm::SetText(int id, std::u16string_view value) {
  const Target t = Find(id);
  if (t.hwnd == nullptr) return;
  // Quiet, so the EN_CHANGE this causes is not taken for the operator's typing.
  QuietScope quiet(quiet_);
  const std::u16string text(value);
  SetWindowTextW(t.hwnd, Wide(text));
}

std::u16string HwndForm::Text(int id) const {
  return WindowText(Find(id).hwnd);
}

void HwndForm::Enable(int id, bool enabled) {
  const Target t = Find(id);
  if (t.hwnd != nullptr) EnableWindow(t.hwnd, enabled ? TRUE : FALSE);
}

bool HwndForm::IsEnabled(int id) const {
  const Target t = Find(id);
  return t.hwnd != nullptr && IsWindowEnabled(t.hwnd);
}

void HwndForm::Show(int id, bool visible) {
  const Target t = Find(id);
  if (t.hwnd != nullptr) ShowWindow(t.hwnd, visible ? SW_SHOW : SW_HIDE);
}

bool HwndForm::IsVisible(int id) const {
  // The control's own flag: the dialog itself may not be visible yet (WM_INITDIALOG).
  const Target t = Find(id);
  return t.hwnd != nullptr && (GetWindowLongW(t.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void HwndForm::SetCheck(int id, bool checked) {
  const Target t = Find(id);
  if (t.hwnd == nullptr) return;
  // Quiet, so the BN_CLICKED a check change may cause is not delivered as a click.
  QuietScope quiet(quiet_);
  SendMessageW(t.hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool HwndForm::IsChecked(int id) const {
  const Target t = Find(id);
  // Only BST_CHECKED counts; an indeterminate check box reads as unchecked.
  return t.hwnd != nullptr && SendMessageW(t.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

namespace {

// Combo and list boxes offer the same operations under different message numbers. The table lets
// each item method be written once, and MessagesFor's null for any other kind is treated like a
// missing control.
struct ListMessages {
  UINT reset, add, count, textLength, text, setData, getData, getSel, setSel;
};
constexpr ListMessages kComboMessages{CB_RESETCONTENT, CB_ADDSTRING, CB_GETCOUNT,
                                      CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_SETITEMDATA,
                                      CB_GETITEMDATA,  CB_GETCURSEL, CB_SETCURSEL};
constexpr ListMessages kListMessages{LB_RESETCONTENT, LB_ADDSTRING, LB_GETCOUNT,
                                     LB_GETTEXTLEN,   LB_GETTEXT,   LB_SETITEMDATA,
                                     LB_GETITEMDATA,  LB_GETCURSEL, LB_SETCURSEL};

const ListMessages* MessagesFor(form::Kind kind) {
  if (kind == form::Kind::Combo) return &kComboMessages;
  if (kind == form::Kind::ListBox) return &kListMessages;
  return nullptr;
}

}  // namespace

void HwndForm::ResetItems(int id) {
  const Target t = Find(id);
  const ListMessages* m = MessagesFor(t.kind);
  if (t.hwnd == nullptr || m == nullptr) return;
  QuietScope quiet(quiet_);
  SendMessageW(t.hwnd, m->reset, 0, 0);
}

// Returns the index the control gave the new item, which in a sorted list need not be the last.
// The data is attached by that same index, so it stays with the item.
int HwndForm::AddItem(int id, std::u16string_view item, std::intptr_t data) {
  const Target t = Find(id);
  const ListMessages* m = MessagesFor(t.kind);
  if (t.hwnd == nullptr || m == nullptr) return -1;
  QuietScope quiet(quiet_);
  const std::u16string text(item);
  const LRESULT index = SendMessageW(t.hwnd, m->add, 0, reinterpret_cast<LPARAM>(Wide(text)));
  if (index < 0) return -1;  // CB_ERR / CB_ERRSPACE and their list-box twins
  SendMessageW(t.hwnd, m->setData, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
  return static_cast<int>(index);
}

int HwndForm::ItemCount(int id) const {
  const Target t = Find(id);
  const ListMessages* m = MessagesFor(t.kind);
  if (t.hwnd == nullptr || m == nullptr) return 0;
  // An error result from the count message becomes 0.
  return std::max<int>(0, static_cast<int>(SendMessageW(t.hwnd, m->count, 0, 0)));
}

std::u16string HwndForm::ItemText(int id, int index) const {
  const Target t = Find(id);
  const ListMessages* m = MessagesFor(t.kind);
  if (t.hwnd == nullptr || m == nullptr || index < 0) return {};
  // A negative length is the control's error for an index it does not have.
  const LRESULT length = SendMessageW(t.hwnd, m->textLength, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::u16string value(static_cast<std::size_t>(length) + 1, u'\0');
  const LRESULT got = SendMessageW(t.hwnd, m->text, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(value.data()));
  // Kept within [0, length], as in WindowText, so an error or a short copy leaves no trailing
  // zeros.
  value.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
  return value;
}

std::intptr_t HwndForm::ItemData(int id, int index) const {
  const Target t = Find(id);
  const ListMessages* m = MessagesFor(t.kind);
  // The range check keeps the error value of the data message from being returned as item data.
  if (t.hwnd == nullptr || m == nullptr || index < 0 || index >= ItemCount(id)) return 0;
  return static_cast<std::intptr_t>(
      SendMessageW(t.hwnd, m->getData, static_cast<WPARAM>(index), 0));
}

int HwndForm::Selection(int id) const {
  const Target t = Find(id);
  const ListMessages* m = MessagesFor(t.kind);
  if (t.hwnd == nullptr || m == nullptr) return -1;
  // A multi-select list has no single current selection, so the caret item stands for it, but only
  // while that item is itself selected; otherwise -1.
  if (t.kind == form::Kind::ListBox && (GetWindowLongW(t.hwnd, GWL_STYLE) & LBS_MULTIPLESEL)) {
    const LRESULT caret = SendMessageW(t.hwnd, LB_GETCARETINDEX, 0, 0);
    return caret >= 0 && SendMessageW(t.hwnd, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0
               ? static_cast<int>(caret)
               : -1;
  }
  const LRESULT sel = SendMessageW(t.hwnd, m->getSel, 0, 0);
  // The controls' negative error value, meaning no selection, becomes -1.
  return sel < 0 ? -1 : static_cast<int>(sel);
}

void HwndForm::Select(int id, int index) {
  const Target t = Find(id);
  const ListMessages* m = MessagesFor(t.kind);
  if (t.hwnd == nullptr || m == nullptr) return;
  QuietScope quiet(quiet_);
  // An index outside the items becomes -1, so it clears the selection instead of failing.
  if (index < 0 || index >= ItemCount(id)) index = -1;
  if (t.kind == form::Kind::ListBox && (GetWindowLongW(t.hwnd, GWL_STYLE) & LBS_MULTIPLESEL)) {
    // Multi-select lists: -1 clears every selection, an index adds one.
    SendMessageW(t.hwnd, LB_SETSEL, index >= 0 ? TRUE : FALSE, static_cast<LPARAM>(index));
    if (index >= 0) SendMessageW(t.hwnd, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
    return;
  }
  // For single-selection controls, -1 clears the selection.
  SendMessageW(t.hwnd, m->setSel, static_cast<WPARAM>(index), 0);
}

std::vector<int> HwndForm::Selections(int id) const {
  const Target t = Find(id);
  if (t.hwnd == nullptr) return {};
  if (t.kind == form::Kind::ListBox && (GetWindowLongW(t.hwnd, GWL_STYLE) & LBS_MULTIPLESEL)) {
    const LRESULT count = SendMessageW(t.hwnd, LB_GETSELCOUNT, 0, 0);
    if (count <= 0) return {};
    // The count is asked for first so the vector has room for every index LB_GETSELITEMS writes;
    // the clamp below drops slots it did not fill.
    std::vector<int> items(static_cast<std::size_t>(count));
    const LRESULT got = SendMessageW(t.hwnd, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                     reinterpret_cast<LPARAM>(items.data()));
    items.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, count)));
    return items;
  }
  // Other kinds give their single selection as a one-element vector; Selection itself returns -1
  // for controls that have no item messages.
  const int sel = Selection(id);
  if (sel < 0) return {};
  return {sel};
}

void HwndForm::SetScrollRange(int id, int min, int max) {
  const Target t = Find(id);
  if (t.hwnd == nullptr || t.kind != form::Kind::ScrollBar) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  info.nMin = min;
  // A max below min is raised to min. For example, (10, 5) becomes the range 10 to 10.
  info.nMax = std::max(min, max);
  SetScrollInfo(t.hwnd, SB_CTL, &info, TRUE);
}

void HwndForm::SetScrollPage(int id, int page) {
  const Target t = Find(id);
  if (t.hwnd == nullptr || t.kind != form::Kind::ScrollBar) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_PAGE;
  // A negative page is sent as 0.
  info.nPage = static_cast<UINT>(std::max(0, page));
  SetScrollInfo(t.hwnd, SB_CTL, &info, TRUE);
}

void HwndForm::SetScrollPos(int id, int pos) {
  const Target t = Find(id);
  if (t.hwnd == nullptr || t.kind != form::Kind::ScrollBar) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  SetScrollInfo(t.hwnd, SB_CTL, &info, TRUE);
}

// 0 for a missing bar or a failed query.
int HwndForm::ScrollPos(int id) const {
  const Target t = Find(id);
  if (t.hwnd == nullptr || t.kind != form::Kind::ScrollBar) return 0;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  if (!GetScrollInfo(t.hwnd, SB_CTL, &info)) return 0;
  return info.nPos;
}

void HwndForm::SetFocus(int id) {
  const Target t = Find(id);
  if (t.hwnd == nullptr) return;
  // This is set even when the move is deferred, so WM_INITDIALOG still learns the logic placed the
  // focus.
  focusMoved_ = true;
  // During a focus loss only the id is kept; the last call wins, and EndFocusLoss hands it back.
  if (deferFocus_) {
    deferredFocus_ = id;
    return;
  }
  FocusQuietly(t.hwnd);
}

void HwndForm::FocusQuietly(HWND control) {
  // The logic's own focus move is no operator's focus loss.
  QuietScope quiet(quiet_);
  ::SetFocus(control);
}

void HwndForm::End(int result) {
  // Only the modeless branch sets closed_. A modal dialog may get EndDialog again, and a sheet
  // page is not ended here at all.
  if (closed_) return;
  if (modal_) {
    EndDialog(hwnd_, result);
  } else if (sheet_ == nullptr) {
    // A modeless window: gone from the screen now, destroyed with its object.
    closed_ = true;
    QuietScope quiet(quiet_);
    ShowWindow(hwnd_, SW_HIDE);
  }
}

void HwndForm::SetTextLimit(int id, int limit) {
  const Target t = Find(id);
  if (t.hwnd == nullptr) return;
  // A limit of 0 or less falls back to form::kDefaultTextLimit. Kinds other than edit and combo
  // are left unchanged.
  const WPARAM chars = static_cast<WPARAM>(limit > 0 ? limit : form::kDefaultTextLimit);
  if (t.kind == form::Kind::Edit) SendMessageW(t.hwnd, EM_LIMITTEXT, chars, 0);
  if (t.kind == form::Kind::Combo) SendMessageW(t.hwnd, CB_LIMITTEXT, chars, 0);
}

}  // namespace plat::win32
