// Tests of localisation: language codes and files, string lookup, relabelling dialogs and tabs.
#include "core/localisation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/form.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::Utf16LeFile;
using test_support::WriteBytes;

// Built-in English for three ids; before any language file is loaded, other ids come back empty.
constexpr BuiltInString kTable[] = {
    {3, u"Data from instrument was incomplete"},
    {12, u"Instrument Error"},
    {26, u"Can not open commnuications port.  Check Communications port settings."},
};

// Builds the expected path "./BASE.CODE" with the platform separator, for example "./HALVANE.007".
std::u16string FileName(std::u16string_view base, std::u16string_view code) {
  return u"." + std::u16string(1, plat::PathSeparator()) + std::u16string(base) + u"." +
         std::u16string(code);
}

// A dialog or page with labelled children, recording what relabelling did.
class FakeLabels : public form::Labels {
 public:
  struct Child {
    int id;
    std::u16string text;
  };
  // `sheetPage` decides whether relabelling writes the window caption or the tab text.
  FakeLabels(bool sheetPage, std::vector<Child> initial)
      : children(std::move(initial)), sheetPage_(sheetPage) {}

  void SetCaption(std::u16string_view value) override { caption = value; }
  int ChildCount() const override { return static_cast<int>(children.size()); }
  int ChildId(int index) const override { return children.at(index).id; }
  void SetChildText(int index, std::u16string_view value) override {
    children.at(index).text = value;
  }
  bool IsSheetPage() const override { return sheetPage_; }
  void SetTabText(std::u16string_view value) override { tab = value; }

  // Caption and tab both start as "Communications", so a test can tell which of the two
  // relabelling changed.
  std::u16string caption = u"Communications";
  std::u16string tab = u"Communications";
  std::vector<Child> children;

 private:
  bool sheetPage_;
};

// Three tabs of a property sheet; at() throws for any index outside 0 to 2, so a call that wrote
// to a tab that does not exist would fail the test.
class FakeTabs : public form::SheetTabs {
 public:
  int TabCount() const override { return static_cast<int>(tabs.size()); }
  void SetTabText(int index, std::u16string_view value) override { tabs.at(index) = value; }
  std::u16string TabText(int index) const override { return tabs.at(index); }

  std::vector<std::u16string> tabs = {u"Communications", u"Settings", u"White Tile"};
};

// Only the low bits of the id choose; for Chinese the sub-language also counts: 1028 and 3076 give
// 0x404, 2052 and 4100 give 0x804, 5124 keeps 0x1404, and both English ids give 0x009.
TEST(LanguageCodeNumber, WindowsLanguageIds) {
  struct Case {
    int id;
    int number;
  };
  const Case cases[] = {
      {1031, 0x007},
      {3082, 0x00A},
      {1033, 0x009},
      {2057, 0x009},
      {1036, 0x00C},
      {1028, 0x404},
      {3076, 0x404},
      {2052, 0x804},
      {4100, 0x804},
      {5124, 0x1404},
      {0x0004, 0x0004},     // Chinese with no sub-language: the
                            // id unchanged
      {0x12345407, 0x007},  // a locale id: only the low bits choose
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageCodeNumber(c.id), c.number) << c.id;
}

// Each test gets its own ScratchDir and a Localisation holding only kTable until LoadLanguage
// runs.
class LocalisationTest : public testing::Test {
 protected:
  // Language files are named base dot code, for example HALVANE.007, relative to the working
  // directory.
  void WriteLanguageFile(std::u16string_view code, std::string_view content) {
    WriteBytes(fs::path(u"HALVANE." + std::u16string(code)), content);
  }
  ScratchDir dir_;
  Localisation texts_{kTable};
};

// LoadLanguage takes the file's code only when the file exists; ids that map to the same number
// share one file, so 3076 reads the 404 file like 1028.
TEST_F(LocalisationTest, LanguageIdGivesCodeAndFileWhenTheFileExists) {
  struct Case {
    int id;
    std::u16string code;
  };
  const Case cases[] = {{1031, u"007"}, {3082, u"00A"}, {1028, u"404"}, {3076, u"404"},
                        {2052, u"804"}, {4100, u"804"}, {5124, u"1404"}};
  for (const Case& c : cases) {
    WriteLanguageFile(c.code, "[STRINGTABLE]\n");
    texts_.LoadLanguage(u"HALVANE", c.id);
    EXPECT_EQ(texts_.languageId, c.id);
    EXPECT_EQ(texts_.languageCode, c.code) << c.id;
    EXPECT_EQ(texts_.languageFile, FileName(u"HALVANE", c.code));
    EXPECT_FALSE(texts_.IsBuiltIn());
  }
}

// With no HALVANE.007 the id is kept, but the code falls back to "009" and lookups use the
// built-in table.
TEST_F(LocalisationTest, MissingFileFallsBackToBuiltInEnglish) {
  texts_.LoadLanguage(u"HALVANE", 1031);
  EXPECT_EQ(texts_.languageId, 1031);
  EXPECT_EQ(texts_.languageCode, u"009");
  EXPECT_TRUE(texts_.IsBuiltIn());
  EXPECT_EQ(texts_.LoadLocalString(12), u"Instrument Error");
}

// An 009 file exists with other texts, yet both English ids leave strings and dialog captions at
// their built-in values.
TEST_F(LocalisationTest, EnglishNeverReadsAFile) {
  WriteLanguageFile(u"009", "[STRINGTABLE]\n12=from the file\n[Dialog1003]\nCaption=file\n");
  for (int id : {1033, 2057}) {
    texts_.LoadLanguage(u"HALVANE", id);
    EXPECT_EQ(texts_.languageCode, u"009");
    EXPECT_EQ(texts_.LoadLocalString(12), u"Instrument Error");
    FakeLabels page(false, {{1004, u"Port"}});
    texts_.LocalizeDialog(1003, page);
    EXPECT_EQ(page.caption, u"Communications");
  }
}

// Zero asks for the calling thread's language, and the id found is stored in its place.
TEST_F(LocalisationTest, IdZeroTakesTheCallingThreadsLanguage) {
  texts_.LoadLanguage(u"HALVANE", 0);
  EXPECT_EQ(texts_.languageId, plat::ThreadLanguageId());
  EXPECT_NE(texts_.languageId, 0);
}

TEST_F(LocalisationTest, BeforeAnyLanguageTextsAreBuiltIn) {
  WriteLanguageFile(u"009", "[STRINGTABLE]\n12=from the file\n");
  EXPECT_TRUE(texts_.IsBuiltIn());
  EXPECT_EQ(texts_.LoadLocalString(3), u"Data from instrument was incomplete");
  // An id missing from the built-in table gives an empty string rather than an error.
  EXPECT_EQ(texts_.LoadLocalString(30), u"");  // no built-in entry
}

// The same German file in the encodings the readers accept.
class LanguageFileEncodingTest : public LocalisationTest, public testing::WithParamInterface<bool> {
 protected:
  void WriteGerman(std::u16string_view text) {
    // A true parameter writes the text as UTF-16LE through the helper; false writes it as UTF-8
    // behind a BOM.
    WriteLanguageFile(u"007", GetParam() ? Utf16LeFile(text) : "\xEF\xBB\xBF" + text::ToUtf8(text));
  }
};

TEST_P(LanguageFileEncodingTest, StringsComeFromTheFileWithEscapesReplaced) {
  WriteGerman(
      u"; German\r\n"
      u"[STRINGTABLE]\r\n"
      u"12=Ger\u00e4tefehler\r\n"
      u"26=Zeile eins\\nZeile zwei\\tTab\r\n"
      u"27=\r\n"
      u"28=a\\\\nb \\x \\\r\n");
  texts_.LoadLanguage(u"HALVANE", 1031);
  ASSERT_EQ(texts_.languageCode, u"007");

  EXPECT_EQ(texts_.LoadLocalString(12), u"Ger\u00e4tefehler");
  EXPECT_EQ(texts_.LoadLocalString(26), u"Zeile eins\nZeile zwei\tTab");
  EXPECT_EQ(texts_.LoadLocalString(27), u"");  // an empty value replaces the English text
  EXPECT_EQ(texts_.LoadLocalString(3), u"");   // so does a missing key
  // A doubled backslash is no escape: in "a", two backslashes, "nb", the second backslash and n
  // become a newline while the first stays, and the unknown "\x" and the trailing lone backslash
  // stay as written.
  EXPECT_EQ(texts_.LoadLocalString(28), u"a\\\nb \\x \\");
}

// Names the two runs after the encoding each writes.
INSTANTIATE_TEST_SUITE_P(Encodings, LanguageFileEncodingTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Utf16LeBom" : "Utf8Bom");
                         });

// The file holds 1200 units and the lookup returns the first 999.
TEST_F(LocalisationTest, LongStringsAreCutAt999Units) {
  WriteLanguageFile(u"007", "[STRINGTABLE]\n12=" + std::string(1200, 'x') + "\n");
  texts_.LoadLanguage(u"HALVANE", 1031);
  EXPECT_EQ(texts_.LoadLocalString(12), std::u16string(999, u'x'));
}

// Each lookup reads the file again, so an edit made after LoadLanguage shows at once.
TEST_F(LocalisationTest, EveryLookupReadsTheFileAgain) {
  const fs::path file = u"HALVANE.007";
  WriteLanguageFile(u"007", "[STRINGTABLE]\n12=Erste\n");
  texts_.LoadLanguage(u"HALVANE", 1031);
  EXPECT_EQ(texts_.LoadLocalString(12), u"Erste");

  const auto stamp = fs::last_write_time(file);
  WriteLanguageFile(u"007", "[STRINGTABLE]\n12=Zweite\n");
  // A distinct time stamp, so a reader that caches by time stamp must notice too.
  fs::last_write_time(file, stamp + std::chrono::seconds(2));
  EXPECT_EQ(texts_.LoadLocalString(12), u"Zweite");
}

class LocalizeDialogTest : public LocalisationTest {
 protected:
  void SetUp() override {
    // The section mixes an escaped caption, an empty value, a 2500-unit value, a negative key and
    // key 65535, followed by a second dialog with a single key.
    WriteLanguageFile(u"007",
                      "[Dialog1003]\n"
                      "Caption=Kommunikation\\nPort\n"
                      "1004=Anschluss\\tA\n"
                      "1005=\n"
                      "1007=" +
                          std::string(2500, 'y') +
                          "\n"
                          "-1=by a negative id\n"
                          "65535=Ohne Nummer\n"
                          "[Dialog1001]\n"
                          "1004=not this dialog\n");
    texts_.LoadLanguage(u"HALVANE", 1031);
    ASSERT_EQ(texts_.languageCode, u"007");
  }
  // Two children share id 1004 and one has id -1, so shared ids and unaddressed labels are both
  // covered.
  static std::vector<FakeLabels::Child> Children() {
    return {{1004, u"Port:"},      {1005, u"Baud:"}, {1006, u"Parity:"},
            {1004, u"Port again"}, {1007, u"Long"},  {-1, u"Unaddressed"}};
  }
};

// The caption is taken as written while child texts are unescaped; children with an empty value or
// no key keep their text.
TEST_F(LocalizeDialogTest, DialogTakesCaptionAsWrittenAndChildrenUnescaped) {
  FakeLabels dialog(false, Children());
  texts_.LocalizeDialog(1003, dialog);
  EXPECT_EQ(dialog.caption, u"Kommunikation\\nPort");  // the caption keeps backslash-n
  EXPECT_EQ(dialog.tab, u"Communications");
  EXPECT_EQ(dialog.children[0].text, u"Anschluss\tA");
  EXPECT_EQ(dialog.children[1].text, u"Baud:");         // empty value: keeps its text
  EXPECT_EQ(dialog.children[2].text, u"Parity:");       // no key: keeps its text
  EXPECT_EQ(dialog.children[3].text, u"Anschluss\tA");  // children sharing an id
  // Child texts are cut at 1999 units, unlike the 999 of string lookups.
  EXPECT_EQ(dialog.children[4].text, std::u16string(1999, u'y'));
  // An unaddressed label answers to the 16-bit id the window system reports.
  EXPECT_EQ(dialog.children[5].text, u"Ohne Nummer");
}

// On a sheet page the caption goes to the tab and the window caption stays unchanged.
TEST_F(LocalizeDialogTest, SheetPageTakesCaptionAsItsTab) {
  FakeLabels page(true, Children());
  texts_.LocalizeDialog(1003, page);
  EXPECT_EQ(page.tab, u"Kommunikation\\nPort");
  EXPECT_EQ(page.caption, u"Communications");
  EXPECT_EQ(page.children[0].text, u"Anschluss\tA");
}

// A missing section changes nothing; a section without Caption leaves the caption as it was but
// still relabels the children it names.
TEST_F(LocalizeDialogTest, DialogWithoutSectionOrCaptionKeepsItsTexts) {
  FakeLabels missing(false, Children());
  texts_.LocalizeDialog(1011, missing);
  EXPECT_EQ(missing.caption, u"Communications");
  EXPECT_EQ(missing.children[0].text, u"Port:");

  FakeLabels noCaption(false, Children());
  texts_.LocalizeDialog(1001, noCaption);
  EXPECT_EQ(noCaption.caption, u"Communications");
  EXPECT_EQ(noCaption.children[0].text, u"not this dialog");
}

// LocalizePageTab writes the dialog's caption, not unescaped, to the tab at pageIndex, and only
// when that tab exists and the caption is not empty.
TEST_F(LocalisationTest, PageTabTakesTheCaptionWhenTheTabExists) {
  WriteLanguageFile(u"007",
                    "[Dialog1007]\nCaption=Weiss\\n\n"
                    "[Dialog1001]\nCaption=\n");
  texts_.LoadLanguage(u"HALVANE", 1031);
  // Each case builds a fresh sheet, so a change made by one case never carries into the next.
  const std::vector<std::u16string> original = FakeTabs().tabs;
  struct Case {
    int pageIndex;
    int dialogId;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {1, 1007, {original[0], u"Weiss\\n", original[2]}},  // not unescaped
      {3, 1007, original},                                 // no such tab
      {-1, 1007, original},
      {2, 1001, original},  // empty caption
      {2, 1003, original},  // no section
  };
  for (const Case& c : cases) {
    FakeTabs sheet;
    texts_.LocalizePageTab(c.pageIndex, c.dialogId, sheet);
    EXPECT_EQ(sheet.tabs, c.expected) << c.pageIndex << " " << c.dialogId;
  }
}

// Under an English id no file is read for tabs either, even when an 009 file has a caption.
TEST_F(LocalisationTest, BuiltInLanguageLeavesTabsAlone) {
  WriteLanguageFile(u"009", "[Dialog1007]\nCaption=file\n");
  texts_.LoadLanguage(u"HALVANE", 1033);
  FakeTabs sheet;
  texts_.LocalizePageTab(1, 1007, sheet);
  EXPECT_EQ(sheet.tabs, FakeTabs().tabs);
}

}  // namespace
