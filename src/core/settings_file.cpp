// The settings file: the whole record, byte for byte, in <baseName>.CAL.
#include "core/settings_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "platform/utf.h"

namespace fs = std::filesystem;

namespace {

fs::path SettingsPath(std::u16string_view baseName) {
  return fs::path(std::u16string(baseName) + u".CAL");
}

// Only a plain file (or a link to one) is opened: a FIFO or a device of that
// name would block the host's thread or never end.
bool IsPlainFile(const fs::path& path, std::error_code& error) {
  const fs::file_status status = fs::status(path, error);
  if (error) return false;
  if (status.type() == fs::file_type::regular) return true;
  error = std::make_error_code(std::errc::invalid_argument);
  return false;
}

void SetReason(std::u16string* reason, std::u16string text) {
  if (reason != nullptr) *reason = std::move(text);
}

std::u16string ReasonOf(const std::error_code& error) {
  return plat::Utf8ToUtf16(error.message());
}

}  // namespace

bool LoadRecordFromFile(void* record, std::size_t size, std::u16string_view baseName) {
  const fs::path path = SettingsPath(baseName);
  std::error_code error;
  if (!IsPlainFile(path, error)) return false;
  // Read access is all a load needs: a read-only file still loads.
  std::ifstream file(path, std::ios::binary);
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

bool SaveRecordToFile(const void* record, std::size_t size, std::u16string_view baseName,
                      std::u16string* reason) {
  fs::path target = SettingsPath(baseName);
  std::error_code error;
  // A link is followed, so the file it names is replaced and the link stays.
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    target = fs::canonical(target, error);
    if (error) {
      SetReason(reason, ReasonOf(error));
      return false;
    }
  }
  const bool exists = fs::exists(fs::symlink_status(target, error));
  std::vector<char> tail;
  if (exists) {
    if (!IsPlainFile(target, error)) {
      SetReason(reason, u"it is not a plain file");
      return false;
    }
    // A file that cannot be written in place is not replaced either.
    std::fstream old(target, std::ios::in | std::ios::out | std::ios::binary);
    if (!old.is_open()) {
      SetReason(reason, u"the file is read-only or access is denied");
      return false;
    }
    // Bytes past the record survive a save, as a write in place would keep them.
    old.seekg(static_cast<std::streamoff>(size));
    if (old) tail.assign(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>());
    if (old.bad()) {
      SetReason(reason, u"the file could not be read");
      return false;
    }
  }

  // The new content goes to a file beside the old one and then replaces it in
  // one step, so a full disk or a crash never leaves an empty or half file.
  fs::path written = target;
  written += u".new";
  {
    std::ofstream file(written, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open()) {
      SetReason(reason, u"no new file can be created in its folder");
      return false;
    }
    file.write(static_cast<const char*>(record), static_cast<std::streamsize>(size));
    if (!tail.empty()) file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    file.close();
    if (file.fail()) {
      fs::remove(written, error);
      SetReason(reason, u"the disk is full or cannot be written");
      return false;
    }
  }
  if (exists) {
    // The replacement keeps the old file's permissions.
    fs::permissions(written, fs::status(target, error).permissions(), error);
  }
  if (!plat::CommitFile(written, target, error)) {
    SetReason(reason, ReasonOf(error));
    return false;
  }
  return true;
}
