// Fuzz target for CSerialPort::Read: whatever the line delivers, with any
// maximum and terminator, a read stores a prefix of it and nothing past the maximum.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "core/serial_port.h"
#include "exact_buffer.h"
#include "platform/test/box_only_ui.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

// Input: maximum (1 byte), terminator length 0-3 (1 byte), the terminator, then the line's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int maximum = data[0] % 64;
  const std::size_t termLength = std::min<std::size_t>(data[1] % 4, size - 2);
  // The terminator is zero-terminated text: its copy ends right after the zero.
  std::string terminatorText(reinterpret_cast<const char*>(data + 2), termLength);
  terminatorText.push_back('\0');
  const fuzz::ExactBuffer<char> terminator(terminatorText.data(), terminatorText.size());
  const bool noTerminator = data[1] & 0x80;
  const std::string input(reinterpret_cast<const char*>(data + 2 + termLength),
                          size - 2 - termLength);

  plat::test::FakeClock clock;
  plat::test::MemorySerial serial(clock);
  plat::test::BoxOnlyUi ui;
  Localisation texts{std::span<const BuiltInString>{}};
  DriverContext context{serial, ui, clock, texts};
  plat::test::LineEnd& line = serial.AddPort(u"COM1");
  CSerialPort port(context);
  PortSettings settings{};
  settings.portName[0] = u'C';
  settings.portName[1] = u'O';
  settings.portName[2] = u'M';
  settings.portName[3] = u'1';
  Check(port.Open(settings));
  line.Send(input);

  // Exactly `maximum` bytes: a store past it is a heap overflow under ASan.
  auto buffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(maximum));
  const int got = port.Read(10, maximum, noTerminator ? nullptr : terminator.Data(), buffer.get());
  Check(got >= 0 && got <= maximum);
  Check(static_cast<std::size_t>(got) <= input.size());
  Check(std::memcmp(buffer.get(), input.data(), static_cast<std::size_t>(got)) == 0);
  // Bytes taken: those stored, plus the dropped one when the maximum stopped the read.
  Check(line.Pending() <= input.size() - static_cast<std::size_t>(got));
  return 0;
}
