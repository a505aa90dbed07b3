// Virtual time for tests: calendar and monotonic time that move only when a
// test or the code under test says so, with every sleep recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace plat::test {

class FakeClock : public Clock {
 public:
  // Calendar time starts at `epochSeconds`; monotonic time starts at 0.
  explicit FakeClock(std::int64_t epochSeconds = 1'700'000'000);

  // Calendar seconds: the start time plus the virtual time elapsed since it was set.
  std::int64_t Now() override;
  std::uint64_t MonotonicMs() override;
  // Records the request and advances virtual time by it (negative: recorded, no advance).
  void SleepMs(int ms) override;

  void AdvanceMs(std::uint64_t ms);
  // Sets the calendar time without moving monotonic time.
  void SetNow(std::int64_t epochSeconds);

  const std::vector<int>& Sleeps() const { return sleeps_; }
  std::uint64_t TotalSleptMs() const;

 private:
  std::int64_t epochBase_;
  std::uint64_t epochSetAtMs_ = 0;
  std::uint64_t nowMs_ = 0;
  std::vector<int> sleeps_;
};

}  // namespace plat::test
