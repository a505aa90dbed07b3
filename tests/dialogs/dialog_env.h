// A driver context for dialog tests: in-memory serial ports, virtual time,
// the scripted operator, and a language state whose files live in a fresh
// current directory.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/localisation.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"

namespace dialogs_test {

inline constexpr BuiltInString kStrings[] = {
    {7, u"Configuration"},
    {28, u"The instrument is not responding."},
};

// Makes a fresh folder the current directory; restores and removes it after.
class ScratchDir {
 public:
  ScratchDir() : previous_(std::filesystem::current_path()) {
    std::random_device random;
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("drivers-dialogs-" + std::to_string(random()) + "-" + std::to_string(tick));
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

struct DialogEnv {
  ScratchDir dir;
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  plat::test::ScriptedUi ui;
  Localisation texts{kStrings};
  DriverContext context{serial, ui, clock, texts};

  // Writes <base>.007 (UTF-16LE with its byte-order mark, which every
  // platform's profile reader takes) and chooses German.
  void UseGerman(std::u16string_view base, std::u16string_view contents) {
    std::string name;
    for (char16_t c : base) name.push_back(static_cast<char>(c));
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : contents) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    std::ofstream(name + ".007", std::ios::binary) << bytes;
    texts.LoadLanguage(base, 1031);
  }
};

}  // namespace dialogs_test
