// Virtual time for tests.
#include "platform/test/fake_clock.h"

namespace plat::test {

FakeClock::FakeClock(std::int64_t epochSeconds) : epochBase_(epochSeconds) {}

std::int64_t FakeClock::Now() {
  // Adds the whole seconds of virtual time since the last SetNow or construction, truncated: 1999
  // ms later adds only 1 second.
  return epochBase_ + static_cast<std::int64_t>((nowMs_ - epochSetAtMs_) / 1000);
}

std::uint64_t FakeClock::MonotonicMs() {
  return nowMs_;
}

void FakeClock::SleepMs(int ms) {
  sleeps_.push_back(ms);
  // Zero and negative requests stay in the record but leave virtual time unchanged.
  if (ms > 0) AdvanceMs(static_cast<std::uint64_t>(ms));
}

void FakeClock::AdvanceMs(std::uint64_t ms) {
  nowMs_ += ms;
}

void FakeClock::SetNow(std::int64_t epochSeconds) {
  epochBase_ = epochSeconds;
  epochSetAtMs_ = nowMs_;
}

std::uint64_t FakeClock::TotalSleptMs() const {
  std::uint64_t total = 0;
  // Negative requests are skipped, matching SleepMs.
  for (int ms : sleeps_)
    if (ms > 0) total += static_cast<std::uint64_t>(ms);
  return total;
}

}  // namespace plat::test
