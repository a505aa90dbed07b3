// The Win32 serial backend under Wine, on COM ports that wine_com_test.sh maps
// to pseudo-terminals with a responder behind them. The port names come from
// SERIAL_TEST_PORT (and SERIAL_TEST_PORT_HIGH for a port numbered 10 or more).
#include "platform/win32/serial_win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial.h"
#include "platform/win32/windows_wrap.h"

namespace {

std::u16string PortFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return {};
  return std::u16string(value, value + std::char_traits<char>::length(value));
}

std::string ReadFor(plat::SerialDevice& device, std::size_t count) {
  std::string got;
  std::uint8_t byte;
  while (got.size() < count && device.ReadByte(byte)) got.push_back(static_cast<char>(byte));
  return got;
}

void Send(plat::SerialDevice& device, std::string_view bytes) {
  ASSERT_EQ(device.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            bytes.size());
}

plat::SerialTimeouts ReadTimeout(std::uint32_t ms) {
  plat::SerialTimeouts t;
  t.readTotalConstant = ms;
  return t;
}

TEST(SerialDevicePathTest, NumberedComPortsUseTheDeviceNamespace) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"COM1", u"\\\\.\\COM1"},
      {u"COM10", u"\\\\.\\COM10"},
      {u"com256", u"\\\\.\\com256"},
      {u"COM", u"COM"},
      {u"COMX", u"COMX"},
      {u"COM1:", u"COM1:"},
      {u"\\\\.\\COM3", u"\\\\.\\COM3"},
      {u"", u""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(plat::win32::SerialDevicePath(name), path);
}

TEST(SystemErrorTextTest, HasNoTrailingLineBreak) {
  const std::u16string textValue = plat::win32::SystemErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(textValue.empty());
  EXPECT_NE(textValue.back(), u'\n');
  EXPECT_NE(textValue.back(), u'\r');
}

TEST(SerialOpenTest, MissingPortFailsWithTheSystemText) {
  std::u16string error;
  EXPECT_FALSE(plat::SystemSerial().Open(u"COM199", "baud=9600 parity=N data=8 stop=1", {}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.back(), u'\n');
}

class ComPortTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    name = PortFromEnvironment(GetParam());
    if (name.empty()) GTEST_SKIP() << GetParam() << " is not set: run through wine_com_test.sh";
  }
  std::unique_ptr<plat::SerialDevice> Open(std::string_view mode, std::uint32_t readMs = 2000) {
    error.clear();
    return plat::SystemSerial().Open(name, mode, ReadTimeout(readMs), error);
  }

  std::u16string name;
  std::u16string error;
};

TEST_P(ComPortTest, AppliesTheModeStringAndExchangesBytes) {
  auto device = Open("baud=19200 parity=E data=7 stop=2");
  ASSERT_TRUE(device) << std::string(error.begin(), error.end());
  // The responder answers '?' with the settings it reads from its pty (a pty
  // keeps no data bits or parity of its own, so those cannot be seen there).
  Send(*device, "?");
  EXPECT_EQ(ReadFor(*device, 19), "19200 stop=2 raw=1\n");
  Send(*device, "A\r\n\x11\x13");
  EXPECT_EQ(ReadFor(*device, 5), "A\r\n\x11\x13");
}

TEST_P(ComPortTest, ReadWaitsTheTimeout) {
  auto device = Open("baud=9600 parity=N data=8 stop=1", 300);
  ASSERT_TRUE(device);
  std::uint8_t byte;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->ReadByte(byte));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  EXPECT_GE(waited, 250);
  // Far below the 10 s default, with room for a loaded machine.
  EXPECT_LT(waited, 5000);
}

TEST_P(ComPortTest, ZeroTimeoutReturnsAtOnce) {
  auto device = Open("baud=9600 parity=N data=8 stop=1", 0);
  ASSERT_TRUE(device);
  std::uint8_t byte;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->ReadByte(byte));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
}

TEST_P(ComPortTest, PurgeDiscardsTheEcho) {
  auto device = Open("baud=9600 parity=N data=8 stop=1", 200);
  ASSERT_TRUE(device);
  // When the echo arrives is up to the responder: a byte read after the purge
  // may be a late echo rather than a kept one, so a few rounds decide.
  bool purged = false;
  for (int round = 0; round < 5 && !purged; ++round) {
    Send(*device, "stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the echo arrive
    device->PurgeReceive();
    std::uint8_t byte;
    purged = !device->ReadByte(byte);
    if (!purged) ReadFor(*device, 5);  // what is left of this round's echo
  }
  EXPECT_TRUE(purged) << "every round read bytes that arrived before the purge";
  device->SetTimeouts(ReadTimeout(2000));
  Send(*device, "new");
  EXPECT_EQ(ReadFor(*device, 3), "new");
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_P(ComPortTest, SecondOpenFails) {
  // Windows refuses a second open of a port opened without sharing; Wine does not check sharing on
  // serial devices.
  if (RunningUnderWine()) GTEST_SKIP() << "Wine lets a serial device be opened twice";
  auto device = Open("baud=9600 parity=N data=8 stop=1");
  ASSERT_TRUE(device);
  EXPECT_FALSE(Open("baud=9600 parity=N data=8 stop=1"));
  EXPECT_FALSE(error.empty());
  device.reset();
  EXPECT_TRUE(Open("baud=9600 parity=N data=8 stop=1"));
}

INSTANTIATE_TEST_SUITE_P(Ports, ComPortTest,
                         ::testing::Values("SERIAL_TEST_PORT", "SERIAL_TEST_PORT_HIGH"));

// Adds values under the serial-device map for the test and removes them after.
class SerialCommMap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PortFromEnvironment("SERIAL_TEST_PORT").empty())
      GTEST_SKIP() << "edits the registry: only in the fixture's own Wine prefix";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Hardware\\DeviceMap\\SERIALCOMM", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    for (const auto& value : added) RegDeleteValueW(key, value.c_str());
    if (key) RegCloseKey(key);
  }
  void Add(const std::wstring& valueName, const std::wstring& data) {
    ASSERT_EQ(RegSetValueExW(key, valueName.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    added.push_back(valueName);
  }
  std::vector<std::u16string> List() {
    std::vector<std::u16string> names;
    const int count = plat::SystemSerial().EnumeratePorts(names);
    EXPECT_EQ(count, static_cast<int>(names.size()));
    return names;
  }
  static bool Has(const std::vector<std::u16string>& names, std::u16string_view name) {
    for (const auto& n : names)
      if (n == name) return true;
    return false;
  }

  HKEY key = nullptr;
  std::vector<std::wstring> added;
};

TEST_F(SerialCommMap, ListsTheDataOfEveryValue) {
  Add(L"\\Device\\TestSerialA", L"COM41");
  Add(L"\\Device\\TestSerialB", L"COM42");
  const auto names = List();
  EXPECT_TRUE(Has(names, u"COM41"));
  EXPECT_TRUE(Has(names, u"COM42"));
}

TEST_F(SerialCommMap, DataLongerThanTheBufferEndsTheList) {
  // Named so the long value comes between the others in name or insertion order.
  Add(L"\\Device\\TestSerialC", L"COM43");
  Add(L"\\Device\\TestSerialCz", std::wstring(60, L'X'));  // 122 bytes with the terminator
  Add(L"\\Device\\TestSerialD", L"COM44");
  const auto names = List();
  EXPECT_TRUE(Has(names, u"COM43"));
  EXPECT_FALSE(Has(names, u"COM44"));
  for (const auto& n : names) EXPECT_NE(n.size(), 60u);
}

}  // namespace
