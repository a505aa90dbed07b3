// Serial devices as the platform offers them: open by name with a mode
// string, one-byte reads bounded by a time-out, bounded writes, receive purge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Milliseconds, in the order of the Win32 time-out record.
struct SerialTimeouts {
  std::uint32_t readInterval = 0;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 10000;
  std::uint32_t writeTotalMultiplier = 0;
  std::uint32_t writeTotalConstant = 1000;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;  // releases the device

  // Applies the time-outs; ReadByte waits readTotalConstant, Write is bounded by writeTotalConstant.
  virtual void SetTimeouts(const SerialTimeouts& timeouts) = 0;
  // Waits for one byte. False when none came within the time-out or the read failed.
  virtual bool ReadByte(std::uint8_t& byte) = 0;
  // One blocking write; a write that cannot finish in time ends early. Returns bytes written.
  virtual std::size_t Write(const std::uint8_t* data, std::size_t size) = 0;
  // Discards everything waiting in the receive queue; the transmit side is untouched.
  virtual void PurgeReceive() = 0;
};

class SerialSystem {
 public:
  virtual ~SerialSystem() = default;

  // Opens the port `name` (as stored: "COM3", "ttyUSB0", "pts/4") exclusively,
  // applies the mode string ("baud=9600 parity=N data=8 stop=1"), queue sizes
  // of 2000/1000 bytes and the time-outs. On failure returns null and sets
  // `error` to the system's text for the failure.
  virtual std::unique_ptr<SerialDevice> Open(std::u16string_view name, std::string_view mode,
                                             const SerialTimeouts& timeouts,
                                             std::u16string& error) = 0;

  // Appends the names of the serial ports the system knows, in the system's
  // order, and returns how many were appended (0 when the list is unavailable).
  virtual int EnumeratePorts(std::vector<std::u16string>& names) = 0;
};

// The machine's serial devices (Win32 COM ports, or termios devices under /dev).
SerialSystem& SystemSerial();

}  // namespace plat
