// Private-profile reading on POSIX systems: the file's bytes through our own INI reader.
#include "platform/profile.h"

#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "platform/ini_parse.h"
#include "platform/utf.h"

namespace plat {
namespace {

// Language files are a few kilobytes; the cap keeps a device or a runaway
// file behind the name from exhausting memory.
constexpr std::size_t kMaxFileBytes = 16u << 20;

}  // namespace

std::u16string ReadProfileString(std::u16string_view path, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view fallback,
                                 std::size_t bufferChars) {
  std::vector<std::uint8_t> bytes;
  std::ifstream file(Utf16ToUtf8(path), std::ios::binary);
  char chunk[64 * 1024];
  while (file && bytes.size() < kMaxFileBytes) {
    file.read(chunk, sizeof chunk);
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
  }
  if (file.bad()) bytes.clear();  // an unreadable file reads as a missing one
  return ini::ReadValue(bytes, section, key, fallback, bufferChars);
}

bool FileExists(std::u16string_view path) {
  struct stat info {};
  return stat(Utf16ToUtf8(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

char16_t PathSeparator() {
  return u'/';
}

}  // namespace plat
