// Fuzz target for the INI reader behind the language files.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "platform/ini_parse.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A found value comes from one line, so it holds no line break.
void CheckValue(const std::optional<std::u16string>& value) {
  if (!value) return;
  Check(value->find_first_of(u"\r\n") == std::u16string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  // The lookups the drivers make, with a buffer size that often cuts the value.
  const std::size_t bufferChars = size % 16;
  const std::u16string s = ini::ReadValue(bytes, u"STRINGTABLE", u"12", u"none ", 1000);
  Check(s.size() <= 999 && s.find(u'\0') == std::u16string::npos);
  const std::u16string c = ini::ReadValue(bytes, u"Dialog1003", u"Caption", u"", bufferChars);
  Check(bufferChars == 0 ? c.empty() : c.size() <= bufferChars - 1);

  // Section and key names taken from the text itself, so lookups also hit.
  const std::u16string text = ini::DecodeFile(bytes);
  const std::size_t open = text.find(u'[');
  const std::size_t close = text.find(u']', open == std::u16string::npos ? 0 : open);
  const std::size_t equals = text.find(u'=', close == std::u16string::npos ? 0 : close);
  if (open != std::u16string::npos && close != std::u16string::npos &&
      equals != std::u16string::npos) {
    const std::u16string section = text.substr(open + 1, close - open - 1);
    const std::size_t lineStart = text.find_last_of(u"\r\n", equals);
    const std::size_t keyStart = lineStart == std::u16string::npos ? 0 : lineStart + 1;
    const std::u16string key = text.substr(keyStart, equals - keyStart);
    CheckValue(ini::FindValue(text, section, key));
  }
  return 0;
}
