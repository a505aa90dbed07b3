// Fuzz target for the termios backend's mode-string parser: it never reads
// outside the text, never refuses, keeps only usable values, and names every
// part it could not use.
#include <termios.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exact_buffer.h"
#include "platform/posix/serial_posix.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ExactBuffer<char> copy(data, size);
  std::vector<std::string> notes;
  const plat::posix::LineMode mode = plat::posix::ParseMode(copy.View(), notes);
  for (const std::string& note : notes) Check(!note.empty());
  Check(!mode.baud || *mode.baud > 0);
  Check(!mode.parity || *mode.parity == 'N' || *mode.parity == 'E' || *mode.parity == 'O');
  Check(!mode.dataBits || (*mode.dataBits >= 5 && *mode.dataBits <= 8));
  // A field is missing only with a note that says so.
  if (notes.empty()) Check(mode.baud && mode.parity && mode.dataBits && mode.stopBits);

  termios tio{};
  const std::size_t before = notes.size();
  plat::posix::ApplyLineMode(mode, tio, notes);
  const bool oneAndAHalf = mode.stopBits == plat::posix::StopBits::OnePointFive;
  Check(notes.size() == before + (oneAndAHalf ? 1 : 0));
  Check((tio.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD));
  Check((tio.c_lflag & (ICANON | ECHO)) == 0);
  if (mode.stopBits)
    Check(((tio.c_cflag & CSTOPB) != 0) == (*mode.stopBits != plat::posix::StopBits::One));

  // A complete mode reads back the same when written out again, without notes.
  if (mode.baud && mode.parity && mode.dataBits && mode.stopBits) {
    const char* stop = *mode.stopBits == plat::posix::StopBits::One ? "1"
                       : oneAndAHalf                                ? "1.5"
                                                                    : "2";
    const std::string again = "baud=" + std::to_string(*mode.baud) + " parity=" + *mode.parity +
                              " data=" + std::to_string(*mode.dataBits) + " stop=" + stop;
    std::vector<std::string> none;
    const plat::posix::LineMode reparsed = plat::posix::ParseMode(again, none);
    Check(none.empty());
    Check(reparsed.baud == mode.baud && reparsed.parity == mode.parity &&
          reparsed.dataBits == mode.dataBits && reparsed.stopBits == mode.stopBits);
  }
  return 0;
}
