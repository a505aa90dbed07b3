// The system clock on Windows.
#include "platform/clock.h"

#include <ctime>

#include "platform/win32/windows_wrap.h"

namespace plat {
namespace {

class Win32Clock final : public Clock {
 public:
  // Seconds from std::time, as a 64-bit count.
  std::int64_t Now() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  // Milliseconds since boot, unaffected by changes to the wall clock.
  std::uint64_t MonotonicMs() override { return GetTickCount64(); }
  void SleepMs(int ms) override {
    // Zero or negative waits return at once.
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
  }
};

}  // namespace

Clock& SystemClock() {
  // Built once, on the first call.
  static Win32Clock clock;
  return clock;
}

}  // namespace plat
