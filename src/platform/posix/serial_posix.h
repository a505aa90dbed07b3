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

// The line settings a mode string names. A field the text does not give in a
// usable form stays unset, and the port keeps its current value for it.
struct LineMode {
  std::optional<long> baud;     // bits per second, above 0
  std::optional<char> parity;   // 'N', 'E' or 'O'
  std::optional<int> dataBits;  // 5 to 8
  std::optional<StopBits> stopBits;
};

// Reads "baud=9600 parity=N data=8 stop=1" as far as it can, as the Windows
// build opens a port whatever its mode string: the four keys in any order,
// separated by blanks, keys and the parity letter in either case, a later
// key over an earlier one. Any bit rate above 0 is taken. Every part that
// cannot be used (a bad value, a missing or unknown key, a word without '=')
// is described by one operator-readable sentence in `notes`.
LineMode ParseMode(std::string_view mode, std::vector<std::string>& notes);

// Puts `tio` into raw mode with the receiver on, modem lines ignored, no flow
// control, and the set fields of `mode`; unset fields keep what `tio` has.
// Termios has no 1.5 stop bits: two are set (a note says so; with five data
// bits a 16550-type UART then sends 1.5). A rate without a Bxxx constant
// leaves the speed alone: see NeedsCustomRate.
void ApplyLineMode(const LineMode& mode, termios& tio, std::vector<std::string>& notes);

// True when `mode` has a rate termios has no Bxxx constant for; it is then set
// on the open device through termios2 (serial_posix_rate.h).
bool NeedsCustomRate(const LineMode& mode);

// The device path of a stored port name: names not starting with '/' live under /dev.
std::string DevicePath(std::string_view name);

// The text of a failed open, for the "Error Opening port" box: the device
// path and the system's text for `code`; for a refused access (EACCES) also
// what to do. `group` is the group the device belongs to, empty when it is
// root's or unknown (joining root's group is no advice to give).
std::string OpenErrorText(int code, std::string_view path, std::string_view group);

// The name of the group the file at `path` belongs to; empty for root's
// group, when the file cannot be examined or the group has no name.
std::string DeviceGroup(const std::string& path);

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
