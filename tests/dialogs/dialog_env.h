// A driver context for dialog tests: in-memory serial ports, virtual time,
// the scripted operator, and a language state whose files live in a fresh
// current directory.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/localisation.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "support/scratch_dir.h"

namespace dialogs_test {

inline constexpr BuiltInString kStrings[] = {
    {7, u"Configuration"},
    {28, u"The instrument is not responding."},
};

struct DialogEnv {
  test_support::ScratchDir dir;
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
    test_support::WriteBytes(name + ".007", test_support::Utf16LeFile(contents));
    texts.LoadLanguage(base, 1031);
  }
};

}  // namespace dialogs_test
