// Tests of the system clock (no sleeping).
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Brackets the clock's reading between two std::time calls, so Now() must use the same
// seconds-since-1970 scale as the C library; it may equal either bound if a second ticks over.
TEST(SystemClock, CalendarTimeIsSecondsSince1970) {
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t now = plat::SystemClock().Now();
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

// A thousand back-to-back reads with no sleep: equal readings within one millisecond pass, and
// only a step backwards fails.
TEST(SystemClock, MonotonicTimeDoesNotGoBack) {
  plat::Clock& clock = plat::SystemClock();
  std::uint64_t last = clock.MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t next = clock.MonotonicMs();
    ASSERT_GE(next, last);
    last = next;
  }
}

}  // namespace
