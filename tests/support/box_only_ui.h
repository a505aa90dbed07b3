// The box-only operator for tests: any window other than a message box fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/test/box_only_ui.h"

namespace test_support {

class StrictBoxUi : public plat::test::BoxOnlyUi {
 protected:
  void OnOtherWindow(std::string_view kind) override {
    ADD_FAILURE() << "only message boxes are expected, not a " << kind;
  }
};

}  // namespace test_support
