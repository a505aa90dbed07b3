// The registry on POSIX systems: a small INI file stands in for the values a
// Windows installation keeps under HKEY_LOCAL_MACHINE. Each key is a section
// named by its path ("[Software\Korvane\Instruments]"), each value a line
// "name=text". The file is $KORVANE_REGISTRY when set, else
// /etc/korvane/registry.ini; without it nothing is found.
#include "platform/registry.h"

#include <cstdlib>

#include "platform/profile.h"
#include "platform/utf.h"

namespace plat {
namespace {

constexpr std::u16string_view kDefaultFile = u"/etc/korvane/registry.ini";
// Registry strings the drivers read are paths of at most a few hundred bytes.
constexpr std::size_t kValueChars = 1024;

}  // namespace

char16_t RegistryPathSeparator() {
  return u'/';
}

bool ReadRegistryString(std::u16string_view key, std::u16string_view name, std::u16string& value) {
  const char* overridden = std::getenv("KORVANE_REGISTRY");
  const std::u16string file = overridden != nullptr && *overridden != '\0'
                                  ? Utf8ToUtf16(overridden)
                                  : std::u16string(kDefaultFile);
  if (!FileExists(file)) return false;
  // A fallback no real value can hold tells a missing value from an empty one.
  constexpr std::u16string_view kMissing = u"\x01missing\x01";
  std::u16string found = ReadProfileString(file, key, name, kMissing, kValueChars);
  if (found == kMissing) return false;
  value = std::move(found);
  return true;
}

}  // namespace plat
