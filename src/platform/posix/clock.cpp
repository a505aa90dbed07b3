// The system clock on POSIX systems.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace plat {
namespace {

class PosixClock final : public Clock {
 public:
  std::int64_t Now() override { return static_cast<std::int64_t>(time(nullptr)); }

  std::uint64_t MonotonicMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  }

  void SleepMs(int ms) override {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace plat
