// Tests of the INI reader over file bytes.
#include "platform/ini_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Views the characters of a narrow string as raw bytes without copying, so literals can stand for
// file contents; the span is valid only while `s` lives.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One FindValue lookup; nullopt in `expected` means the key must be reported absent, which the
// cases keep apart from an empty value.
struct FindCase {
  const char* name;
  std::u16string text;
  std::u16string section, key;
  std::optional<std::u16string> expected;
};

// Lets gtest print a failing case by its name instead of dumping the u16string fields.
void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.name;
}

class FindValueTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindValueTest, Lookup) {
  const FindCase& c = GetParam();
  EXPECT_EQ(ini::FindValue(c.text, c.section, c.key), c.expected);
}

// Each line of the shared file exercises one rule: a comment before any section, blanks around key
// and value, an empty value, a second '=', a repeated key, a line without '=', a semicolon key,
// quoting variants, and a later section whose name differs only in case.
const std::u16string kFile =
    u"; comment=not a key\r\n"
    u"[STRINGTABLE]\r\n"
    u"12=Instrument Error\r\n"
    u"  26 \t=\t spaced value \t \r\n"
    u"27=\r\n"
    u"28 = a=b\r\n"
    u"12=second twelve\r\n"
    u"novalue\r\n"
    u";29=commented out\r\n"
    u"[ Dialog1003 ]\r\n"
    u"Caption=\"quoted\"\r\n"
    u"1004=\"open only\r\n"
    u"1005=\"\r\n"
    u"1006=\"\"\r\n"
    u"1007='single'\r\n"
    u"1008=\" in \"side\"\r\n"
    u"1009='mixed\"\r\n"
    u"[stringtable]\r\n"
    u"30=second section\r\n";

// The lambda names each generated test after its case, so case names must be unique and usable as
// test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindValueTest,
    testing::Values(
        FindCase{"Plain", kFile, u"STRINGTABLE", u"12", u"Instrument Error"},
        FindCase{"SectionAndKeyIgnoreCase", u"[StringTable]\nCAPTION=x\n", u"stringtable",
                 u"caption", u"x"},
        FindCase{"LatinLettersIgnoreCase", u"[\u00c9\u00e9]\n\u00e4=x\n", u"\u00e9\u00c9",
                 u"\u00c4", u"x"},
        FindCase{"BlanksTrimmed", kFile, u"STRINGTABLE", u"26", u"spaced value"},
        FindCase{"LookupNamesTrimmed", kFile, u" STRINGTABLE ", u" 26 ", u"spaced value"},
        FindCase{"EmptyValue", kFile, u"STRINGTABLE", u"27", u""},
        FindCase{"SplitAtFirstEquals", kFile, u"STRINGTABLE", u"28", u"a=b"},
        FindCase{"FirstKeyWins", kFile, u"STRINGTABLE", u"12", u"Instrument Error"},
        FindCase{"KeyWithoutEquals", kFile, u"STRINGTABLE", u"novalue", std::nullopt},
        FindCase{"SemicolonLineIsNoValueForItsId", kFile, u"STRINGTABLE", u"29", std::nullopt},
        FindCase{"SemicolonLineIsAnOrdinaryKey", kFile, u"STRINGTABLE", u";29", u"commented out"},
        FindCase{"MissingKey", kFile, u"STRINGTABLE", u"99", std::nullopt},
        FindCase{"MissingSection", kFile, u"Dialog1001", u"Caption", std::nullopt},
        FindCase{"SectionNameTrimmed", kFile, u"Dialog1003", u"Caption", u"quoted"},
        FindCase{"OpeningQuoteOnly", kFile, u"Dialog1003", u"1004", u"\"open only"},
        FindCase{"LoneQuote", kFile, u"Dialog1003", u"1005", u"\""},
        FindCase{"EmptyQuotes", kFile, u"Dialog1003", u"1006", u""},
        FindCase{"SingleQuotesStripped", kFile, u"Dialog1003", u"1007", u"single"},
        FindCase{"MixedQuotesKept", kFile, u"Dialog1003", u"1009", u"'mixed\""},
        FindCase{"OuterQuotesOnly", kFile, u"Dialog1003", u"1008", u" in \"side"},
        // Only the first section of a name is searched.
        FindCase{"LaterSectionOfSameName", kFile, u"STRINGTABLE", u"30", std::nullopt},
        FindCase{"KeysBeforeAnySection", u"12=x\n[S]\n", u"S", u"12", std::nullopt},
        FindCase{"CarriageReturnsEndLines", u"[S]\r1=a\r2=b", u"S", u"2", u"b"},
        FindCase{"NoFinalLineBreak", u"[S]\n1=last", u"S", u"1", u"last"},
        FindCase{"UnclosedBracketIsAKeyLine", u"[S]\n[x=y\n", u"S", u"[x", u"y"},
        FindCase{"TextAfterClosingBracket", u"[S] ; note\n1=a\n", u"S", u"1", u"a"},
        FindCase{"NoEscapesHere", u"[S]\n1=a\\nb\n", u"S", u"1", u"a\\nb"},
        FindCase{"EmptyFile", u"", u"S", u"1", std::nullopt}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// Bytes without a mark decode as UTF-8 where they form valid UTF-8, and otherwise as Latin-1, as
// the lone 0xE9 shows; EF BB BF is dropped, and FF FE or FE FF selects UTF-16 in that byte order.
TEST(DecodeFile, ByteOrderMarksAndUtf8) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // The UTF-16 cases pass explicit lengths because of their zero bytes; FF FE then
  // '1',0,'=',0,AC,20 is eight bytes giving "1=€", and with only five bytes the unpaired '=' is
  // lost, leaving "1".
  const Case cases[] = {
      {"[S]\n1=\xC3\xA9", u"[S]\n1=\u00e9"},
      {"\xEF\xBB\xBF"
       "1=\xE2\x82\xAC",
       u"1=\u20ac"},
      {"1=\xE9t\xE9", u"1=\u00e9t\u00e9"},  // Latin-1 bytes survive
      {std::string("\xFF\xFE"
                   "1\0=\0\xAC\x20",
                   8),
       u"1=\u20ac"},  // UTF-16LE
      {std::string("\xFE\xFF\0"
                   "1\0=\x20\xAC",
                   8),
       u"1=\u20ac"},  // UTF-16BE
      {std::string("\xFF\xFE"
                   "1\0=",
                   5),
       u"1"},  // odd last byte dropped
      {"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ini::DecodeFile(AsBytes(c.bytes)), c.text);
}

// A stand-in for a code page: every byte becomes 'x'.
std::u16string AllX(std::string_view bytes) {
  // One unit per byte, so the output length equals the byte count, and anything other than x's
  // shows the decoder was bypassed.
  return std::u16string(bytes.size(), u'x');
}

// A supplied decoder takes over only for files without a mark: "1=ab" becomes four x's, while the
// UTF-8 and UTF-16LE files are still decoded by their marks.
TEST(DecodeFile, ThePlainDecoderTakesOnlyFilesWithoutAMark) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"1=ab", u"xxxx"},
      {"\xEF\xBB\xBF"
       "1=\xC3\xA9",
       u"1=\u00e9"},
      {std::string("\xFF\xFE"
                   "1\0=\0",
                   6),
       u"1="},
  };
  for (const Case& c : cases) EXPECT_EQ(ini::DecodeFile(AsBytes(c.bytes), AllX), c.text);
  // ReadValue decodes with it too: a decoder that capitalises shows it was used.
  const auto upper = [](std::string_view bytes) {
    std::u16string text;
    for (char c : bytes) text += static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
  };
  // The section "[s]" is found under "S" because names match without regard to case, and "ab"
  // comes back as "AB", so the decoder ran before the lookup.
  EXPECT_EQ(ini::ReadValue(AsBytes("[s]\n1=ab\n"), u"S", u"1", u"-", 100, upper), u"AB");
}

// ReadValue acts like a buffer of bufferChars units with room for a terminator: at most
// bufferChars - 1 units come back, so 4 gives "abc", and 1 or 0 give an empty string.
TEST(ReadValue, FallbackCutAndBufferContract) {
  const std::string file = "[S]\n1=abcdef\n2=\n";
  struct Case {
    std::u16string key, fallback;
    std::size_t bufferChars;
    std::u16string expected;
  };
  // The fallback is used only for a missing key; it loses trailing spaces but not tabs, and it is
  // cut like a value, so " fallback" with 5 units gives " fal".
  const Case cases[] = {
      {u"1", u"", 100, u"abcdef"},
      {u"1", u"", 4, u"abc"},  // bufferChars - 1 units
      {u"1", u"", 1, u""},
      {u"1", u"", 0, u""},
      {u"2", u"fallback", 100, u""},            // an empty value is a value
      {u"3", u"fallback  ", 100, u"fallback"},  // trailing spaces of the fallback go
      {u"3", u"fallback\t", 100, u"fallback\t"},
      {u"3", u" fallback", 5, u" fal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini::ReadValue(AsBytes(file), u"S", c.key, c.fallback, c.bufferChars), c.expected)
        << "key " << c.key.size() << " buffer " << c.bufferChars;
  }
}

TEST(ReadValue, ValueEndsAtAnEmbeddedZero) {
  // The explicit length 12 keeps the zero byte inside the string, and the value stops there at
  // "ab".
  const std::string file("[S]\n1=ab\0cd\n", 12);
  EXPECT_EQ(ini::ReadValue(AsBytes(file), u"S", u"1", u"", 100), u"ab");
}

// An empty byte span stands for a file that could not be read.
TEST(ReadValue, MissingFileBytesGiveTheFallback) {
  EXPECT_EQ(ini::ReadValue({}, u"S", u"1", u"none", 100), u"none");
}

}  // namespace
