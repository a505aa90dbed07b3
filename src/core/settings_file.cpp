// The settings file: the whole record, byte for byte, in <baseName>.CAL.
#include "core/settings_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path SettingsPath(std::u16string_view baseName) {
  return std::filesystem::path(std::u16string(baseName) + u".CAL");
}

}  // namespace

bool LoadRecordFromFile(void* record, std::size_t size, std::u16string_view baseName) {
  // Read and write, so a read-only file fails to load as it fails to save.
  std::fstream file(SettingsPath(baseName), std::ios::in | std::ios::out | std::ios::binary);
  if (!file.is_open()) return false;
  // Read into a copy so a failing read leaves the record as it was.
  std::vector<char> bytes(size);
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  if (file.bad()) return false;
  // A short file is not an error: it replaces only the first part of the record.
  const auto got = static_cast<std::size_t>(file.gcount());
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got),
            static_cast<char*>(record));
  return true;
}

bool SaveRecordToFile(const void* record, std::size_t size, std::u16string_view baseName) {
  const std::filesystem::path path = SettingsPath(baseName);
  // An existing file is written in place, so bytes beyond the record survive.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file.is_open()) {
    file.clear();
    file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open()) return false;
  }
  file.write(static_cast<const char*>(record), static_cast<std::streamsize>(size));
  file.flush();
  if (!file) return false;
  file.close();
  return !file.fail();
}
