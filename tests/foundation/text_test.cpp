// Tests of the UTF-16 text helpers.
#include "core/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(Widen, EveryByteBecomesTheUnitOfTheSameValue) {
  std::string all;
  // Covers all 256 byte values, including zero and the high bytes. Although char may be signed,
  // byte 0xE9 must still become U+00E9.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::u16string wide = text::Widen(all);
  ASSERT_EQ(wide.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(wide[b], static_cast<char16_t>(b)) << b;
}

struct SingleByteCase {
  std::u16string input;
  std::size_t size;
  std::string expected;  // the bytes written, terminator included when it fits
};

void PrintTo(const SingleByteCase& c, std::ostream* os) {
  *os << "expecting \"" << c.expected << "\" from " << c.input.size() << " units into " << c.size;
}

class ToSingleByteTest : public testing::TestWithParam<SingleByteCase> {};

TEST_P(ToSingleByteTest, WritesAtMostSizeBytesAndTerminatesOnlyWhenItFits) {
  const SingleByteCase& c = GetParam();
  // 64 bytes is more than any case's size (at most 10), so the rest of the buffer exposes any
  // overrun.
  std::string buffer(64, '\x7F');  // sentinel: nothing beyond `size` may change
  const std::size_t written = text::ToSingleByte(c.input, buffer.data(), c.size);
  // The expected bytes end in a zero exactly when a terminator fits, and the returned count
  // excludes it. For example, {u"ABC", 4} expects "ABC\0" and a count of 3.
  const bool terminated = !c.expected.empty() && c.expected.back() == '\0';
  EXPECT_EQ(written, c.expected.size() - (terminated ? 1 : 0));
  EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
  // Searching from expected.size() checks that every byte past the written ones still holds 0x7F.
  EXPECT_EQ(buffer.find_first_not_of('\x7F', c.expected.size()), std::string::npos);
}

// Size 3 holds ABC but no terminator, and size 0 writes nothing. é becomes byte 0xE9, characters
// beyond Latin-1 become '?', and an embedded zero ends the copy: "A\0B" writes "A\0" and returns
// 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToSingleByteTest,
    testing::Values(SingleByteCase{u"ABC", 10, std::string("ABC\0", 4)},
                    SingleByteCase{u"ABC", 4, std::string("ABC\0", 4)},
                    SingleByteCase{u"ABC", 3, "ABC"},  // no room for the zero
                    SingleByteCase{u"ABC", 2, "AB"}, SingleByteCase{u"ABC", 0, ""},
                    SingleByteCase{u"", 5, std::string("\0", 1)},
                    SingleByteCase{u"Caf\u00e9", 10, std::string("Caf\xE9\0", 5)},
                    SingleByteCase{u"\u03A9m", 10, std::string("?m\0", 3)},
                    // One '?' for a character outside the BMP, one per lone surrogate.
                    SingleByteCase{u"a\U0001D11Eb", 10, std::string("a?b\0", 4)},
                    SingleByteCase{std::u16string(u"a\xD800"
                                                  u"b"),
                                   10, std::string("a?b\0", 4)},
                    SingleByteCase{std::u16string(u"A\0B", 3), 10, std::string("A\0", 2)}));

// A 50-unit serial number fills a 50-byte buffer completely, with no terminator, so buffer[50]
// keeps its 'X'.
TEST(ToSingleByte, SerialNumberFillingTheHostBufferHasNoTerminator) {
  const std::u16string serial(50, u'7');
  char buffer[51];
  buffer[50] = 'X';
  EXPECT_EQ(text::ToSingleByte(serial, buffer, 50), 50u);
  EXPECT_EQ(std::string(buffer, 50), std::string(50, '7'));
  EXPECT_EQ(buffer[50], 'X');
}

TEST(Utf8, DecodesWellFormedTextAndRoundTrips) {
  const std::u16string text = u"A\u00e9\u20ac\U0001F600z";
  // Covers 1-, 2-, 3- and 4-byte sequences; the last becomes a surrogate pair in UTF-16.
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  EXPECT_EQ(text::FromUtf8(utf8), text);
  EXPECT_EQ(text::ToUtf8(text), utf8);
}

TEST(Utf8, MalformedBytesStandForThemselves) {
  struct Case {
    std::string input;
    std::u16string expected;
  };
  // Each byte of an invalid sequence decodes to the code point of the same value, as in Latin-1.
  const Case cases[] = {
      {"\xE9t\xE9", u"\u00e9t\u00e9"},                    // Latin-1 text
      {"\xC3", u"\u00c3"},                                // cut short at the end
      {"\xC0\xAF", u"\u00c0\u00af"},                      // overlong '/'
      {"\xED\xA0\x80", u"\u00ed\u00a0\u0080"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080"},  // beyond U+10FFFF
      {"\x80"
       "a",
       u"\u0080a"},  // stray continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(text::FromUtf8(c.input), c.expected) << c.input;
}

TEST(Utf8, UnpairedSurrogateEncodesAsReplacementCharacter) {
  // The literal is split because b is a hex digit and would otherwise be taken into the \xDC00
  // escape. Each lone surrogate, trailing or leading, becomes EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(text::ToUtf8(std::u16string(u"a\xDC00"
                                        u"b")),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(text::ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(FromInt, DecimalText) {
  EXPECT_EQ(text::FromInt(0), u"0");
  EXPECT_EQ(text::FromInt(-12), u"-12");
  EXPECT_EQ(text::FromInt(1003), u"1003");
  // LLONG_MIN has no positive counterpart in long long, so negating it first cannot be how this
  // text is produced.
  EXPECT_EQ(text::FromInt(LLONG_MIN), u"-9223372036854775808");
}

TEST(BoundedLength, StopsAtTheZeroOrTheCapacity) {
  const char16_t field[4] = {u'a', u'b', 0, u'c'};
  // Stops at the first zero, even though a nonzero unit follows it.
  EXPECT_EQ(text::BoundedLength(field, 4), 2u);
  const char16_t full[3] = {u'a', u'b', u'c'};  // no terminator: read no further
  EXPECT_EQ(text::BoundedLength(full, 3), 3u);
  // A null pointer gives 0 whatever the capacity.
  EXPECT_EQ(text::BoundedLength(nullptr, 10), 0u);
}

TEST(CopyToField, CutsToCapacityLessOneTerminatesAndKeepsTheRest) {
  struct Case {
    std::u16string value;
    std::u16string expected;  // all 6 units of the field
  };
  // A 6-unit field holds at most 5 units plus the zero, and units after the zero keep their old
  // 'x'. abcd plus a pair would need 6 units, so the pair is dropped, the zero goes at index 4,
  // and index 5 stays 'x'.
  const Case cases[] = {
      {u"", std::u16string(u"\0xxxxx", 6)},
      {u"ab", std::u16string(u"ab\0xxx", 6)},
      {u"abcde", std::u16string(u"abcde\0", 6)},
      {u"abcdefgh", std::u16string(u"abcde\0", 6)},
      // A pair cut in half would leave a lone surrogate: drop it whole.
      {u"abcd\U0001F600", std::u16string(u"abcd\0x", 6)},
  };
  for (const Case& c : cases) {
    char16_t field[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    text::CopyToField(c.value, field, 6);
    EXPECT_EQ(std::u16string(field, 6), c.expected);
  }
  char16_t untouched = u'x';
  // A capacity of 0 writes nothing, not even a terminator.
  text::CopyToField(u"abc", &untouched, 0);
  EXPECT_EQ(untouched, u'x');
}

TEST(CompareNoCase, IgnoresCaseOfAsciiAndLatin1Letters) {
  struct Case {
    std::u16string a, b;
    int sign;
  };
  // '_' (0x5F) lies between 'Z' and 'a', so folding to lower case sorts it before both. "COM3"
  // beats "com10" because '3' > '1', and length decides only when one string is a prefix of the
  // other.
  const Case cases[] = {
      {u"com1", u"COM1", 0},
      {u"COM1", u"COM2", -1},
      {u"COM3", u"com10", 1},
      {u"COM", u"COM1", -1},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
      {u"_", u"a", -1},
      {u"_", u"A", -1},  // letters fold down, as _wcsicmp does
      {u"", u"", 0},
  };
  for (const Case& c : cases) {
    const int result = text::CompareNoCase(c.a, c.b);
    // Only the sign of the result is specified, so it is normalised to -1, 0 or 1. Swapping the
    // arguments must flip that sign.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    const int reverse = text::CompareNoCase(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
}

TEST(StartsWithNoCase, Prefixes) {
  EXPECT_TRUE(text::StartsWithNoCase(u"COM10", u"com"));
  // An empty prefix matches any string.
  EXPECT_TRUE(text::StartsWithNoCase(u"ttyUSB0", u""));
  EXPECT_FALSE(text::StartsWithNoCase(u"CO", u"COM"));
  EXPECT_FALSE(text::StartsWithNoCase(u"LPT1", u"COM"));
}

}  // namespace
