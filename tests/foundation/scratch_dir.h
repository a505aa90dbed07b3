// A fresh temporary folder made the current directory for one test, restored and removed after.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace foundation_test {

// Changes the process-wide current directory for as long as it lives, so tests using it cannot run
// in parallel within one process. Copying is deleted so that only one destructor restores the
// directory and removes the folder.
class ScratchDir {
 public:
  ScratchDir() : previous_(std::filesystem::current_path()) {
    std::random_device random;
    // Mixing a random number with a clock tick keeps folder names apart even when random_device is
    // deterministic or two runs start at once.
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("drivers-foundation-" + std::to_string(random()) + "-" + std::to_string(tick));
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    // Leaves the folder before removing it, because some systems refuse to delete the current
    // directory. Every error goes into `ignored` so the destructor never throws.
    std::filesystem::current_path(previous_, ignored);
    // Read-only entries left by a test must not block the clean-up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Binary mode writes the bytes exactly, with no newline translation, and truncation drops any
// older, longer content. Open and write failures are not reported.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// UTF-16LE with its byte-order mark.
inline std::string Utf16LeFile(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    // Low byte first, then high byte: the little-endian order that the FF FE mark announces.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace foundation_test
