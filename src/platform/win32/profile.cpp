// Private-profile reading on Windows: the file's bytes through our own INI
// reader, as on every system. Windows' own profile reader does not take a
// UTF-8 byte-order mark (the first section is lost and the rest is read in
// the ANSI code page), so it would read the files we ship differently.
#include "platform/profile.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/ini_parse.h"
#include "platform/win32/windows_wrap.h"

namespace plat {
namespace {

// Language files are a few kilobytes; the cap keeps a device or a runaway
// file behind the name from exhausting memory.
constexpr std::size_t kMaxFileBytes = 16u << 20;

const wchar_t* Wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

// A file without a byte-order mark is in the ANSI code page, as the system's
// profile reader takes it.
std::u16string DecodeAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::u16string text(static_cast<std::size_t>(units > 0 ? units : 0), u'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                        units);
  }
  return text;
}

}  // namespace

std::u16string ReadProfileString(std::u16string_view path, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view fallback,
                                 std::size_t bufferChars) {
  std::vector<std::uint8_t> bytes;
  if (FileExists(path)) {
    std::ifstream file(std::filesystem::path(std::u16string(path)), std::ios::binary);
    char chunk[64 * 1024];
    while (file && bytes.size() < kMaxFileBytes) {
      file.read(chunk, sizeof chunk);
      bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    }
    if (file.bad()) bytes.clear();  // an unreadable file reads as a missing one
  }
  return ini::ReadValue(bytes, section, key, fallback, bufferChars, DecodeAnsi);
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
