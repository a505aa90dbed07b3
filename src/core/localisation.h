// Localisation: the language state, string lookup with the built-in English
// tables, and relabelling of dialogs and sheet tabs from a language file.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace form {
class Labels;
class SheetTabs;
}  // namespace form

struct BuiltInString {
  int id;
  std::u16string_view text;
};

class Localisation {
 public:
  // `builtIn`: the driver's English string table (ids without an entry are empty).
  explicit Localisation(std::span<const BuiltInString> builtIn);

  // Chooses the language `id` (0: the calling thread's) and its file
  // ".\<base>.<code>" in the current directory (written "./<base>.<code>"
  // where '/' separates folders); a missing file means built-in English ("009").
  // Nothing is cached: every lookup below reads the file.
  void LoadLanguage(std::u16string_view base, int id);
  std::u16string LoadLocalString(int id) const;
  // Relabels the caption (or the page's tab) and the children from [Dialog<id>].
  void LocalizeDialog(int dialogId, form::Labels& window) const;
  // Sets tab `pageIndex` from the "Caption" of [Dialog<id>]; no tab, no effect.
  void LocalizePageTab(int pageIndex, int dialogId, form::SheetTabs& sheet) const;

  bool IsBuiltIn() const { return languageCode.empty() || languageCode == u"009"; }

  int languageId = 0;
  std::u16string languageCode;
  std::u16string languageFile;

 private:
  std::span<const BuiltInString> builtIn_;
};

// The Windows language-id to code-number rule ("%03X" gives the code).
int LanguageCodeNumber(int languageId);
