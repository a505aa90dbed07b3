// form::Form over a real dialog or property-page window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/form.h"
#include "platform/win32/windows_wrap.h"

namespace plat::win32 {

// UTF-16 is 16-bit wchar_t on Windows: the two views share their units.
inline const wchar_t* Wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}
std::u16string WindowText(HWND hwnd);

class HwndForm : public form::Form {
 public:
  HwndForm(HWND hwnd, const form::DialogTemplate& dialog, bool modal);

  HWND Handle() const { return hwnd_; }
  // Marks the window as page `index` of the property sheet `sheet`.
  void SetSheet(HWND sheet, int index) {
    sheet_ = sheet;
    pageIndex_ = index;
  }
  HWND Sheet() const { return sheet_; }
  // True while the program itself changes controls (their notifications are no operator events).
  bool Quiet() const { return quiet_ > 0; }
  // True once the logic moved the focus (WM_INITDIALOG must then return FALSE).
  bool FocusMoved() const { return focusMoved_; }
  // Fills combo and list boxes with the template's initial items and sets
  // the text limits the template gives.
  void AddInitialItems();
  // True once End() closed a modeless window.
  bool Closed() const { return closed_; }
  // While an edit's focus-loss handler runs, SetFocus is kept here instead
  // of moving the focus inside the system's own focus change; the backend
  // applies it afterwards. Returns the id asked for, or nothing.
  void BeginFocusLoss() { deferFocus_ = true, deferredFocus_.reset(); }
  std::optional<int> EndFocusLoss() {
    deferFocus_ = false;
    return std::exchange(deferredFocus_, std::nullopt);
  }
  // Moves the focus as the logic would, quietly.
  void FocusQuietly(HWND control);
  // Runs `f` with the form quiet: notifications it causes are no operator events.
  template <class F>
  void SetQuietFor(F&& f) {
    QuietScope quiet(quiet_);
    f();
  }

  // form::Labels
  void SetCaption(std::u16string_view caption) override;
  int ChildCount() const override;
  int ChildId(int index) const override;
  void SetChildText(int index, std::u16string_view value) override;
  bool IsSheetPage() const override { return sheet_ != nullptr; }
  void SetTabText(std::u16string_view value) override;

  // form::Form
  const form::DialogTemplate& Template() const override { return dialog_; }
  std::u16string Caption() const override { return WindowText(hwnd_); }
  void SetText(int id, std::u16string_view value) override;
  std::u16string Text(int id) const override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void Show(int id, bool visible) override;
  bool IsVisible(int id) const override;
  void SetCheck(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void ResetItems(int id) override;
  int AddItem(int id, std::u16string_view item, std::intptr_t data) override;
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

 private:
  struct Target {
    HWND hwnd = nullptr;
    form::Kind kind = form::Kind::Label;
  };
  // The control of `id` when the template declares it and the window exists.
  Target Find(int id) const;
  HWND ChildAt(int index) const;

  class QuietScope {
   public:
    explicit QuietScope(int& counter) : counter_(counter) { ++counter_; }
    ~QuietScope() { --counter_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

   private:
    int& counter_;
  };

  HWND hwnd_;
  const form::DialogTemplate& dialog_;
  bool modal_;
  HWND sheet_ = nullptr;
  int pageIndex_ = -1;
  mutable int quiet_ = 0;
  bool focusMoved_ = false;
  bool closed_ = false;
  bool deferFocus_ = false;
  std::optional<int> deferredFocus_;
};

// Position limits of a scroll bar: the highest position a page still fits.
int ClampScroll(int pos, int min, int max, int page);

}  // namespace plat::win32
