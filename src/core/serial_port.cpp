// CSerialPort: opens the operator's port through the platform and moves bytes
// with one-byte reads bounded by a per-byte time-out.
#include "core/serial_port.h"

#include <cstdio>
#include <cstring>

#include "core/context.h"
#include "core/wire_trace.h"
#include "platform/ui.h"

std::u16string PortName(const PortSettings& settings) {
  // At most 9 units before the terminator; a field without one (a settings
  // file from elsewhere) is cut there rather than read past.
  constexpr std::size_t kPortNameUnits = 9;
  std::size_t n = 0;
  while (n < kPortNameUnits && settings.portName[n] != 0) ++n;
  return std::u16string(settings.portName, n);
}

namespace {}  // namespace

std::string SerialModeString(const PortSettings& settings) {
  // stopBits fills its 4 bytes when it is 4 characters long: never read beyond them.
  char stop[5] = {};
  std::memcpy(stop, settings.stopBits, sizeof settings.stopBits);
  char mode[96];
  std::snprintf(mode, sizeof mode, "baud=%ld parity=%c data=%c stop=%s",
                static_cast<long>(settings.baudRate), settings.parity, settings.dataBits, stop);
  // A zero parity or data byte ends the text there, as the platform's parser would see it.
  return std::string(mode);
}

CSerialPort::CSerialPort(DriverContext& context) : context_(context) {}

CSerialPort::~CSerialPort() {
  Close();
}

int CSerialPort::EnumeratePorts(std::vector<std::u16string>& names) {
  return context_.serial.EnumeratePorts(names);
}

bool CSerialPort::Open(PortSettings settings) {
  if (device_) return true;
  const std::u16string name = PortName(settings);
  const std::u16string nameWithColon = name + u":";
  std::u16string error;
  const std::string mode = SerialModeString(settings);
  device_ = context_.serial.Open(name, mode, timeouts_, error);
  if (WireTrace* trace = context_.trace) {
    trace->Refresh();
    trace->Open(name, mode, device_ != nullptr, error);
  }
  if (!device_) {
    context_.ui.MessageBox(nullptr, error + u"\n\n " + nameWithColon, u"Error Opening port",
                           plat::Buttons::Ok);
  }
  return device_ != nullptr;
}

void CSerialPort::Close() {
  if (device_ && context_.trace != nullptr) context_.trace->Close();
  device_.reset();
}

bool CSerialPort::IsOpen() const {
  return device_ != nullptr;
}

void CSerialPort::Purge() {
  if (!device_) return;
  device_->PurgeReceive();
  if (context_.trace != nullptr) context_.trace->Purge();
}

bool CSerialPort::Write(const void* bytes, std::size_t length) {
  if (!device_ || bytes == nullptr) return true;
  if (length == 0) length = std::strlen(static_cast<const char*>(bytes));
  if (length > 0) device_->Write(static_cast<const std::uint8_t*>(bytes), length);
  if (context_.trace != nullptr) {
    context_.trace->Write(static_cast<const std::uint8_t*>(bytes), length);
  }
  return true;
}

int CSerialPort::Read(int timeoutMs, int maximum, const char* terminator, std::uint8_t* buffer) {
  // The time-out is kept for later reads and for the next open. A negative one
  // would become a wait of weeks on Win32; it is taken as no wait.
  timeouts_.readTotalConstant = timeoutMs < 0 ? 0u : static_cast<std::uint32_t>(timeoutMs);
  if (!device_) return 0;
  device_->SetTimeouts(timeouts_);

  if (buffer == nullptr) maximum = 0;
  // An empty terminator matches nothing (comparing its end byte would run past it).
  if (terminator != nullptr && terminator[0] == '\0') terminator = nullptr;

  int count = 0;
  std::size_t match = 0;
  std::uint8_t byte = 0;
  WireTrace::ReadEnd end = WireTrace::ReadEnd::kTimeOut;
  while (device_->ReadByte(byte)) {
    if (count >= maximum) {
      end = WireTrace::ReadEnd::kMaximum;
      break;  // the byte is consumed and dropped
    }
    buffer[count++] = byte;
    if (terminator != nullptr) {
      if (byte == static_cast<std::uint8_t>(terminator[match])) {
        if (terminator[match + 1] == '\0') {
          end = WireTrace::ReadEnd::kTerminator;
          break;
        }
        ++match;
      } else {
        // Start over without testing this byte against the terminator's first:
        // CR CR LF does not end a read for CR LF. Kept as the drivers have always read.
        match = 0;
      }
    }
  }
  if (context_.trace != nullptr) {
    context_.trace->Read(buffer, static_cast<std::size_t>(count), timeouts_.readTotalConstant, end);
  }
  return count;
}
