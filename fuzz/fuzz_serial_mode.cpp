// Fuzz target for the termios backend's mode-string parser: it never reads
// outside the text, and what it accepts termios can be set to (bar 1.5 stop bits).
#include <termios.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/serial_posix.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  plat::posix::LineMode mode;
  std::string error;
  if (!plat::posix::ParseMode(text, mode, error)) {
    Check(!error.empty());
    return 0;
  }
  termios tio{};
  const bool applied = plat::posix::ApplyLineMode(mode, tio, error);
  Check(applied == (mode.stopBits != plat::posix::StopBits::OnePointFive));

  // What was accepted reads back the same when written out again.
  const char* stop = mode.stopBits == plat::posix::StopBits::One            ? "1"
                     : mode.stopBits == plat::posix::StopBits::OnePointFive ? "1.5"
                                                                            : "2";
  const std::string again = "baud=" + std::to_string(mode.baud) + " parity=" + mode.parity +
                            " data=" + std::to_string(mode.dataBits) + " stop=" + stop;
  plat::posix::LineMode reparsed;
  Check(plat::posix::ParseMode(again, reparsed, error));
  Check(reparsed.baud == mode.baud && reparsed.parity == mode.parity &&
        reparsed.dataBits == mode.dataBits && reparsed.stopBits == mode.stopBits);
  return 0;
}
