// Calendar time, monotonic time and sleeping, injectable for tests.
#pragma once

#include <cstdint>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t Now() = 0;
  virtual std::uint64_t MonotonicMs() = 0;
  virtual void SleepMs(int ms) = 0;
};

Clock& SystemClock();

}  // namespace plat
