// Reading string values from HKEY_LOCAL_MACHINE.
#include "platform/registry.h"

#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/windows_wrap.h"

namespace plat {
using win32::RegistryKey;

char16_t RegistryPathSeparator() {
  return u'\\';
}

// Reads a REG_SZ or REG_EXPAND_SZ value under HKEY_LOCAL_MACHINE; false for a missing key or
// value, another type, or failed reads.
bool ReadRegistryString(std::u16string_view key, std::u16string_view name, std::u16string& value) {
  const std::u16string k(key), n(name);
  const auto* keyName = reinterpret_cast<const wchar_t*>(k.c_str());
  const auto* valueName = reinterpret_cast<const wchar_t*>(n.c_str());
  RegistryKey handle;
  // RegistryKey closes the opened key on every return below.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, handle.Out()) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The value may grow between the size query and the read: ask again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(handle.Get(), valueName, nullptr, &type, nullptr, &bytes) !=
        ERROR_SUCCESS) {
      return false;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // One spare unit keeps a zero after the data even when the stored string lacks its terminator;
    // 10 bytes give 6 units.
    std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, u'\0');
    DWORD got = bytes;
    const LONG status = RegQueryValueExW(handle.Get(), valueName, nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &got);
    // The value grew between the two queries, so the size is asked for again.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // The stored value need not carry its terminator.
    std::size_t length = got / sizeof(char16_t);
    std::size_t end = 0;
    while (end < length && buffer[end] != u'\0') ++end;
    value.assign(buffer.data(), end);
    return true;
  }
  // Three attempts in a row saw the value grow, so the read gives up.
  return false;
}

}  // namespace plat
