// The termios serial backend on real pseudo-terminals: line settings read
// back from the slave, real time-outs, purge, exclusive opens and refusals.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "core/serial_port.h"
#include "platform/clock.h"
#include "platform/posix/serial_posix_rate.h"
#include "platform/serial.h"
#include "platform/test/box_only_ui.h"
#include "platform/ui.h"

namespace {

// A pseudo-terminal whose slave the test also holds open, to read back the
// line settings and to see the slave's input queue.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string path = ::ptsname(master);
    ASSERT_EQ(path.rfind("/dev/", 0), 0u);
    name = path.substr(5);
    observer = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
  }
  void TearDown() override {
    device.reset();
    if (observer >= 0) ::close(observer);
    if (master >= 0) ::close(master);
  }

  std::unique_ptr<plat::SerialDevice> Open(const std::string& mode,
                                           std::u16string* errorOut = nullptr) {
    std::u16string error;
    auto opened =
        plat::SystemSerial().Open(std::u16string(name.begin(), name.end()), mode, timeouts, error);
    if (errorOut) *errorOut = error;
    return opened;
  }

  // Waits (really) until the slave has input, so a purge has something to discard.
  bool SlaveHasInput() {
    pollfd p{observer, POLLIN, 0};
    return ::poll(&p, 1, 2000) == 1;
  }

  std::string ReadMaster(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 2000) != 1) break;
      char buffer[64];
      const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  int master = -1;
  int observer = -1;
  std::string name;  // "pts/N"
  plat::SerialTimeouts timeouts;
  std::unique_ptr<plat::SerialDevice> device;
};

// Linux ptys force CS8 without PARENB on every change, so data bits and
// parity are checked on the termios record above; the rest reads back here.
TEST_F(PtyTest, AppliesRawModeAndTheLineSettings) {
  struct Case {
    std::string mode;
    speed_t speed;
    tcflag_t odd;
    tcflag_t stop;
  };
  const Case cases[] = {
      {"baud=9600 parity=N data=8 stop=1", B9600, 0, 0},
      {"baud=19200 parity=E data=7 stop=2", B19200, 0, CSTOPB},
      {"baud=115200 parity=O data=5 stop=1", B115200, PARODD, 0},
  };
  for (const Case& c : cases) {
    device = Open(c.mode);
    ASSERT_TRUE(device) << c.mode;
    termios tio{};
    ASSERT_EQ(::tcgetattr(observer, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), c.speed) << c.mode;
    EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.mode;
    EXPECT_EQ(tio.c_cflag & PARODD, c.odd) << c.mode;
    EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop) << c.mode;
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD)) << c.mode;
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << c.mode;
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.mode;
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF), 0u) << c.mode;
    EXPECT_EQ(tio.c_oflag & OPOST, 0u) << c.mode;
    device.reset();
  }
}

TEST_F(PtyTest, MovesBytesUntranslated) {
  device = Open("baud=9600 parity=N data=8 stop=1");
  ASSERT_TRUE(device);
  ASSERT_EQ(::write(master, "A\r\n\x11", 4), 4);
  plat::SerialTimeouts t;
  t.readTotalConstant = 1000;
  device->SetTimeouts(t);
  std::string got;
  std::uint8_t byte;
  while (got.size() < 4 && device->ReadByte(byte)) got.push_back(static_cast<char>(byte));
  EXPECT_EQ(got, "A\r\n\x11");

  const std::uint8_t frame[] = {'0', '0', '\r', '\n', 0x13};
  EXPECT_EQ(device->Write(frame, sizeof frame), sizeof frame);
  EXPECT_EQ(ReadMaster(sizeof frame), std::string("00\r\n\x13"));
}

TEST_F(PtyTest, ReadWaitsTheTimeoutForEachByte) {
  timeouts.readTotalConstant = 200;
  device = Open("baud=9600 parity=N data=8 stop=1");
  ASSERT_TRUE(device);
  std::uint8_t byte;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->ReadByte(byte));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_GE(waited.count(), 190);
  // Far below the 10 s default, with room for a loaded machine.
  EXPECT_LT(waited.count(), 5000);
}

TEST_F(PtyTest, PurgeDiscardsWhatArrivedBefore) {
  device = Open("baud=9600 parity=N data=8 stop=1");
  ASSERT_TRUE(device);
  ASSERT_EQ(::write(master, "stale", 5), 5);
  ASSERT_TRUE(SlaveHasInput());
  device->PurgeReceive();
  plat::SerialTimeouts t;
  t.readTotalConstant = 100;
  device->SetTimeouts(t);
  std::uint8_t byte;
  EXPECT_FALSE(device->ReadByte(byte));
  ASSERT_EQ(::write(master, "Z", 1), 1);
  t.readTotalConstant = 1000;
  device->SetTimeouts(t);
  ASSERT_TRUE(device->ReadByte(byte));
  EXPECT_EQ(byte, 'Z');
}

TEST_F(PtyTest, SecondOpenOfTheSamePortFails) {
  device = Open("baud=9600 parity=N data=8 stop=1");
  ASSERT_TRUE(device);
  std::u16string error;
  EXPECT_FALSE(Open("baud=9600 parity=N data=8 stop=1", &error));
  const std::string busy = "/dev/" + name + ": Device or resource busy.";
  EXPECT_EQ(error, std::u16string(busy.begin(), busy.end()));
  device.reset();
  EXPECT_TRUE(Open("baud=9600 parity=N data=8 stop=1")) << "closing releases the port";
}

// Nothing the settings ask for keeps the port closed: what termios cannot do
// is approximated or left as the port had it, and one line tells the operator.
TEST_F(PtyTest, OpensWithWhatItCanApplyAndSaysWhatItCouldNot) {
  struct Case {
    std::string mode;
    long rate;
    tcflag_t stop;
    std::string note;  // after "Port pts/N:"; empty: no line at all
  };
  const Case cases[] = {
      {"baud=14400 parity=N data=8 stop=1", 14400, 0, ""},
      {"baud=250000 parity=E data=7 stop=2", 250000, CSTOPB, ""},
      {"baud=9600 parity=N data=8 stop=1.5", 9600, CSTOPB,
       " 1.5 stop bits do not exist here; two stop bits are used."},
      // After the case above: the rate and stop bits it left stay.
      {"baud=0 parity=N data=8", 9600, CSTOPB,
       " The bit rate \"0\" cannot be used; the port keeps its current bit rate. The port "
       "settings give no stop bits; the port keeps its current stop bits."},
      // A zero parity byte ends the mode string after "parity=".
      {"baud=19200 parity=", 19200, CSTOPB,
       " The parity \"\" cannot be used; the port keeps its current parity. The port settings "
       "give no data bits; the port keeps its current data bits. The port settings give no stop "
       "bits; the port keeps its current stop bits."},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    device = Open(c.mode);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(device) << c.mode;
    EXPECT_EQ(plat::posix::ReadRate(observer), c.rate) << c.mode;
    termios tio{};
    ASSERT_EQ(::tcgetattr(observer, &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop) << c.mode;
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw whatever the settings: " << c.mode;
    EXPECT_EQ(said, c.note.empty() ? "" : "Port " + name + ":" + c.note + "\n") << c.mode;
    device.reset();
  }
}

TEST_F(PtyTest, CustomRateCarriesBytes) {
  device = Open("baud=14400 parity=N data=8 stop=1");
  ASSERT_TRUE(device);
  const std::uint8_t frame[] = {'0', '0', '\r'};
  EXPECT_EQ(device->Write(frame, sizeof frame), sizeof frame);
  EXPECT_EQ(ReadMaster(sizeof frame), "00\r");
}

TEST(SerialOpenTest, DevicesThatCannotServeFailWithTheSystemText) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"ttyNoSuchPort", u"/dev/ttyNoSuchPort: No such file or directory."},
      {u"", u"No such file or directory"},  // no name, no device to name
      // Not a terminal: never configured or written.
      {u"null", u"/dev/null: Inappropriate ioctl for device."},
  };
  for (const auto& [name, expected] : cases) {
    std::u16string error;
    EXPECT_FALSE(plat::SystemSerial().Open(name, "baud=9600 parity=N data=8 stop=1", {}, error));
    EXPECT_EQ(error, expected);
  }
}

// A device the user may not open: the box says which device and what to do.
// As root (who may open anything) the open runs in a child that has become
// nobody; the device file belongs to root and the group dialout.
TEST(SerialOpenTest, RefusedAccessNamesTheDevicesGroup) {
  char directory[] = "/tmp/serial-access-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  ASSERT_EQ(::chmod(directory, 0755), 0);
  const std::string device = std::string(directory) + "/ttyLocked";
  const int made = ::open(device.c_str(), O_CREAT | O_WRONLY, 0);
  ASSERT_GE(made, 0);
  ::close(made);
  const bool root = ::geteuid() == 0;
  const group* dialout = ::getgrnam("dialout");
  std::string expected = device + ": Permission denied.";
  if (root && dialout != nullptr) {
    ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    expected +=
        " The device belongs to the group dialout: add your user to it (sudo usermod -aG "
        "dialout $USER) and log in again.";
  } else if (const group* own = ::getgrgid(::getegid()); own != nullptr && ::getegid() != 0) {
    expected += std::string(" The device belongs to the group ") + own->gr_name +
                ": add your user to it (sudo usermod -aG " + own->gr_name +
                " $USER) and log in again.";
  } else {
    expected += " Ask the administrator for read and write access to it.";
  }

  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(said[0]);
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    std::u16string error;
    const std::u16string name(device.begin(), device.end());
    if (plat::SystemSerial().Open(name, "baud=9600 parity=N data=8 stop=1", {}, error)) ::_exit(3);
    const std::string text(error.begin(), error.end());
    ::_exit(::write(said[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                            : 4);
  }
  ::close(said[1]);
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(said[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(said[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::filesystem::remove_all(directory);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, expected);
}

// The operator's view: a port with 1.5 stop bits opens, with no error box.
TEST_F(PtyTest, OneAndAHalfStopBitsOpenThePortWithoutAnErrorBox) {
  plat::test::BoxOnlyUi ui;
  Localisation texts{std::span<const BuiltInString>{}};
  DriverContext context{plat::SystemSerial(), ui, plat::SystemClock(), texts};
  CSerialPort port(context);
  PortSettings settings{};
  for (std::size_t i = 0; i < name.size(); ++i) settings.portName[i] = name[i];
  settings.baudRate = 9600;
  settings.parity = 'N';
  settings.dataBits = '8';
  std::memcpy(settings.stopBits, "1.5", 4);

  testing::internal::CaptureStderr();
  EXPECT_TRUE(port.Open(settings));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Port " + name + ": 1.5 stop bits do not exist here; two stop bits are used.\n");
  EXPECT_TRUE(ui.boxes.empty());
  termios tio{};
  ASSERT_EQ(::tcgetattr(observer, &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
}

}  // namespace
