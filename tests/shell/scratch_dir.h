// A fresh, empty current directory for one test (settings and language files
// live in the current directory); the previous one is restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class ScratchDir {
 public:
  // previous_ is captured before the directory changes, so the destructor can return to it.
  ScratchDir() : previous_(std::filesystem::current_path()) {
    // Static, so two instances in the same test still get different paths.
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "shell-";
    // Outside a running test info is null and the name stays "shell-".
    if (info != nullptr) name += std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised test names contain '/', which would create nested directories.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(++counter));
    // Removes anything left from an earlier run, so each test starts in an empty directory.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    // The error_code overloads keep the destructor from throwing; failures are ignored.
    std::error_code ignored;
    // The directory is left first, so it is no longer the current one when it is removed.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  bool Has(const std::string& file) const { return std::filesystem::exists(path_ / file); }
  void Write(const std::string& file, const std::string& content) const {
    // Binary mode writes the content unchanged, and the temporary stream flushes and closes at the
    // end of the statement.
    std::ofstream(path_ / file, std::ios::binary) << content;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};
