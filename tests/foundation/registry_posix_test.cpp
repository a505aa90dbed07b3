// The registry stand-in on POSIX systems: values from the INI file named by KORVANE_REGISTRY.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/registry.h"
#include "support/scratch_dir.h"

namespace {

class RegistryFile : public ::testing::Test {
 protected:
  // Points KORVANE_REGISTRY at a file inside this test's scratch folder, replacing any value
  // already set, so each test reads only what it wrote itself. The file need not exist yet, which
  // NoFileFindsNothing relies on.
  void SetUp() override { setenv("KORVANE_REGISTRY", (dir_.Path() / "registry.ini").c_str(), 1); }
  // Clears the variable so tests run afterwards do not see a path into a folder that the fixture
  // is about to delete.
  void TearDown() override { unsetenv("KORVANE_REGISTRY"); }
  test_support::ScratchDir dir_;
};

TEST_F(RegistryFile, ReadsTheValueOfItsKeySection) {
  dir_.Write("registry.ini",
             "[Software\\Other]\nLumo-Vane 3300A=/wrong/x\n"
             "[Software\\Korvane\\Instruments]\nLumo-Vane 3300A=/opt/korvane/lv.exe\nEmpty=\n");
  struct Case {
    std::u16string_view key, name;
    bool found;
    std::u16string_view value;
  };
  // Section and value names match regardless of case, and an empty value is found as an empty
  // string. A near-miss name or the parent key "Software\\Korvane" is not found, and the output
  // keeps "unchanged". "Software\\Other" holds the same name, so a reader that ignored sections
  // would return "/wrong/x".
  const Case cases[] = {
      {u"Software\\Korvane\\Instruments", u"Lumo-Vane 3300A", true, u"/opt/korvane/lv.exe"},
      {u"software\\korvane\\instruments", u"lumo-vane 3300a", true, u"/opt/korvane/lv.exe"},
      {u"Software\\Korvane\\Instruments", u"Empty", true, u""},
      {u"Software\\Korvane\\Instruments", u"Lumo-Vane 3300", false, u"unchanged"},
      {u"Software\\Korvane", u"Lumo-Vane 3300A", false, u"unchanged"},
  };
  for (const Case& c : cases) {
    // Reset each round so a not-found case shows the call left the string alone.
    std::u16string value = u"unchanged";
    EXPECT_EQ(plat::ReadRegistryString(c.key, c.name, value), c.found);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(RegistryFile, NoFileFindsNothing) {
  std::u16string value = u"unchanged";
  EXPECT_FALSE(
      plat::ReadRegistryString(u"Software\\Korvane\\Instruments", u"Lumo-Vane 3300A", value));
  EXPECT_EQ(value, u"unchanged");
}

}  // namespace
