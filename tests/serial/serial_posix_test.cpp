// The termios serial backend's pure parts: mode parsing, termios settings,
// device paths and the sysfs port list (on a fixture tree).
#include "platform/posix/serial_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using plat::posix::LineMode;
using plat::posix::StopBits;

// One expected outcome of ParseMode for a mode string. An empty optional means the parser gives no
// value for that field, so the port keeps what it has. The notes are the exact lines expected, in
// order.
struct ParseCase {
  std::string mode;
  std::optional<long> baud;
  std::optional<char> parity;
  std::optional<int> dataBits;
  std::optional<StopBits> stop;
  std::vector<std::string> notes;
};

// The table covers several rules. Keys match in any case and any order, with extra spaces. A
// repeated key keeps its last value (4800 then 9600 gives 9600). A non-printing parity byte is
// quoted as "?". A zero, negative or overflowing rate is refused. A rate with no standard speed
// constant, such as 14400, is still accepted. A field that is refused or absent gets one note
// each, after any notes about unknown or unreadable words.
TEST(ParseModeTest, ReadsWhatItCanAndNamesTheRest) {
  const ParseCase cases[] = {
      {"baud=9600 parity=N data=8 stop=1", 9600, 'N', 8, StopBits::One, {}},
      {"baud=110 parity=E data=5 stop=1.5", 110, 'E', 5, StopBits::OnePointFive, {}},
      {"baud=921600 parity=O data=7 stop=2", 921600, 'O', 7, StopBits::Two, {}},
      {"  STOP=2  Data=6 PARITY=e baud=19200 ", 19200, 'E', 6, StopBits::Two, {}},
      {"baud=14400 parity=N data=8 stop=1", 14400, 'N', 8, StopBits::One, {}},
      {"baud=4800 baud=9600 parity=N data=8 stop=1", 9600, 'N', 8, StopBits::One, {}},
      // A zero parity byte ends the driver's mode string right after "parity=".
      {"baud=9600 parity=",
       9600,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"The parity \"\" cannot be used; the port keeps its current parity.",
        "The port settings give no data bits; the port keeps its current data bits.",
        "The port settings give no stop bits; the port keeps its current stop bits."}},
      {"baud=0 parity=M data=9 stop=3",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"The bit rate \"0\" cannot be used; the port keeps its current bit rate.",
        "The parity \"M\" cannot be used; the port keeps its current parity.",
        "The data bits \"9\" cannot be used; the port keeps its current data bits.",
        "The stop bits \"3\" cannot be used; the port keeps its current stop bits."}},
      {"baud=9600 parity=\x07 data=8 stop=1",
       9600,
       std::nullopt,
       8,
       StopBits::One,
       {"The parity \"?\" cannot be used; the port keeps its current parity."}},
      {"baud=-9600 parity=N data=8 stop=1 xon=on",
       std::nullopt,
       'N',
       8,
       StopBits::One,
       {"The bit rate \"-9600\" cannot be used; the port keeps its current bit rate.",
        "The port setting \"xon\" is not known and is ignored."}},
      {"baud=99999999999999 parity=N data=8 stop=2",
       std::nullopt,
       'N',
       8,
       StopBits::Two,
       {"The bit rate \"99999999999999\" cannot be used; the port keeps its current bit "
        "rate."}},
      {"9600,N,8,1",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"The port setting \"9600,N,8,1\" is not understood and is ignored.",
        "The port settings give no bit rate; the port keeps its current bit rate.",
        "The port settings give no parity; the port keeps its current parity.",
        "The port settings give no data bits; the port keeps its current data bits.",
        "The port settings give no stop bits; the port keeps its current stop bits."}},
  };
  // Each case gets a fresh notes vector, so one case's notes cannot show up in another case's
  // comparison.
  for (const ParseCase& c : cases) {
    std::vector<std::string> notes;
    const LineMode mode = plat::posix::ParseMode(c.mode, notes);
    // Streaming the mode string labels each failure with the case that caused it.
    EXPECT_EQ(mode.baud, c.baud) << c.mode;
    EXPECT_EQ(mode.parity, c.parity) << c.mode;
    EXPECT_EQ(mode.dataBits, c.dataBits) << c.mode;
    EXPECT_EQ(mode.stopBits, c.stop) << c.mode;
    EXPECT_EQ(notes, c.notes) << c.mode;
  }
}

// The record starts in cooked mode with translation, software and hardware flow control, and
// hang-up on close. ApplyLineMode has to clear all of these while setting the line.
TEST(ApplyLineModeTest, SetsRawModeAndTheLineSettings) {
  termios tio{};
  tio.c_iflag = ICRNL | IXON | IXOFF;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_lflag = ICANON | ECHO | ISIG;
  tio.c_cflag = CRTSCTS | HUPCL | CS8;
  std::vector<std::string> notes;
  // LineMode fields in order: rate, parity letter, data bits, stop bits.
  plat::posix::ApplyLineMode({19200, 'O', 7, StopBits::Two}, tio, notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_cflag & (CRTSCTS | HUPCL), 0u);
  // Data bits are compared under the CSIZE mask, so the CS8 that was already set must have been
  // replaced by CS7.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  // Odd parity needs both PARENB and PARODD, and two stop bits set CSTOPB. CLOCAL and CREAD are
  // expected whatever the mode asks.
  EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CSTOPB | CLOCAL | CREAD),
            static_cast<tcflag_t>(PARENB | PARODD | CSTOPB | CLOCAL | CREAD));
  // Both directions get the same speed.
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B19200));
}

// What the port had stays for every field the mode string does not give.
TEST(ApplyLineModeTest, UnsetFieldsKeepThePortsSettings) {
  // flags is the expected CSIZE, PARENB, PARODD and CSTOPB state after the call. customRate is
  // what NeedsCustomRate reports for the mode.
  struct Case {
    LineMode mode;
    speed_t speed;
    tcflag_t flags;  // CSIZE | PARENB | PARODD | CSTOPB afterwards
    bool customRate;
    std::vector<std::string> notes;
  };
  // Every case starts at 7 data bits, even parity, two stop bits and 2400 bit/s, so each kept
  // field is visible. For example, parity 'O' alone only adds PARODD, and 'N' clears PARENB. Stop
  // bits 1.5 becomes CSTOPB with a note. Rates 14400 and 250000 leave the termios speed at B2400
  // and report a custom rate, while 1500000 has its own constant.
  const tcflag_t before = CS7 | PARENB | CSTOPB;
  const Case cases[] = {
      {{}, B2400, before, false, {}},
      {{9600, std::nullopt, std::nullopt, std::nullopt}, B9600, before, false, {}},
      {{std::nullopt, 'N', 8, StopBits::One}, B2400, CS8, false, {}},
      {{std::nullopt, 'O', std::nullopt, std::nullopt},
       B2400,
       CS7 | PARENB | PARODD | CSTOPB,
       false,
       {}},
      {{std::nullopt, std::nullopt, 5, StopBits::OnePointFive},
       B2400,
       CS5 | PARENB | CSTOPB,
       false,
       {"1.5 stop bits do not exist here; two stop bits are used."}},
      {{std::nullopt, std::nullopt, 8, StopBits::OnePointFive},
       B2400,
       CS8 | PARENB | CSTOPB,
       false,
       {"1.5 stop bits do not exist here; two stop bits are used."}},
      {{14400, 'N', 8, StopBits::One}, B2400, CS8, true, {}},
      {{250000, 'N', 8, StopBits::One}, B2400, CS8, true, {}},
      {{1500000, 'N', 8, StopBits::One}, B1500000, CS8, false, {}},
  };
  for (const Case& c : cases) {
    termios tio{};
    tio.c_cflag = before;
    cfsetispeed(&tio, B2400);
    cfsetospeed(&tio, B2400);
    std::vector<std::string> notes;
    plat::posix::ApplyLineMode(c.mode, tio, notes);
    // The case index comes from the element's offset in the array.
    const std::string label = "case " + std::to_string(&c - cases);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.flags) << label;
    // CLOCAL and CREAD are set even when the mode gives nothing.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD)) << label;
    EXPECT_EQ(cfgetospeed(&tio), c.speed) << label;
    EXPECT_EQ(cfgetispeed(&tio), c.speed) << label;
    EXPECT_EQ(plat::posix::NeedsCustomRate(c.mode), c.customRate) << label;
    EXPECT_EQ(notes, c.notes) << label;
  }
}

// A name without a leading slash, including one with a subdirectory, is prefixed with /dev/. An
// absolute path is returned unchanged.
TEST(DevicePathTest, RelativeNamesLiveUnderDev) {
  EXPECT_EQ(plat::posix::DevicePath("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(plat::posix::DevicePath("pts/3"), "/dev/pts/3");
  EXPECT_EQ(plat::posix::DevicePath("/dev/serial/by-id/x"), "/dev/serial/by-id/x");
}

// What the "Error Opening port" box says: the device, the system's reason,
// and for a refused access who may use the device.
TEST(OpenErrorTextTest, NamesTheDeviceAndWhatToDoWhenAccessIsRefused) {
  // An empty group means no group is named for the device. A refused access then gets the
  // administrator sentence instead of the usermod advice.
  struct Case {
    int code;
    std::string path, group, text;
  } cases[] = {
      {ENOENT, "/dev/ttyUSB9", "", "/dev/ttyUSB9: No such file or directory."},
      {EBUSY, "/dev/ttyS0", "dialout", "/dev/ttyS0: Device or resource busy."},
      {EACCES, "/dev/ttyUSB0", "dialout",
       "/dev/ttyUSB0: Permission denied. The device belongs to the group dialout: add your user "
       "to it (sudo usermod -aG dialout $USER) and log in again."},
      {EACCES, "/dev/ttyACM0", "uucp",
       "/dev/ttyACM0: Permission denied. The device belongs to the group uucp: add your user to "
       "it (sudo usermod -aG uucp $USER) and log in again."},
      {EACCES, "/dev/ttyS4", "",
       "/dev/ttyS4: Permission denied. Ask the administrator for read and write access to it."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::posix::OpenErrorText(c.code, c.path, c.group), c.text) << c.path;
  }
}

// Digit runs compare by value, so ttyS2 sorts before ttyS10 and ttyS100. Text parts compare as
// text (ACM, AMA, S, USB). ttyS01 is expected before ttyS1 even though both runs are worth 1.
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
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the directory it created. A failed
  // ASSERT here stops the test before root is used.
  void SetUp() override {
    char pattern[] = "/tmp/serial-sysfs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "drivers/serial8250");
    fs::create_directories(root / "drivers/usb-serial");
    fs::create_directories(root / "hw");
  }
  // remove_all deletes the symlinks themselves and does not follow them.
  void TearDown() override { fs::remove_all(root); }

  // Builds class/<name>. For a device it also makes hw/<name> with a device link to it, and, when
  // a driver is given, a driver link from hw/<name> to drivers/<driver>. type and port files are
  // written with a trailing newline, only when a value is given.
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

// Expected result: entries with no device link (tty0, console) are dropped. ttyS1 with type 0 is
// dropped. ttyS2 under serial8250 at port 0x0 is dropped. ttyS3 under the same driver, with no
// type but a nonzero port, is kept. USB and ACM devices with neither file are kept. The list is in
// natural order, so ttyS10 follows ttyS3.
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

// A class directory that does not exist gives an empty list, not an error.
TEST_F(SysfsFixture, MissingDirectoryListsNothing) {
  EXPECT_TRUE(plat::posix::ListSerialPorts((root / "absent").string()).empty());
}

}  // namespace
