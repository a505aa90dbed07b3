// CSerialPort: the drivers' only way to their instruments, and PortSettings,
// the 32-byte port block that starts every settings record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial.h"

struct DriverContext;

static_assert(std::endian::native == std::endian::little, "records are stored little-endian");

// Stored byte for byte in the settings file.
struct PortSettings {
  char16_t portName[10];    //  0: UTF-16, zero-terminated, at most 9 units; 0 = not configured
  std::int32_t baudRate;    // 20: bits per second
  char parity;              // 24: 'E', 'O' or 'N'
  char dataBits;            // 25: '5' to '8'
  char stopBits[4];         // 26: "1", "1.5" or "2", zero-terminated when shorter
  std::uint8_t padding[2];  // 30: zero
};
static_assert(sizeof(PortSettings) == 32);
static_assert(offsetof(PortSettings, portName) == 0);
static_assert(offsetof(PortSettings, baudRate) == 20);
static_assert(offsetof(PortSettings, parity) == 24);
static_assert(offsetof(PortSettings, dataBits) == 25);
static_assert(offsetof(PortSettings, stopBits) == 26);
static_assert(offsetof(PortSettings, padding) == 30);

// The stored port name: the text before the terminator, at most 9 units.
std::u16string PortName(const PortSettings& settings);

// The platform mode string for `settings`: "baud=9600 parity=N data=8 stop=1".
std::string SerialModeString(const PortSettings& settings);

class CSerialPort {
 public:
  explicit CSerialPort(DriverContext& context);
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Appends the system's port names; returns how many.
  int EnumeratePorts(std::vector<std::u16string>& names);
  // True when open; an open port is left as it is. A failure shows the
  // "Error Opening port" box.
  bool Open(PortSettings settings);
  void Close();
  bool IsOpen() const;
  // Discards the receive queue.
  void Purge();
  // Writes `length` bytes (0: up to the first zero byte). Always true.
  bool Write(const void* bytes, std::size_t length);
  // Reads one byte at a time, each waited for at most `timeoutMs`, until the
  // terminator (zero-terminated, may be null) has been matched, `maximum`
  // bytes are stored (one more byte read is dropped) or a byte does not come.
  // Returns the bytes stored; appends nothing.
  int Read(int timeoutMs, int maximum, const char* terminator, std::uint8_t* buffer);

  const plat::SerialTimeouts& Timeouts() const { return timeouts_; }

 private:
  DriverContext& context_;
  std::unique_ptr<plat::SerialDevice> device_;
  plat::SerialTimeouts timeouts_;
};
