// The termios serial backend's pure parts: mode parsing, termios settings,
// device paths and the sysfs port list (on a fixture tree).
#include "platform/posix/serial_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using plat::posix::LineMode;
using plat::posix::StopBits;

struct ParseCase {
  std::string mode;
  long baud;
  char parity;
  int dataBits;
  StopBits stop;
};

TEST(ParseModeTest, AcceptsTheDriversModeStrings) {
  const ParseCase cases[] = {
      {"baud=9600 parity=N data=8 stop=1", 9600, 'N', 8, StopBits::One},
      {"baud=110 parity=E data=5 stop=1.5", 110, 'E', 5, StopBits::OnePointFive},
      {"baud=921600 parity=O data=7 stop=2", 921600, 'O', 7, StopBits::Two},
      {"  STOP=2  Data=6 PARITY=e baud=19200 ", 19200, 'E', 6, StopBits::Two},
  };
  for (const ParseCase& c : cases) {
    LineMode mode;
    std::string error;
    ASSERT_TRUE(plat::posix::ParseMode(c.mode, mode, error)) << c.mode << ": " << error;
    EXPECT_EQ(mode.baud, c.baud) << c.mode;
    EXPECT_EQ(mode.parity, c.parity) << c.mode;
    EXPECT_EQ(mode.dataBits, c.dataBits) << c.mode;
    EXPECT_EQ(mode.stopBits, c.stop) << c.mode;
  }
}

TEST(ParseModeTest, RefusesWhatItCannotSetWithAClearText) {
  const std::pair<std::string, std::string> cases[] = {
      {"baud=14400 parity=N data=8 stop=1", "The bit rate \"14400\" is not supported."},
      {"baud=-9600 parity=N data=8 stop=1", "The bit rate \"-9600\" is not supported."},
      {"baud=99999999999999 parity=N data=8 stop=1",
       "The bit rate \"99999999999999\" is not supported."},
      {"baud=9600 parity=M data=8 stop=1", "The parity \"M\" is not supported."},
      {"baud=9600 parity= data=8 stop=1", "The parity \"\" is not supported."},
      {"baud=9600 parity=N data=9 stop=1", "The data bits \"9\" are not supported."},
      {"baud=9600 parity=N data=8 stop=3", "The stop bits \"3\" are not supported."},
      {"baud=9600 parity=N data=8 stop=1 xon=on", "The port setting \"xon\" is not known."},
      {"baud=9600 baud=9600 parity=N data=8 stop=1", "The port setting \"baud\" is given twice."},
      {"baud=9600 parity=N data=8",
       "The port settings \"baud=9600 parity=N data=8\" are incomplete."},
      {"baud=9600 parity=", "The parity \"\" is not supported."},
      {"", "The port settings \"\" are incomplete."},
      {"9600,N,8,1", "The port settings \"9600,N,8,1\" are not understood."},
  };
  for (const auto& [text, expected] : cases) {
    LineMode mode;
    mode.baud = 4800;
    std::string error;
    EXPECT_FALSE(plat::posix::ParseMode(text, mode, error)) << text;
    EXPECT_EQ(error, expected) << text;
    EXPECT_EQ(mode.baud, 4800) << "a refused mode leaves the output alone: " << text;
  }
}

TEST(ApplyLineModeTest, SetsRawModeAndTheLineSettings) {
  termios tio{};
  tio.c_iflag = ICRNL | IXON | IXOFF;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_lflag = ICANON | ECHO | ISIG;
  tio.c_cflag = CRTSCTS | HUPCL | CS8;
  std::string error;
  ASSERT_TRUE(plat::posix::ApplyLineMode({19200, 'O', 7, StopBits::Two}, tio, error));
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_cflag & (CRTSCTS | HUPCL), 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CSTOPB | CLOCAL | CREAD),
            static_cast<tcflag_t>(PARENB | PARODD | CSTOPB | CLOCAL | CREAD));
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B19200));
}

TEST(ApplyLineModeTest, RefusesOneAndAHalfStopBits) {
  termios tio{};
  std::string error;
  EXPECT_FALSE(plat::posix::ApplyLineMode({9600, 'N', 8, StopBits::OnePointFive}, tio, error));
  EXPECT_EQ(error, "1.5 stop bits are not supported by this system's serial ports.");
}

TEST(DevicePathTest, RelativeNamesLiveUnderDev) {
  EXPECT_EQ(plat::posix::DevicePath("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(plat::posix::DevicePath("pts/3"), "/dev/pts/3");
  EXPECT_EQ(plat::posix::DevicePath("/dev/serial/by-id/x"), "/dev/serial/by-id/x");
}

TEST(NaturalLessTest, OrdersDigitRunsAsNumbers) {
  std::vector<std::string> names = {"ttyS10", "ttyUSB0", "ttyS2",   "ttyACM1", "ttyS1",
                                    "ttyS01", "ttyS0",   "ttyAMA0", "ttyS100"};
  std::sort(names.begin(), names.end(), plat::posix::NaturalLess);
  EXPECT_EQ(names, (std::vector<std::string>{"ttyACM1", "ttyAMA0", "ttyS0", "ttyS01", "ttyS1",
                                             "ttyS2", "ttyS10", "ttyS100", "ttyUSB0"}));
}

// A /sys/class/tty look-alike in a temporary directory.
class SysfsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/serial-sysfs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "drivers/serial8250");
    fs::create_directories(root / "drivers/usb-serial");
    fs::create_directories(root / "hw");
  }
  void TearDown() override { fs::remove_all(root); }

  void Entry(const std::string& name, bool device, const std::string& driver = "",
             const std::string& type = "", const std::string& port = "") {
    const fs::path dir = root / "class" / name;
    fs::create_directories(dir);
    if (device) {
      const fs::path hw = root / "hw" / name;
      fs::create_directories(hw);
      if (!driver.empty()) fs::create_directory_symlink(root / "drivers" / driver, hw / "driver");
      fs::create_directory_symlink(hw, dir / "device");
    }
    if (!type.empty()) std::ofstream(dir / "type") << type << "\n";
    if (!port.empty()) std::ofstream(dir / "port") << port << "\n";
  }

  fs::path root;
};

TEST_F(SysfsFixture, ListsRealPortsInNaturalOrder) {
  Entry("tty0", false);
  Entry("console", false);
  Entry("ttyS0", true, "port", "4", "0x3F8");
  Entry("ttyS1", true, "port", "0", "0x2F8");     // no UART found
  Entry("ttyS2", true, "serial8250", "", "0x0");  // placeholder, type unreadable
  Entry("ttyS3", true, "serial8250", "", "0x2E8");
  Entry("ttyS10", true, "port", "4", "0x1000");
  Entry("ttyUSB0", true, "usb-serial");
  Entry("ttyACM0", true);

  EXPECT_EQ(plat::posix::ListSerialPorts((root / "class").string()),
            (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS3", "ttyS10", "ttyUSB0"}));
}

TEST_F(SysfsFixture, MissingDirectoryListsNothing) {
  EXPECT_TRUE(plat::posix::ListSerialPorts((root / "absent").string()).empty());
}

}  // namespace
