// The Windows operator backend: real dialogs, property sheets, message boxes
// and the file-open dialog built from the form descriptions.
#include "platform/win32/win32_ui.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/box_rules.h"
#include "platform/form_model.h"
#include "platform/win32/common_controls.h"
#include "platform/win32/dialog_template.h"
#include "platform/win32/win32_form.h"
#include "platform/win32/windows_wrap.h"

namespace plat {
namespace win32 {

std::vector<std::u16string> SplitOpenFileNames(std::u16string_view buffer) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (start < buffer.size()) {
    std::size_t end = buffer.find(u'\0', start);
    if (end == std::u16string_view::npos) end = buffer.size();
    if (end == start) break;  // the empty string that ends the list
    parts.push_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return {};
  if (parts.size() == 1) return {std::u16string(parts[0])};
  std::u16string directory(parts[0]);
  if (directory.back() != u'\\') directory += u'\\';
  std::vector<std::u16string> paths;
  for (std::size_t i = 1; i < parts.size(); ++i)
    paths.push_back(directory + std::u16string(parts[i]));
  return paths;
}

// MessageBoxW answers with the same numbers as the form codes.
static_assert(IDOK == form::kIdOk && IDCANCEL == form::kIdCancel && IDYES == form::kIdYes &&
              IDNO == form::kIdNo);

int BoxAnswer(int result, Buttons buttons) {
  const bool known = result == IDOK || result == IDCANCEL || result == IDYES || result == IDNO;
  if (known && HasButton(buttons, result)) return result;
  return EscapeAnswer(buttons);
}

namespace {

enum class Mode { Modal, Modeless, Page };

// Posted to a dialog or page: move the focus to control wParam, as a
// focus-loss handler asked once the system's own focus change is over.
constexpr UINT kRefocus = WM_APP + 0x31;
// Subclass ids for SetWindowSubclass.
constexpr UINT_PTR kEditSubclass = 1, kRadioSubclass = 2, kSheetSubclass = 3;

struct SheetHost;

// One showing of a dialog or page: its logic, template image and window.
struct DialogHost {
  DialogHost(form::DialogLogic& l, Mode m)
      : logic(l),
        mode(m),
        image(BuildDialogTemplate(l.Template(), m == Mode::Page       ? TemplateUse::Page
                                                : m == Mode::Modeless ? TemplateUse::Modeless
                                                                      : TemplateUse::Modal)) {}
  form::DialogLogic& logic;
  Mode mode;
  std::vector<std::uint32_t> image;
  std::unique_ptr<HwndForm> form;  // set at WM_INITDIALOG: the page was shown
  std::exception_ptr error;
  SheetHost* sheet = nullptr;
  int pageIndex = -1;  // pages: the tab
  int busy = 0;        // handlers of this window running
  bool closing = false;
  const int* waitDepth = nullptr;  // the backend's wait cursor count
  HWND focusTo = nullptr;          // where the focus went when an edit last lost it
  // The control that took the focus from an edit whose handler put it back:
  // its click (already under way) is dropped.
  HWND swallow = nullptr;
};

struct SheetHost {
  explicit SheetHost(form::SheetLogic& l) : logic(l) {}
  form::SheetLogic& logic;
  std::vector<std::unique_ptr<DialogHost>> pages;
  HWND hwnd = nullptr;
  bool initialised = false;
  bool applied = false;
  std::exception_ptr error;
  int busy = 0;            // page handlers running: OK, Cancel and tab switches wait
  HWND swallow = nullptr;  // as DialogHost::swallow, for the sheet's own buttons
  const int* waitDepth = nullptr;
};

// WM_SETCURSOR while the wait cursor is counted: keep it.
bool KeepWaitCursor(const int* depth) {
  if (depth == nullptr || *depth <= 0) return false;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

class TabsOfSheet : public form::SheetTabs {
 public:
  explicit TabsOfSheet(HWND sheet) : tabs_(PropSheet_GetTabControl(sheet)) {}
  int TabCount() const override {
    return tabs_ == nullptr ? 0 : static_cast<int>(TabCtrl_GetItemCount(tabs_));
  }
  void SetTabText(int index, std::u16string_view value) override {
    if (index < 0 || index >= TabCount()) return;
    std::u16string text(value);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(text.data());
    SendMessageW(tabs_, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  std::u16string TabText(int index) const override {
    if (index < 0 || index >= TabCount()) return {};
    std::u16string text(512, u'\0');
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(text.data());
    item.cchTextMax = static_cast<int>(text.size());
    if (!SendMessageW(tabs_, TCM_GETITEMW, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&item))) {
      return {};
    }
    // The control may hand back its own buffer instead of filling ours.
    const auto* units = reinterpret_cast<const char16_t*>(item.pszText);
    std::size_t length = 0;
    while (length < text.size() - 1 && units[length] != 0) ++length;
    return std::u16string(units, length);
  }

 private:
  HWND tabs_;
};

HINSTANCE ModuleInstance() {
  // The drivers are DLLs: their templates belong to the module holding this code.
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
  return module;
}

HWND OwnerOf(form::Form* owner) {
  auto* window = dynamic_cast<HwndForm*>(owner);
  if (window == nullptr) return nullptr;
  return GetAncestor(window->Handle(), GA_ROOT);
}

std::optional<form::Event> EventOf(form::Kind kind, WORD code) {
  switch (kind) {
    case form::Kind::Button:
    case form::Kind::DefaultButton:
    case form::Kind::CheckBox:
    case form::Kind::Radio:
      if (code == BN_CLICKED) return form::Event::Clicked;
      break;
    case form::Kind::Combo:
      if (code == CBN_SELCHANGE) return form::Event::SelChange;
      if (code == CBN_EDITCHANGE) return form::Event::EditChange;
      break;
    case form::Kind::ListBox:
      if (code == LBN_SELCHANGE) return form::Event::SelChange;
      if (code == LBN_DBLCLK) return form::Event::DoubleClicked;
      break;
    case form::Kind::Edit:
      if (code == EN_CHANGE) return form::Event::EditChange;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// An exception must not unwind through the system's window procedures: keep
// it, close the window as cancelled, and rethrow once the showing returned.
void Fail(DialogHost& host, HWND hwnd, std::exception_ptr error) {
  switch (host.mode) {
    case Mode::Modal:
      if (!host.error) host.error = error;
      EndDialog(hwnd, form::kIdCancel);
      break;
    case Mode::Modeless:
      if (!host.error) host.error = error;
      break;
    case Mode::Page:
      if (!host.sheet->error) host.sheet->error = error;
      if (host.sheet->hwnd != nullptr) {
        PostMessageW(host.sheet->hwnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      }
      break;
  }
}

template <class F>
void Guarded(DialogHost& host, HWND hwnd, F&& body) {
  struct Busy {
    DialogHost& host;
    explicit Busy(DialogHost& h) : host(h) {
      ++host.busy;
      if (host.sheet != nullptr) ++host.sheet->busy;
    }
    ~Busy() {
      --host.busy;
      if (host.sheet != nullptr) --host.sheet->busy;
    }
  } busy(host);
  try {
    body();
  } catch (...) {
    Fail(host, hwnd, std::current_exception());
  }
}

DialogHost* HostOf(HWND hwnd) {
  return reinterpret_cast<DialogHost*>(GetWindowLongPtrW(hwnd, DWLP_USER));
}

bool SameWindow(HWND a, HWND b) {
  return a != nullptr && b != nullptr && GetAncestor(a, GA_ROOT) == GetAncestor(b, GA_ROOT);
}

// Edits: note where the focus goes when they lose it; typing again ends a
// dropped click's wait.
LRESULT CALLBACK EditSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR data) {
  auto& host = *reinterpret_cast<DialogHost*>(data);
  if (message == WM_KILLFOCUS) host.focusTo = reinterpret_cast<HWND>(wParam);
  if (message == WM_KEYDOWN || message == WM_CHAR) {
    host.swallow = nullptr;
    if (host.sheet != nullptr) host.sheet->swallow = nullptr;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Radios: the system clicks (and, for an auto radio, checks) an unchecked
// radio that receives the focus from the keyboard; receiving the focus is no
// click here.
LRESULT CALLBACK RadioSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
  if (message != WM_SETFOCUS) return DefSubclassProc(hwnd, message, wParam, lParam);
  auto& form = *reinterpret_cast<HwndForm*>(data);
  const bool wasChecked = SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  LRESULT result = 0;
  {
    // Its BN_CLICKED now is the program's, not the operator's.
    form.SetQuietFor([&] { result = DefSubclassProc(hwnd, message, wParam, lParam); });
  }
  if (!wasChecked && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    form.SetQuietFor([&] { SendMessageW(hwnd, BM_SETCHECK, BST_UNCHECKED, 0); });
  }
  return result;
}

// The sheet window: keeps the wait cursor and drops a click of OK, Cancel or
// Apply whose focus change a page's focus-loss handler refused.
LRESULT CALLBACK SheetSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
  auto& sheet = *reinterpret_cast<SheetHost*>(data);
  if (message == WM_SETCURSOR && KeepWaitCursor(sheet.waitDepth)) return TRUE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && lParam != 0 &&
      reinterpret_cast<HWND>(lParam) == sheet.swallow) {
    sheet.swallow = nullptr;
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, SheetSubclass, kSheetSubclass);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void WatchControls(DialogHost& host, HWND hwnd) {
  for (const form::Control& c : host.logic.Template().controls) {
    HWND control = GetDlgItem(hwnd, c.id & 0xFFFF);
    if (control == nullptr) continue;
    if (c.kind == form::Kind::Edit) {
      SetWindowSubclass(control, EditSubclass, kEditSubclass, reinterpret_cast<DWORD_PTR>(&host));
    } else if (c.kind == form::Kind::Radio) {
      SetWindowSubclass(control, RadioSubclass, kRadioSubclass,
                        reinterpret_cast<DWORD_PTR>(host.form.get()));
    }
  }
}

void UnwatchControls(DialogHost& host, HWND hwnd) {
  for (const form::Control& c : host.logic.Template().controls) {
    HWND control = GetDlgItem(hwnd, c.id & 0xFFFF);
    if (control == nullptr) continue;
    RemoveWindowSubclass(control, EditSubclass, kEditSubclass);
    RemoveWindowSubclass(control, RadioSubclass, kRadioSubclass);
  }
}

void InitSheet(SheetHost& sheet) {
  if (sheet.initialised) return;
  sheet.initialised = true;
  SetWindowSubclass(sheet.hwnd, SheetSubclass, kSheetSubclass, reinterpret_cast<DWORD_PTR>(&sheet));
  TabsOfSheet tabs(sheet.hwnd);
  sheet.logic.OnInitSheet(tabs);
}

// Controls exist: fill the initial items, set the default button, run OnInit.
// Returns what WM_INITDIALOG returns (FALSE when the logic placed the focus).
INT_PTR InitDialog(DialogHost& host, HWND hwnd) {
  SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(&host));
  const form::DialogTemplate& dialog = host.logic.Template();
  host.form = std::make_unique<HwndForm>(hwnd, dialog, host.mode == Mode::Modal);
  if (host.sheet != nullptr) host.waitDepth = host.sheet->waitDepth;
  WatchControls(host, hwnd);
  INT_PTR result = TRUE;
  Guarded(host, hwnd, [&] {
    if (host.mode == Mode::Page) {
      host.sheet->hwnd = GetParent(hwnd);
      host.form->SetSheet(host.sheet->hwnd, host.pageIndex);
      InitSheet(*host.sheet);
    }
    host.form->AddInitialItems();
    for (const form::Control& c : dialog.controls) {
      if (c.kind == form::Kind::DefaultButton && host.mode != Mode::Page) {
        SendMessageW(hwnd, DM_SETDEFID, static_cast<WPARAM>(c.id), 0);
        break;
      }
    }
    host.logic.OnInit(*host.form);
    if (host.form->FocusMoved()) result = FALSE;
  });
  return result;
}

// An edit lost the focus. Only a move to another control of the same window
// (or sheet) counts; the logic's own moves are quiet, and a closing window's
// are none. A focus the handler puts back is applied once the system's focus
// change is over, and the click that took the focus is dropped.
void FocusLost(DialogHost& host, HWND hwnd, int id) {
  HwndForm& form = *host.form;
  HWND to = std::exchange(host.focusTo, nullptr);
  if (host.closing || form.Closed() || !SameWindow(to, hwnd)) return;
  host.swallow = nullptr;
  if (host.sheet != nullptr) host.sheet->swallow = nullptr;
  form.BeginFocusLoss();
  Guarded(host, hwnd, [&] { host.logic.OnCommand(form, id, form::Event::KillFocus); });
  const std::optional<int> back = form.EndFocusLoss();
  if (!back) return;
  HWND target = GetDlgItem(hwnd, *back & 0xFFFF);
  if (target == to) return;
  if (host.sheet != nullptr && GetParent(to) == host.sheet->hwnd) {
    host.sheet->swallow = to;
  } else {
    host.swallow = to;
  }
  PostMessageW(hwnd, kRefocus, static_cast<WPARAM>(*back & 0xFFFF), 0);
}

// The operator clicked radio `id`: check it, clear the others of its group.
void CheckRadioInGroup(DialogHost& host, int id) {
  const std::vector<form::Control>& controls = host.logic.Template().controls;
  std::size_t at = 0;
  while (at < controls.size() && controls[at].id != id) ++at;
  if (at == controls.size()) return;
  std::size_t first = at;
  while (first > 0 && !form::StartsGroup(controls[first])) --first;
  std::size_t last = at + 1;
  while (last < controls.size() && !form::StartsGroup(controls[last])) ++last;
  for (std::size_t i = first; i < last; ++i) {
    if (controls[i].kind == form::Kind::Radio) host.form->SetCheck(controls[i].id, i == at);
  }
}

void Command(DialogHost& host, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  HwndForm& form = *host.form;
  if (code == BN_CLICKED && lParam != 0 && reinterpret_cast<HWND>(lParam) == host.swallow) {
    host.swallow = nullptr;  // its focus change was refused
    const form::Control* clicked = host.logic.Template().Find(id);
    if (clicked != nullptr && clicked->kind == form::Kind::CheckBox) {
      // An auto check box has toggled itself already: undo it.
      form.SetCheck(id, !form.IsChecked(id));
    }
    return;
  }
  if (host.mode == Mode::Modal && id == IDOK) {
    // The OK button, or Enter when no other default button is set; not in
    // the middle of another handler that dispatches messages.
    if (host.busy > 0) return;
    Guarded(host, hwnd, [&] {
      if (!host.logic.OnValidate(form)) return;
      host.logic.OnOk(form);
      host.closing = true;
      EndDialog(hwnd, form::kIdOk);
    });
    return;
  }
  if (host.mode == Mode::Modal && id == IDCANCEL) {
    // Cancel button, Escape and the close box.
    host.closing = true;
    EndDialog(hwnd, form::kIdCancel);
    return;
  }
  if (form.Quiet()) return;  // the program changed the control, not the operator
  const form::Control* control = host.logic.Template().Find(id);
  if (control == nullptr && (id == IDOK || id == IDCANCEL)) {
    // A modeless window's Enter or Escape without such a button.
    Guarded(host, hwnd, [&] { host.logic.OnCommand(form, id, form::Event::Clicked); });
    return;
  }
  if (control == nullptr) return;
  if (control->kind == form::Kind::Edit && code == EN_KILLFOCUS) {
    FocusLost(host, hwnd, id);
    return;
  }
  const std::optional<form::Event> event = EventOf(control->kind, code);
  if (!event) return;
  if (control->kind == form::Kind::Radio) CheckRadioInGroup(host, id);
  Guarded(host, hwnd, [&] { host.logic.OnCommand(form, id, *event); });
}

std::optional<form::Event> ScrollEvent(WORD request) {
  switch (request) {
    case SB_LINELEFT:
      return form::Event::ScrollLineLeft;
    case SB_LINERIGHT:
      return form::Event::ScrollLineRight;
    case SB_PAGELEFT:
      return form::Event::ScrollPageLeft;
    case SB_PAGERIGHT:
      return form::Event::ScrollPageRight;
    case SB_THUMBTRACK:
      return form::Event::ScrollThumbTrack;
    case SB_THUMBPOSITION:
      return form::Event::ScrollThumbPosition;
    default:
      return form::Event::Scroll;  // to an end, end of scroll
  }
}

// A scroll bar request reaches the logic as it came: the bar moves only for
// the thumb (to where the operator put it), and an unchanged position is
// delivered too; line and page requests leave the moving to the logic.
void Scroll(DialogHost& host, HWND hwnd, WPARAM wParam, HWND bar) {
  if (bar == nullptr) return;  // the dialog's own scroll bars: none
  const int id = GetDlgCtrlID(bar);
  const form::Control* control = host.logic.Template().Find(id);
  if (control == nullptr || control->kind != form::Kind::ScrollBar) return;
  const form::Event event = *ScrollEvent(LOWORD(wParam));
  if (event == form::Event::ScrollThumbTrack || event == form::Event::ScrollThumbPosition) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(bar, SB_CTL, &info)) return;
    // While the operator drags, the bar keeps the thumb in nTrackPos; a sent
    // request carries it in the message (16 bits, enough for these ranges).
    const int thumb = info.nTrackPos != info.nPos ? info.nTrackPos : HIWORD(wParam);
    info.fMask = SIF_POS;
    info.nPos = ClampScroll(thumb, info.nMin, info.nMax, static_cast<int>(info.nPage));
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
  }
  Guarded(host, hwnd, [&] { host.logic.OnCommand(*host.form, id, event); });
}

// The control events every dialog and page passes to its logic; false for other messages.
bool ControlMessage(DialogHost& host, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Command(host, hwnd, wParam, lParam);
      return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
      Scroll(host, hwnd, wParam, reinterpret_cast<HWND>(lParam));
      return true;
    case kRefocus:
      if (HWND control = GetDlgItem(hwnd, static_cast<int>(wParam))) {
        host.form->FocusQuietly(control);
      }
      return true;
    case WM_SETCURSOR:
      if (!KeepWaitCursor(host.waitDepth)) return false;
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
      return true;
    case WM_DESTROY:
      host.closing = true;
      UnwatchControls(host, hwnd);
      return false;
    default:
      return false;
  }
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return InitDialog(*reinterpret_cast<DialogHost*>(lParam), hwnd);
  DialogHost* host = HostOf(hwnd);
  if (host == nullptr || !host->form) return FALSE;
  return ControlMessage(*host, hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

void ApplyPages(DialogHost& host, HWND hwnd) {
  SheetHost& sheet = *host.sheet;
  if (sheet.applied) return;
  sheet.applied = true;
  // Every page shown during this showing applies once, in tab order,
  // whichever page the sheet happens to notify first.
  for (auto& page : sheet.pages) {
    if (!page->form) continue;
    Guarded(host, hwnd, [&] { page->logic.OnOk(*page->form); });
    if (sheet.error) return;
  }
}

INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // lParam is the sheet's copy of our PROPSHEETPAGEW; its lParam is the host.
    const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    return InitDialog(*reinterpret_cast<DialogHost*>(page->lParam), hwnd);
  }
  DialogHost* host = HostOf(hwnd);
  if (host == nullptr || !host->form) return FALSE;
  if (ControlMessage(*host, hwnd, message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<const NMHDR*>(lParam);
      // Not in the middle of a page's handler that dispatches messages:
      // the page stays, OK and Cancel are refused.
      const bool busy = host->sheet->busy > 0;
      if (note->code == static_cast<UINT>(PSN_QUERYCANCEL)) {
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, busy ? TRUE : FALSE);
        return TRUE;
      }
      if (note->code == static_cast<UINT>(PSN_KILLACTIVE)) {
        bool valid = !busy;
        if (valid) Guarded(*host, hwnd, [&] { valid = host->logic.OnValidate(*host->form); });
        if (host->sheet->error) valid = false;
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, valid ? FALSE : TRUE);
        return TRUE;
      }
      if (note->code == static_cast<UINT>(PSN_APPLY)) {
        if (busy) {
          SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
          return TRUE;
        }
        ApplyPages(*host, hwnd);
        // After a failure the sheet stays until the posted Cancel closes it.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT,
                          host->sheet->error ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

class Win32Ui;

class ModelessWindow : public Modeless {
 public:
  ModelessWindow(Win32Ui& ui, form::DialogLogic& dialog, HWND owner);
  ~ModelessWindow() override;
  ModelessWindow(const ModelessWindow&) = delete;
  ModelessWindow& operator=(const ModelessWindow&) = delete;

  form::Form& Window() override { return *host_.form; }
  bool Closed() const override { return host_.form->Closed(); }
  HWND Handle() const { return hwnd_; }
  // The exception a handler raised since the last call, if any.
  std::exception_ptr TakeError() { return std::exchange(host_.error, nullptr); }

 private:
  Win32Ui& ui_;
  DialogHost host_;
  HWND hwnd_ = nullptr;
};

// The owner of a sheet or dialog shown without one: the top-level window of
// the calling thread's active window, as for a modal window without a parent
// in an ordinary application (the host's window stays disabled meanwhile).
HWND DefaultOwner() {
  HWND active = GetActiveWindow();
  return active == nullptr ? nullptr : GetAncestor(active, GA_ROOTOWNER);
}

class Win32Ui : public Ui {
 public:
  // Nothing of the window system here: the backend is built while the
  // library loads (under the loader lock); it sets up on first use.
  Win32Ui() = default;

  // Registers the common control classes once, before the first window.
  void Prepare() {
    if (prepared_) return;
    prepared_ = true;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES;
    InitCommonControlsEx(&controls);
  }
  const int* WaitDepth() const { return &waitDepth_; }

  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 Buttons buttons) override {
    UINT type = MB_OK;
    switch (buttons) {
      case Buttons::Ok:
        type = MB_OK;
        break;
      case Buttons::OkCancel:
        type = MB_OKCANCEL;
        break;
      case Buttons::YesNo:
        type = MB_YESNO;
        break;
      case Buttons::YesNoCancel:
        type = MB_YESNOCANCEL;
        break;
    }
    const std::u16string body(text);
    const std::u16string title(caption);
    const int result = MessageBoxW(OwnerOf(owner), Wide(body), Wide(title), type);
    // A box that could not be shown at all (no desktop to show it on) was
    // answered by nobody.
    boxShown_ = result != 0;
    return BoxAnswer(result, buttons);
  }
  bool OperatorCanAnswer() const override { return boxShown_; }

  int RunModal(form::DialogLogic& dialog, form::Form* owner) override {
    Prepare();
    DialogHost host(dialog, Mode::Modal);
    host.waitDepth = &waitDepth_;
    HWND parent = owner != nullptr ? OwnerOf(owner) : DefaultOwner();
    const INT_PTR result = DialogBoxIndirectParamW(
        ModuleInstance(), reinterpret_cast<LPCDLGTEMPLATEW>(host.image.data()), parent, DialogProc,
        reinterpret_cast<LPARAM>(&host));
    if (host.error) std::rethrow_exception(host.error);
    if (result <= 0) return form::kIdCancel;  // the dialog could not be created
    return static_cast<int>(result);
  }

  int RunSheet(form::SheetLogic& logic) override {
    const int count = logic.PageCount();
    if (count <= 0) return form::kIdCancel;
    Prepare();
    SheetHost sheet(logic);
    sheet.waitDepth = &waitDepth_;
    std::vector<PROPSHEETPAGEW> pages(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      sheet.pages.push_back(std::make_unique<DialogHost>(logic.Page(i), Mode::Page));
      DialogHost& host = *sheet.pages.back();
      host.sheet = &sheet;
      host.pageIndex = i;
      PROPSHEETPAGEW& page = pages[static_cast<std::size_t>(i)];
      page.dwSize = sizeof page;
      page.dwFlags = PSP_DLGINDIRECT;
      page.hInstance = ModuleInstance();
      page.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(host.image.data());
      page.pfnDlgProc = PageProc;
      page.lParam = reinterpret_cast<LPARAM>(&host);
    }
    const std::u16string caption = logic.Caption();
    const int start = logic.StartPage();
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // Apply stays (disabled: no page reports a change); no context-help button.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
    header.hwndParent = DefaultOwner();
    header.hInstance = ModuleInstance();
    header.pszCaption = Wide(caption);
    header.nPages = static_cast<UINT>(count);
    header.nStartPage = start >= 0 && start < count ? static_cast<UINT>(start) : 0;
    header.ppsp = pages.data();
    PropertySheetW(&header);
    if (sheet.error) std::rethrow_exception(sheet.error);
    // PropertySheetW's own result tells "something changed", not "OK": track OK ourselves.
    return sheet.applied ? form::kIdOk : form::kIdCancel;
  }

  std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog) override {
    return ShowModeless(dialog, nullptr);
  }
  std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog, form::Form* owner) override {
    Prepare();
    return std::make_unique<ModelessWindow>(*this, dialog, OwnerOf(owner));
  }

  bool OpenFiles(form::Form* owner, const OpenFileOptions& options,
                 std::vector<std::u16string>& paths) override {
    Prepare();
    std::u16string filters;
    for (const auto& [name, pattern] : options.filter) {
      filters += name;
      filters += u'\0';
      filters += pattern;
      filters += u'\0';
    }
    filters += u'\0';
    // Room for many names at once; the dialog refuses a choice that does not fit.
    std::u16string buffer(32768, u'\0');
    std::copy_n(options.initialFileName.begin(),
                std::min(options.initialFileName.size(), buffer.size() - 2), buffer.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = OwnerOf(owner);
    ofn.lpstrFilter = options.filter.empty() ? nullptr : Wide(filters);
    ofn.lpstrFile = reinterpret_cast<wchar_t*>(buffer.data());
    ofn.nMaxFile = static_cast<DWORD>(buffer.size() - 1);
    ofn.lpstrTitle = options.title.empty() ? nullptr : Wide(options.title);
    ofn.lpstrDefExt = options.defaultExtension.empty() ? nullptr : Wide(options.defaultExtension);
    ofn.lpstrInitialDir = options.initialFolder.empty() ? nullptr : Wide(options.initialFolder);
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (options.multiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
    if (options.fileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
    if (options.pathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
    if (options.hideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
    if (options.hideNetworkButton) ofn.Flags |= OFN_NONETWORKBUTTON;
    // OFN_NOCHANGEDIR is not honoured everywhere: put the directory back ourselves.
    std::wstring before(MAX_PATH + 1, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(before.size()), before.data());
    const bool chosenAny = GetOpenFileNameW(&ofn) != 0;
    if (length > 0 && length < before.size()) SetCurrentDirectoryW(before.c_str());
    if (!chosenAny) return false;
    std::vector<std::u16string> chosen = SplitOpenFileNames(buffer);
    if (chosen.empty()) return false;
    paths = std::move(chosen);
    return true;
  }

  void SetWaitCursor(bool busy) override {
    if (busy) {
      ++waitDepth_;
    } else if (waitDepth_ > 0) {
      --waitDepth_;
    }
    SetCursor(LoadCursorW(nullptr, waitDepth_ > 0 ? IDC_WAIT : IDC_ARROW));
  }

  void PumpMessages() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Leave the quit request for the host's own loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      bool handled = false;
      for (ModelessWindow* window : modeless_) {
        if (IsDialogMessageW(window->Handle(), &msg)) {
          handled = true;
          break;
        }
      }
      if (!handled) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    for (ModelessWindow* window : modeless_) {
      if (std::exception_ptr error = window->TakeError()) std::rethrow_exception(error);
    }
  }

  void Register(ModelessWindow* window) { modeless_.push_back(window); }
  void Unregister(ModelessWindow* window) { std::erase(modeless_, window); }

 private:
  std::vector<ModelessWindow*> modeless_;
  bool prepared_ = false;
  int waitDepth_ = 0;
  bool boxShown_ = true;
};

ModelessWindow::ModelessWindow(Win32Ui& ui, form::DialogLogic& dialog, HWND owner)
    : ui_(ui), host_(dialog, Mode::Modeless) {
  host_.waitDepth = ui.WaitDepth();
  hwnd_ = CreateDialogIndirectParamW(ModuleInstance(),
                                     reinterpret_cast<LPCDLGTEMPLATEW>(host_.image.data()), owner,
                                     DialogProc, reinterpret_cast<LPARAM>(&host_));
  if (hwnd_ == nullptr || !host_.form) {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    throw std::runtime_error("the window could not be created");
  }
  if (std::exception_ptr error = TakeError()) {
    DestroyWindow(hwnd_);
    std::rethrow_exception(error);
  }
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  ui_.Register(this);
}

ModelessWindow::~ModelessWindow() {
  ui_.Unregister(this);
  DestroyWindow(hwnd_);
}

}  // namespace
}  // namespace win32

Ui& SystemUi() {
  static win32::Win32Ui ui;
  return ui;
}

}  // namespace plat
