// Tests of registry reading that hold on every system.
#include "platform/registry.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadRegistryString, MissingKeyIsFalseAndLeavesTheValue) {
  std::u16string value = u"unchanged";
  EXPECT_FALSE(plat::ReadRegistryString(u"Software\\No Such Vendor\\No Such Product",
                                        u"Lumo-Vane 3300A", value));
  EXPECT_EQ(value, u"unchanged");
}

}  // namespace
