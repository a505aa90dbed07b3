// Private-profile (INI) reading over a file's bytes.
#include "platform/ini_parse.h"

#include "platform/utf.h"

namespace ini {
namespace {

// 0x1A: the end-of-file mark old editors leave behind, treated as a blank.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
         c == 0x1A;
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char16_t Fold(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// Matching single or double quotes at both ends go, as the Win32 reader drops them.
std::u16string Unquote(std::u16string_view value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::u16string(value);
}

std::u16string DecodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned hi = bigEndian ? bytes[i] : bytes[i + 1];
    const unsigned lo = bigEndian ? bytes[i + 1] : bytes[i];
    out += static_cast<char16_t>((hi << 8) | lo);
  }
  return out;
}

}  // namespace

std::u16string DecodeFile(std::span<const std::uint8_t> bytes, PlainDecoder plain) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return DecodeUtf16(bytes.subspan(2), false);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return DecodeUtf16(bytes.subspan(2), true);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes = bytes.subspan(3);
  } else if (plain != nullptr) {
    return plain(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return plat::Utf8ToUtf16(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::u16string> FindValue(std::u16string_view text, std::u16string_view section,
                                        std::u16string_view key) {
  section = Trim(section);
  key = Trim(key);
  bool inSection = false;
  bool sectionSeen = false;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(u"\r\n");
    std::u16string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 1);

    // A line starting with ';' is no comment to the Win32 reader: ";12=x" is the key ";12".
    if (line.empty()) continue;
    if (line.front() == u'[') {
      const std::size_t close = line.rfind(u']');
      if (close != std::u16string_view::npos) {
        // Only the first section of a name is searched.
        if (sectionSeen) return std::nullopt;
        inSection = EqualNoCase(Trim(line.substr(1, close - 1)), section);
        sectionSeen = inSection;
        continue;
      }
      // No closing bracket: an ordinary key line, as the Win32 reader takes it.
    }
    if (!inSection) continue;
    const std::size_t equals = line.find(u'=');
    if (!EqualNoCase(Trim(line.substr(0, equals)), key)) continue;
    if (equals == std::u16string_view::npos) return std::nullopt;
    return Unquote(Trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

std::u16string ReadValue(std::span<const std::uint8_t> bytes, std::u16string_view section,
                         std::u16string_view key, std::u16string_view fallback,
                         std::size_t bufferChars, PlainDecoder plain) {
  if (bufferChars == 0) return {};
  std::optional<std::u16string> value = FindValue(DecodeFile(bytes, plain), section, key);
  if (!value) {
    // Win32 drops the fallback's trailing spaces (spaces only).
    while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
    value.emplace(fallback);
  }
  // The Win32 result is a zero-terminated string in a buffer of bufferChars units.
  const std::size_t zero = value->find(u'\0');
  if (zero != std::u16string::npos) value->resize(zero);
  if (value->size() > bufferChars - 1) value->resize(bufferChars - 1);
  return *value;
}

}  // namespace ini
