// The termios serial backend's building blocks, kept apart from the device
// calls so they can be tested and fuzzed: the mode-string parser, the termios
// settings it leads to, device paths and the serial-port listing from sysfs.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::posix {

enum class StopBits { One, OnePointFive, Two };

struct LineMode {
  long baud = 0;
  char parity = 'N';  // 'N', 'E' or 'O'
  int dataBits = 8;   // 5 to 8
  StopBits stopBits = StopBits::One;
};

// Parses "baud=9600 parity=N data=8 stop=1": the four keys, each once, in any
// order, separated by blanks; keys and the parity letter in either case. Only
// the 13 rates from 110 to 921600 that the port settings offer are accepted.
// On failure returns false and sets `error` to an operator-readable text.
bool ParseMode(std::string_view mode, LineMode& out, std::string& error);

// Puts `tio` into raw mode with the receiver on, modem lines ignored, no flow
// control and the line settings of `mode`. Fails (with `error`) for what
// termios cannot do: 1.5 stop bits.
bool ApplyLineMode(const LineMode& mode, termios& tio, std::string& error);

// The device path of a stored port name: names not starting with '/' live under /dev.
std::string DevicePath(std::string_view name);

// Text order with digit runs compared as numbers: ttyS2 before ttyS10.
bool NaturalLess(std::string_view a, std::string_view b);

// What sysfs tells about one /sys/class/tty entry.
struct TtyEntry {
  std::string name;
  bool hasDevice = false;             // a `device` link: backed by hardware or a bus driver
  std::string driver;                 // basename of device/driver, when readable
  std::optional<long> type;           // the `type` attribute (0: no UART found)
  std::optional<unsigned long> port;  // the `port` attribute (I/O base)
};

// True for a usable serial port; false for virtual consoles and for the
// phantom ttyS entries the 8250 driver registers without a UART behind them.
bool IsRealSerialPort(const TtyEntry& entry);

// Reads every entry of `sysClassTty` (normally /sys/class/tty) without opening
// any device and returns the real serial ports' names in natural order.
std::vector<std::string> ListSerialPorts(const std::string& sysClassTty);

}  // namespace plat::posix
