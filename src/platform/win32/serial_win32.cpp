// plat::SystemSerial() on Windows: COM ports through the Win32 communications
// API, and the port list from the registry's serial-device map.
#include "platform/win32/serial_win32.h"

#include <string>

#include "platform/serial.h"
#include "platform/win32/handles.h"
#include "platform/win32/system_error.h"
#include "platform/win32/windows_wrap.h"

namespace plat::win32 {
namespace {

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

COMMTIMEOUTS ToCommTimeouts(const SerialTimeouts& t) {
  COMMTIMEOUTS c{};
  c.ReadIntervalTimeout = t.readInterval;
  c.ReadTotalTimeoutMultiplier = t.readTotalMultiplier;
  c.ReadTotalTimeoutConstant = t.readTotalConstant;
  c.WriteTotalTimeoutMultiplier = t.writeTotalMultiplier;
  c.WriteTotalTimeoutConstant = t.writeTotalConstant;
  // All read values zero would make ReadFile wait for ever; a zero time-out
  // means "what is there now", which MAXDWORD as the interval gives.
  if (c.ReadIntervalTimeout == 0 && c.ReadTotalTimeoutMultiplier == 0 &&
      c.ReadTotalTimeoutConstant == 0)
    c.ReadIntervalTimeout = MAXDWORD;
  return c;
}

class CommDevice : public SerialDevice {
 public:
  explicit CommDevice(HANDLE handle) : handle_(handle) {}

  void SetTimeouts(const SerialTimeouts& timeouts) override {
    COMMTIMEOUTS c = ToCommTimeouts(timeouts);
    SetCommTimeouts(handle_.Get(), &c);
  }

  bool ReadByte(std::uint8_t& byte) override {
    DWORD got = 0;
    return ReadFile(handle_.Get(), &byte, 1, &got, nullptr) && got == 1;
  }

  std::size_t Write(const std::uint8_t* data, std::size_t size) override {
    if (data == nullptr || size == 0) return 0;
    const DWORD count = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    // A write the time-out cut short reports what went out.
    WriteFile(handle_.Get(), data, count, &written, nullptr);
    return written;
  }

  void PurgeReceive() override { PurgeComm(handle_.Get(), PURGE_RXCLEAR); }

 private:
  FileHandle handle_;
};

class CommSystem : public SerialSystem {
 public:
  std::unique_ptr<SerialDevice> Open(std::u16string_view name, std::string_view mode,
                                     const SerialTimeouts& timeouts,
                                     std::u16string& error) override {
    const std::u16string path = SerialDevicePath(name);
    HANDLE raw = CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
      error = SystemErrorText(GetLastError());
      return nullptr;
    }
    auto device = std::make_unique<CommDevice>(raw);
    std::u16string wideMode;
    for (unsigned char c : mode) wideMode.push_back(c);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // As the drivers always have: the line settings are applied as far as the
    // port accepts them, and a refusal does not keep the port closed.
    BuildCommDCBW(Wide(wideMode), &dcb);
    SetupComm(raw, 2000, 1000);
    SetCommState(raw, &dcb);
    COMMTIMEOUTS c = ToCommTimeouts(timeouts);
    SetCommTimeouts(raw, &c);
    return device;
  }

  int EnumeratePorts(std::vector<std::u16string>& names) override {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Hardware\\DeviceMap\\SERIALCOMM", 0, KEY_READ,
                      key.Out()) != ERROR_SUCCESS)
      return 0;
    int count = 0;
    for (DWORD index = 0;; ++index) {
      wchar_t valueName[100];
      BYTE data[100];
      // Both sizes are in-out: reset them for every value.
      DWORD nameChars = 100;
      DWORD dataBytes = sizeof data;
      DWORD type = 0;
      if (RegEnumValueW(key.Get(), index, valueName, &nameChars, nullptr, &type, data,
                        &dataBytes) != ERROR_SUCCESS)
        break;
      // The data need not end in a zero: take the units it holds, up to the first zero.
      std::u16string port;
      for (DWORD i = 0; i + 1 < dataBytes; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        port.push_back(unit);
      }
      names.push_back(port);
      ++count;
    }
    return count;
  }
};

}  // namespace

std::u16string SerialDevicePath(std::u16string_view name) {
  const bool com = name.size() > 3 && (name[0] == u'C' || name[0] == u'c') &&
                   (name[1] == u'O' || name[1] == u'o') && (name[2] == u'M' || name[2] == u'm');
  if (!com) return std::u16string(name);
  for (std::size_t i = 3; i < name.size(); ++i)
    if (name[i] < u'0' || name[i] > u'9') return std::u16string(name);
  return u"\\\\.\\" + std::u16string(name);
}

}  // namespace plat::win32

namespace plat {

SerialSystem& SystemSerial() {
  static win32::CommSystem system;
  return system;
}

}  // namespace plat
