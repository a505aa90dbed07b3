// Localisation: language state, string lookup and relabelling from language files.
#include "core/localisation.h"

#include <cstdint>

#include "core/text.h"
#include "platform/form.h"
#include "platform/locale.h"
#include "platform/profile.h"

namespace {

// Buffer sizes of the lookups, terminator included.
constexpr std::size_t kStringChars = 1000;
constexpr std::size_t kDialogChars = 2000;

constexpr std::u16string_view kStringSection = u"STRINGTABLE";
constexpr std::u16string_view kCaptionKey = u"Caption";

// "%03X": upper-case hexadecimal, at least three digits, of the 32-bit value.
std::u16string FormatCode(int number) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  auto value = static_cast<std::uint32_t>(number);
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  while (digits.size() < 3) digits.insert(digits.begin(), u'0');
  return digits;
}

// The two-character sequences backslash-t and backslash-n, left to right.
std::u16string Unescape(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == u'\\' && i + 1 < value.size() &&
        (value[i + 1] == u't' || value[i + 1] == u'n')) {
      out += value[i + 1] == u't' ? u'\t' : u'\n';
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::u16string DialogSection(int dialogId) {
  return u"Dialog" + text::FromInt(dialogId);
}

}  // namespace

int LanguageCodeNumber(int languageId) {
  const int primary = languageId & 0x3FF;
  const int sub = (languageId & 0xFFFF) >> 10;
  if (primary == 0x04) {  // Chinese: Traditional and Simplified each share one file
    if (sub == 1 || sub == 3) return 0x404;
    if (sub == 2 || sub == 4) return 0x804;
    return languageId;
  }
  return primary;
}

Localisation::Localisation(std::span<const BuiltInString> builtIn) : builtIn_(builtIn) {}

void Localisation::LoadLanguage(std::u16string_view base, int id) {
  if (id == 0) id = plat::ThreadLanguageId();
  languageId = id;
  const int number = LanguageCodeNumber(id);
  languageCode = FormatCode(number);
  // ".\BASE.CODE" on Windows, "./BASE.CODE" elsewhere: the same name in the current directory.
  languageFile = u".";
  languageFile += plat::PathSeparator();
  languageFile += base;
  languageFile += u'.';
  languageFile += languageCode;
  if (!plat::FileExists(languageFile)) languageCode = u"009";
}

std::u16string Localisation::LoadLocalString(int id) const {
  if (IsBuiltIn()) {
    for (const BuiltInString& entry : builtIn_) {
      if (entry.id == id) return std::u16string(entry.text);
    }
    return {};
  }
  // A key missing from the file gives an empty text, not the English one.
  return Unescape(
      plat::ReadProfileString(languageFile, kStringSection, text::FromInt(id), u"", kStringChars));
}

void Localisation::LocalizeDialog(int dialogId, form::Labels& window) const {
  if (IsBuiltIn()) return;
  const std::u16string section = DialogSection(dialogId);
  // The caption is taken as written: no escapes.
  const std::u16string caption =
      plat::ReadProfileString(languageFile, section, kCaptionKey, u"", kDialogChars);
  if (!caption.empty()) {
    if (window.IsSheetPage()) {
      window.SetTabText(caption);
    } else {
      window.SetCaption(caption);
    }
  }
  const int count = window.ChildCount();
  for (int index = 0; index < count; ++index) {
    // Control ids are 16-bit in the dialog resources: an unaddressed label
    // (-1 in a description) is the 65535 the window system reports for it,
    // whichever backend shows the dialog.
    const auto id = static_cast<std::uint16_t>(window.ChildId(index));
    const std::u16string value =
        plat::ReadProfileString(languageFile, section, text::FromInt(id), u"", kDialogChars);
    if (!value.empty()) window.SetChildText(index, Unescape(value));
  }
}

void Localisation::LocalizePageTab(int pageIndex, int dialogId, form::SheetTabs& sheet) const {
  if (IsBuiltIn()) return;
  const std::u16string caption = plat::ReadProfileString(languageFile, DialogSection(dialogId),
                                                         kCaptionKey, u"", kDialogChars);
  if (!caption.empty() && pageIndex >= 0 && pageIndex < sheet.TabCount()) {
    sheet.SetTabText(pageIndex, caption);
  }
}
