// Builds DLGTEMPLATE/DLGITEMTEMPLATE memory images from form descriptions.
#include "platform/win32/dialog_template.h"

#include <cstring>

#include "platform/form_model.h"
#include "platform/win32/windows_wrap.h"

namespace plat::win32 {
namespace {

// Predefined control class ordinals of dialog item templates.
constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kEditAtom = 0x0081;
constexpr std::uint16_t kStaticAtom = 0x0082;
constexpr std::uint16_t kListBoxAtom = 0x0083;
constexpr std::uint16_t kScrollBarAtom = 0x0084;
constexpr std::uint16_t kComboBoxAtom = 0x0085;

class Writer {
 public:
  void Word(std::uint16_t w) { words_.push_back(w); }
  void Dword(std::uint32_t d) {
    Word(static_cast<std::uint16_t>(d & 0xFFFF));
    Word(static_cast<std::uint16_t>(d >> 16));
  }
  void Short(std::int16_t s) { Word(static_cast<std::uint16_t>(s)); }
  // Zero-terminated UTF-16 string; an embedded zero would end it early, so it is cut there.
  void String(std::u16string_view s) {
    for (char16_t c : s) {
      if (c == 0) break;
      Word(c);
    }
    Word(0);
  }
  void AlignDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::vector<std::uint32_t> Finish() {
    AlignDword();
    std::vector<std::uint32_t> out(words_.size() / 2);
    std::memcpy(out.data(), words_.data(), words_.size() * sizeof(std::uint16_t));
    return out;
  }

 private:
  std::vector<std::uint16_t> words_;
};

std::uint32_t DialogStyle(TemplateUse use) {
  switch (use) {
    case TemplateUse::Page:
      // The property sheet turns pages into child controls; the caption is the tab text.
      return DS_SETFONT | DS_3DLOOK | DS_CONTROL | WS_CHILD | WS_CAPTION;
    case TemplateUse::Modeless:
      return DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION |
             WS_SYSMENU;
    case TemplateUse::Modal:
      break;
  }
  return DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
}

}  // namespace

ControlClass ClassOf(const form::Control& c) {
  using form::Kind;
  std::uint32_t style = WS_CHILD;
  std::uint16_t atom = kStaticAtom;
  switch (c.kind) {
    case Kind::Label:
      style |= (c.style & form::kWrap) ? SS_LEFT : SS_LEFTNOWORDWRAP;
      break;
    case Kind::Field:
      style |= SS_LEFT | SS_SUNKEN;
      break;
    case Kind::Edit:
      atom = kEditAtom;
      style |= WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
      if (c.style & form::kDigits) style |= ES_NUMBER;
      if (c.style & form::kReadOnly) style |= ES_READONLY;
      break;
    case Kind::Button:
      atom = kButtonAtom;
      style |= BS_PUSHBUTTON | WS_TABSTOP;
      break;
    case Kind::DefaultButton:
      atom = kButtonAtom;
      style |= BS_DEFPUSHBUTTON | WS_TABSTOP;
      break;
    case Kind::CheckBox:
      atom = kButtonAtom;
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case Kind::Radio:
      atom = kButtonAtom;
      // The backend checks radios itself, by the same group rule as every
      // other backend (an auto radio would also click itself on focus).
      style |= BS_RADIOBUTTON;
      // Only the first radio of a group is a tab stop; arrows move inside the group.
      if (c.style & form::kGroup) style |= WS_TABSTOP;
      break;
    case Kind::Combo:
      atom = kComboBoxAtom;
      style |= WS_VSCROLL | WS_TABSTOP;
      style |= (c.style & form::kDropList) ? CBS_DROPDOWNLIST : (CBS_DROPDOWN | CBS_AUTOHSCROLL);
      if (c.style & form::kSorted) style |= CBS_SORT;
      break;
    case Kind::ListBox:
      atom = kListBoxAtom;
      style |= LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP;
      if (c.style & form::kSorted) style |= LBS_SORT;
      if (c.style & form::kMultiSelect) style |= LBS_MULTIPLESEL;
      break;
    case Kind::GroupBox:
      atom = kButtonAtom;
      style |= BS_GROUPBOX;
      break;
    case Kind::ScrollBar:
      atom = kScrollBarAtom;
      style |= WS_TABSTOP | ((c.style & form::kVertical) ? SBS_VERT : SBS_HORZ);
      break;
  }
  // Labels, fields and group boxes start a group as a resource compiler marks
  // them, so the arrow keys stay inside a radio group.
  if (form::StartsGroup(c)) style |= WS_GROUP;
  if (!(c.style & form::kHidden)) style |= WS_VISIBLE;
  if (c.style & form::kDisabled) style |= WS_DISABLED;
  return {atom, style};
}

std::vector<std::uint32_t> BuildDialogTemplate(const form::DialogTemplate& dialog,
                                               TemplateUse use) {
  Writer w;
  // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy.
  w.Dword(DialogStyle(use));
  w.Dword(0);
  const std::size_t count = dialog.controls.size() > 0xFFFF ? 0xFFFF : dialog.controls.size();
  w.Word(static_cast<std::uint16_t>(count));
  w.Short(0);
  w.Short(0);
  w.Short(dialog.cx);
  w.Short(dialog.cy);
  w.Word(0);  // no menu
  w.Word(0);  // the standard dialog class
  w.String(dialog.caption);
  // DS_SETFONT: point size, then the face name.
  w.Short(dialog.pointSize);
  w.String(dialog.font);

  for (std::size_t i = 0; i < count; ++i) {
    const form::Control& c = dialog.controls[i];
    const ControlClass cls = ClassOf(c);
    // DLGITEMTEMPLATE (DWORD-aligned): style, extended style, x, y, cx, cy, id.
    w.AlignDword();
    w.Dword(cls.style);
    w.Dword(0);
    w.Short(c.x);
    w.Short(c.y);
    w.Short(c.cx);
    w.Short(c.cy);
    // 16-bit id: -1 (unaddressed labels) becomes 0xFFFF, the usual IDC_STATIC.
    w.Word(static_cast<std::uint16_t>(c.id));
    w.Word(0xFFFF);  // class given as an ordinal
    w.Word(cls.atom);
    const bool hasTitle =
        cls.atom == kStaticAtom || cls.atom == kButtonAtom || cls.atom == kEditAtom;
    w.String(hasTitle ? c.text : std::u16string_view{});
    w.Word(0);  // no creation data
  }
  return w.Finish();
}

}  // namespace plat::win32
