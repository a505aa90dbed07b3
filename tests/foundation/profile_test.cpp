// Tests of the platform's profile reader and file-existence test over real files.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace {

using test_support::ScratchDir;
using test_support::Utf16LeFile;
using test_support::WriteBytes;

// ".\NAME" or "./NAME": the form the language files are read by.
std::u16string Here(std::u16string_view name) {
  std::u16string path = u".";
  path += plat::PathSeparator();
  path += name;
  return path;
}

class ProfileTest : public testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(ProfileTest, ReadsValuesAsTheLanguageFilesNeedThem) {
  WriteBytes("LANG.007",
             "[STRINGTABLE]\r\n"
             "12 =  Fehler  \r\n"
             "13=\"quoted\"\r\n"
             "14=\r\n"
             "16='single'\r\n"
             "17='mixed\"\r\n"
             ";18=semicolon\r\n"
             "[Dialog1003]\r\n"
             "Caption=Kommunikation\r\n");
  struct Case {
    std::u16string section, key;
    std::size_t bufferChars;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"STRINGTABLE", u"12", 1000, u"Fehler"},
      {u"stringtable", u"12", 1000, u"Fehler"},
      {u"STRINGTABLE", u"13", 1000, u"quoted"},
      {u"STRINGTABLE", u"14", 1000, u""},
      {u"STRINGTABLE", u"15", 1000, u"default"},
      {u"STRINGTABLE", u"16", 1000, u"single"},
      {u"STRINGTABLE", u"17", 1000, u"'mixed\""},
      // A ';' line is a key like any other, not a comment.
      {u"STRINGTABLE", u"18", 1000, u"default"},
      {u"STRINGTABLE", u";18", 1000, u"semicolon"},
      {u"dialog1003", u"CAPTION", 1000, u"Kommunikation"},
      {u"Dialog1003", u"Caption", 5, u"Komm"},
      {u"Dialog1001", u"Caption", 1000, u"default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        plat::ReadProfileString(Here(u"LANG.007"), c.section, c.key, u"default", c.bufferChars),
        c.expected)
        << c.key.size() << " " << c.bufferChars;
  }
}

TEST_F(ProfileTest, ReadsUtf16AndUtf8FilesWithByteOrderMarks) {
  WriteBytes("LANG.804", Utf16LeFile(u"[STRINGTABLE]\r\n12=\u4eea\u5668\u9519\u8bef\r\n"));
  WriteBytes("LANG.019", "\xEF\xBB\xBF[STRINGTABLE]\r\n12=\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\r\n");
  EXPECT_EQ(plat::ReadProfileString(Here(u"LANG.804"), u"STRINGTABLE", u"12", u"", 1000),
            u"\u4eea\u5668\u9519\u8bef");
  EXPECT_EQ(plat::ReadProfileString(Here(u"LANG.019"), u"STRINGTABLE", u"12", u"", 1000),
            u"\u041e\u0448\u0438\u0431");
}

// The same on every system: Windows' own reader would lose the first section
// of a file with a UTF-8 mark.
TEST_F(ProfileTest, AUtf8MarkBeforeTheFirstSectionKeepsIt) {
  WriteBytes("LANG.007", "\xEF\xBB\xBF[STRINGTABLE]\r\n12=Ger\xC3\xA4tefehler\r\n[Dialog7]\r\n1=a\r\n");
  EXPECT_EQ(plat::ReadProfileString(Here(u"LANG.007"), u"STRINGTABLE", u"12", u"", 1000),
            u"Ger\u00e4tefehler");
  EXPECT_EQ(plat::ReadProfileString(Here(u"LANG.007"), u"Dialog7", u"1", u"", 1000), u"a");
}

// Without a mark: Windows reads the ANSI code page (1252 here), the other
// systems take a byte that is no UTF-8 for itself; both give the same letter.
TEST_F(ProfileTest, AFileWithoutAMarkReadsWesternLetters) {
  WriteBytes("LANG.007", "[STRINGTABLE]\r\n12=Ger\xE4t\r\n");
  EXPECT_EQ(plat::ReadProfileString(Here(u"LANG.007"), u"STRINGTABLE", u"12", u"", 1000),
            u"Ger\u00e4t");
}

TEST_F(ProfileTest, MissingFileGivesTheFallback) {
  EXPECT_EQ(plat::ReadProfileString(Here(u"NONE.007"), u"STRINGTABLE", u"12", u"x", 1000), u"x");
}

TEST_F(ProfileTest, FileExistsOnlyForFiles) {
  WriteBytes("LANG.007", "");
  std::filesystem::create_directory("DIR.007");
  EXPECT_TRUE(plat::FileExists(Here(u"LANG.007")));
  EXPECT_FALSE(plat::FileExists(Here(u"NONE.007")));
  EXPECT_FALSE(plat::FileExists(Here(u"DIR.007")));
}

}  // namespace
