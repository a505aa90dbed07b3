// Private-profile reading on Windows: the system's own profile reader.
#include "platform/profile.h"

#include <vector>

#include "platform/win32/windows_wrap.h"

namespace plat {
namespace {

const wchar_t* Wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

}  // namespace

std::u16string ReadProfileString(std::u16string_view path, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view fallback,
                                 std::size_t bufferChars) {
  if (bufferChars == 0) return {};
  // The system's buffer size is a DWORD; no profile value comes near it.
  const DWORD size = bufferChars > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(bufferChars);
  const std::u16string p(path), s(section), k(key), f(fallback);
  std::vector<char16_t> buffer(size);
  const DWORD length = GetPrivateProfileStringW(
      Wide(s), Wide(k), Wide(f), reinterpret_cast<wchar_t*>(buffer.data()), size, Wide(p));
  return std::u16string(buffer.data(), length < size ? length : size - 1);
}

bool FileExists(std::u16string_view path) {
  const std::u16string p(path);
  const DWORD attributes = GetFileAttributesW(Wide(p));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

char16_t PathSeparator() {
  return u'\\';
}

}  // namespace plat
