// UTF-16 text helpers.
#include "core/text.h"

#include <string>

#include "platform/utf.h"

namespace text {
namespace {

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Folds to lower case, as _wcsicmp does, so '_' sorts before letters.
char16_t Fold(char16_t c) {
  // Only A to Z and U+00C0 to U+00DE, except U+00D7, are shifted by 0x20. 'A' (0x41) becomes 0x61,
  // while '_' (0x5F) stays and so sorts below it.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

}  // namespace

std::u16string Widen(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // Each byte becomes the unit of the same value, a Latin-1 reading: byte 0xE9 gives U+00E9, and
  // UTF-8 sequences are not combined.
  for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::u16string FromUtf8(std::string_view utf8) {
  return plat::Utf8ToUtf16(utf8);
}

std::string ToUtf8(std::u16string_view utf16) {
  return plat::Utf16ToUtf8(utf16);
}

std::size_t ToSingleByte(std::u16string_view textValue, char* out, std::size_t size) {
  if (out == nullptr) return 0;
  std::size_t written = 0;
  for (std::size_t i = 0; i < textValue.size() && written < size; ++i) {
    const char16_t u = textValue[i];
    // A zero unit ends the text even inside the view.
    if (u == 0) break;
    if (u <= 0xFF) {
      out[written++] = static_cast<char>(u);
    } else {
      // One '?' per character: a surrogate pair is one character.
      if (IsHighSurrogate(u) && i + 1 < textValue.size() && IsLowSurrogate(textValue[i + 1])) ++i;
      out[written++] = '?';
    }
  }
  // The terminator is added only when room is left, so a full buffer is not terminated. u"a"
  // followed by a euro sign, with size 2, gives 'a' and '?' and returns 2.
  if (written < size) out[written] = '\0';
  return written;
}

std::u16string FromInt(long long value) {
  return plat::DecimalUtf16(value);
}

std::size_t BoundedLength(const char16_t* units, std::size_t capacity) {
  if (units == nullptr) return 0;
  std::size_t length = 0;
  while (length < capacity && units[length] != 0) ++length;
  return length;
}

void CopyToField(std::u16string_view value, char16_t* field, std::size_t capacity) {
  if (field == nullptr || capacity == 0) return;
  // One unit is kept for the terminator: capacity 4 and "abcdef" store "abc".
  std::size_t length = value.size() < capacity - 1 ? value.size() : capacity - 1;
  // Never leave half a surrogate pair at the cut.
  if (length < value.size() && length > 0 && IsHighSurrogate(value[length - 1])) --length;
  for (std::size_t i = 0; i < length; ++i) field[i] = value[i];
  field[length] = u'\0';
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part, the shorter text sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(std::u16string_view textValue, std::u16string_view prefix) {
  return textValue.size() >= prefix.size() &&
         CompareNoCase(textValue.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace text
