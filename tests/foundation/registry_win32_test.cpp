// Tests of registry reading against values every Windows installation has.
#include <gtest/gtest.h>

#include "platform/registry.h"

namespace {

// A key present on every Windows installation, so these tests need no setup.
constexpr std::u16string_view kVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

TEST(ReadRegistryStringWin32, ReadsAStringValue) {
  std::u16string value;
  ASSERT_TRUE(plat::ReadRegistryString(kVersionKey, u"SystemRoot", value));
  EXPECT_GE(value.size(), 3u);
  // The registry's stored terminator must not end up inside the returned value.
  EXPECT_EQ(value.find(u'\0'), std::u16string::npos);
  // SystemRoot is a drive path such as C:\Windows, so unit 1 is the colon. The size check above
  // keeps the index in range.
  EXPECT_EQ(value[1], u':');
}

TEST(ReadRegistryStringWin32, MissingValueIsFalse) {
  std::u16string value = u"unchanged";
  EXPECT_FALSE(plat::ReadRegistryString(kVersionKey, u"No Such Value", value));
  EXPECT_EQ(value, u"unchanged");
}

}  // namespace
