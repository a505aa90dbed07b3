// CSerialPort over the in-memory line: reads, writes, opens, time-outs and the open-error box.
#include "core/serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/ui.h"
#include "support/box_only_ui.h"

namespace {

using plat::test::FakeClock;
using plat::test::LineEnd;
using plat::test::MemorySerial;

// Records message boxes; the port shows nothing else.
using BoxRecorder = test_support::StrictBoxUi;

// Copies at most nine UTF-16 units of the name, so the rest of the zero-initialised field ends it.
// Stop bits are copied without their zero byte: "1.5" fills three of the four bytes, and the last
// stays zero.
PortSettings Settings(std::u16string_view name, std::int32_t baud = 9600, char parity = 'N',
                      char dataBits = '8', const char* stop = "1") {
  PortSettings s{};
  for (std::size_t i = 0; i < name.size() && i < 9; ++i) s.portName[i] = name[i];
  s.baudRate = baud;
  s.parity = parity;
  s.dataBits = dataBits;
  std::memcpy(s.stopBits, stop, std::min(std::strlen(stop), sizeof s.stopBits));
  return s;
}

// Members are built in declaration order, so the clock, serial and ui exist before the context
// refers to them, and COM3 is added before the port is built.
class SerialPortTest : public ::testing::Test {
 protected:
  FakeClock clock;
  MemorySerial serial{clock};
  BoxRecorder ui;
  Localisation texts{std::span<const BuiltInString>{}};
  DriverContext context{serial, ui, clock, texts};
  LineEnd& line = serial.AddPort(u"COM3");
  CSerialPort port{context};
};

// Expected defaults are a 10000 ms total read constant and a 1000 ms total write constant, with
// every other field zero; they reach the line at open together with the mode string built from the
// settings.
TEST_F(SerialPortTest, StartsClosedWithTheDefaultTimeoutsAndAppliesThemAtOpen) {
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  EXPECT_TRUE(port.IsOpen());
  const plat::SerialTimeouts& t = line.Timeouts();
  EXPECT_EQ(t.readInterval, 0u);
  EXPECT_EQ(t.readTotalMultiplier, 0u);
  EXPECT_EQ(t.readTotalConstant, 10000u);
  EXPECT_EQ(t.writeTotalMultiplier, 0u);
  EXPECT_EQ(t.writeTotalConstant, 1000u);
  EXPECT_EQ(line.Mode(), "baud=9600 parity=N data=8 stop=1");
  EXPECT_TRUE(ui.boxes.empty());
}

// stored is what Read should put in the buffer, leftOnLine is what stays pending on the line, and
// elapsedMs is the virtual time the read should take.
struct ReadCase {
  const char* name;
  std::string input;
  std::uint64_t gapMs;  // between input bytes
  int timeoutMs;
  int maximum;
  const char* terminator;
  std::string stored;
  std::size_t leftOnLine;
  std::uint64_t elapsedMs;
};

// Prints only the case name, so gtest failure messages name the case.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadTest : public SerialPortTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, StoresWhatTheAlgorithmTakes) {
  const ReadCase& c = GetParam();
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  // The first byte has no delay and each later one comes gapMs after the previous. For
  // TrickleWithinTimeout, "ABCD" with a 400 ms gap ends at 3 × 400 = 1200 ms.
  line.Send(c.input, 0, c.gapMs);
  // Exactly `maximum` bytes plus a guard, so a store past the maximum shows.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.maximum) + 1, 0xEE);
  const std::uint64_t start = clock.MonotonicMs();

  // The return value is the number of bytes stored, checked against stored.
  const int got = port.Read(c.timeoutMs, c.maximum, c.terminator, buffer.data());

  EXPECT_EQ(got, static_cast<int>(c.stored.size()));
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), c.stored);
  EXPECT_EQ(buffer[static_cast<std::size_t>(got)], 0xEE) << "nothing is appended";
  EXPECT_EQ(buffer.back(), 0xEE) << "nothing is stored past the maximum";
  EXPECT_EQ(line.Pending(), c.leftOnLine);
  EXPECT_EQ(clock.MonotonicMs() - start, c.elapsedMs);
}

// In MaximumDropsTheNextByte, "ABCDE" with a maximum of 3 stores "ABC", while "D" is read and
// dropped, leaving one byte. MaximumZeroConsumesOne likewise drops "A" and leaves "B". Cases that
// end on the maximum or the terminator take no time, while those ended by silence take one full
// timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTest,
    ::testing::Values(
        // CR breaks the CR LF match and is not a new start; LF then fails against CR: silence ends
        // it.
        ReadCase{"CrCrLf", "\r\r\n", 0, 500, 10, "\r\n", "\r\r\n", 0, 500},
        ReadCase{"TerminatorIncluded", "AB\r\nX", 0, 500, 10, "\r\n", "AB\r\n", 1, 0},
        ReadCase{"MatchRestartsAfterMismatch", "A\rB\r\nX", 0, 500, 10, "\r\n", "A\rB\r\n", 1, 0},
        ReadCase{"MaximumDropsTheNextByte", "ABCDE", 0, 500, 3, nullptr, "ABC", 1, 0},
        ReadCase{"MaximumZeroConsumesOne", "AB", 0, 500, 0, "\r", "", 1, 0},
        ReadCase{"NoReply", "", 0, 1000, 10, "\r\n", "", 0, 1000},
        ReadCase{"NoTerminator", "A\r\nB", 0, 200, 10, nullptr, "A\r\nB", 0, 200},
        ReadCase{"LongTerminator", "xy\x10\x03\rZ", 0, 200, 10, "\x10\x03\r", "xy\x10\x03\r", 1, 0},
        ReadCase{"LongTerminatorBroken", "\x10\x03x\r", 0, 200, 10, "\x10\x03\r", "\x10\x03x\r", 0,
                 200},
        // An empty terminator matches nothing, not even a zero byte.
        ReadCase{"EmptyTerminator", std::string("A\0B", 3), 0, 200, 10, "", std::string("A\0B", 3),
                 0, 200},
        // Each byte gets its own wait: the whole reply may take far longer than one time-out.
        ReadCase{"TrickleWithinTimeout", "ABCD", 400, 500, 10, "D", "ABCD", 0, 1200},
        ReadCase{"GapLongerThanTimeout", "AB", 600, 500, 10, nullptr, "A", 1, 500}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Read sets its timeout on the open line and keeps it in the port. A read on a closed port still
// stores 75, which the next Open applies while the write constant stays at 1000.
TEST_F(SerialPortTest, ReadTimeoutIsKeptForLaterReadsAndOpens) {
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  std::uint8_t buffer[4];
  EXPECT_EQ(port.Read(250, 4, "\r", buffer), 0);
  EXPECT_EQ(line.Timeouts().readTotalConstant, 250u);
  EXPECT_EQ(port.Timeouts().readTotalConstant, 250u);

  port.Close();
  EXPECT_EQ(port.Read(75, 4, "\r", buffer), 0) << "a closed port reads nothing";
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  EXPECT_EQ(line.TimeoutLog().back().readTotalConstant, 75u) << "the next open applies it";
  EXPECT_EQ(line.TimeoutLog().back().writeTotalConstant, 1000u);
}

// A negative timeout becomes a read constant of zero, and no virtual time passes.
TEST_F(SerialPortTest, NegativeReadTimeoutWaitsNotAtAll) {
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  std::uint8_t buffer[4];
  const std::uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(port.Read(-1, 4, nullptr, buffer), 0);
  EXPECT_EQ(line.Timeouts().readTotalConstant, 0u);
  EXPECT_EQ(clock.MonotonicMs(), start);
}

// A second Open while the port is open returns true without any open attempt, so COM3 keeps its
// mode and COM4 is never opened.
TEST_F(SerialPortTest, OpenTwiceKeepsTheFirstSettings) {
  ASSERT_TRUE(port.Open(Settings(u"COM3", 9600)));
  serial.AddPort(u"COM4");
  EXPECT_TRUE(port.Open(Settings(u"COM4", 19200, 'E', '7', "2")));
  EXPECT_EQ(serial.Attempts().size(), 1u);
  EXPECT_EQ(line.Mode(), "baud=9600 parity=N data=8 stop=1");
  EXPECT_EQ(line.Opens(), 1);
  EXPECT_TRUE(ui.boxes.empty());
}

struct OpenFailureCase {
  const char* name;
  std::u16string portName;
  std::u16string systemText;  // empty: the port is unknown
  std::u16string boxText;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenFailureTest : public SerialPortTest,
                        public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, ShowsTheSystemTextAndThePortName) {
  const OpenFailureCase& c = GetParam();
  // An empty systemText leaves the port without a forced failure, so an empty or unknown name
  // fails with the not-found text. The box text is the system text, a blank line, a space, the
  // port name and a colon, for example "Access is denied.\n\n COM3:".
  if (!c.systemText.empty()) serial.FailOpen(c.portName, c.systemText);

  EXPECT_FALSE(port.Open(Settings(c.portName)));

  EXPECT_FALSE(port.IsOpen());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, c.boxText);
  EXPECT_EQ(ui.boxes[0].caption, u"Error Opening port");
  EXPECT_EQ(ui.boxes[0].buttons, plat::Buttons::Ok);
  EXPECT_FALSE(ui.boxes[0].hasOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"EmptyName", u"", u"",
                        std::u16string(MemorySerial::kNotFoundText) + u"\n\n :"},
        OpenFailureCase{"Refused", u"COM3", u"Access is denied.", u"Access is denied.\n\n COM3:"},
        OpenFailureCase{"Missing", u"COM12", u"",
                        std::u16string(MemorySerial::kNotFoundText) + u"\n\n COM12:"}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

// A failed open leaves the port closed and able to try again; only the failed attempt shows a box.
TEST_F(SerialPortTest, FailedOpenCanBeRetried) {
  serial.FailOpen(u"COM3", u"Busy");
  EXPECT_FALSE(port.Open(Settings(u"COM3")));
  serial.ClearFailure(u"COM3");
  EXPECT_TRUE(port.Open(Settings(u"COM3")));
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(SerialPortTest, PortNameWithoutTerminatorIsCutAtNineUnits) {
  PortSettings s = Settings(u"COM3");
  const std::u16string full = u"ABCDEFGHIJ";  // 10 units: no room for the terminator
  std::memcpy(s.portName, full.data(), sizeof s.portName);
  s.baudRate = 0x00410041;  // reads as "AA" if the name ran on into it

  // With ten units filling portName and no terminator, Open takes only the first nine,
  // "ABCDEFGHI"; no such port exists, so the not-found box follows.
  EXPECT_FALSE(port.Open(s));

  ASSERT_EQ(serial.Attempts().size(), 1u);
  EXPECT_EQ(serial.Attempts()[0].name, u"ABCDEFGHI");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, std::u16string(MemorySerial::kNotFoundText) + u"\n\n ABCDEFGHI:");
}

struct ModeCase {
  std::int32_t baud;
  char parity;
  char dataBits;
  std::array<char, 4> stop;
  std::string mode;
};

// The stop field is read up to its first zero or to its four bytes, whichever comes first, and a
// negative baud is printed as is.
TEST(SerialModeStringTest, FormatsTheFourSettings) {
  const ModeCase cases[] = {
      {9600, 'N', '8', {'1', 0, 0, 0}, "baud=9600 parity=N data=8 stop=1"},
      {19200, 'E', '7', {'1', '.', '5', 0}, "baud=19200 parity=E data=7 stop=1.5"},
      {921600, 'O', '5', {'2', 0, 0, 0}, "baud=921600 parity=O data=5 stop=2"},
      // A full field has no terminator: only its own four bytes are read.
      {110, 'N', '8', {'1', '.', '5', '0'}, "baud=110 parity=N data=8 stop=1.50"},
      {-1, 'N', '8', {'1', 0, 0, 0}, "baud=-1 parity=N data=8 stop=1"},
  };
  for (const ModeCase& c : cases) {
    PortSettings s{};
    s.baudRate = c.baud;
    s.parity = c.parity;
    s.dataBits = c.dataBits;
    std::memcpy(s.stopBits, c.stop.data(), 4);
    s.padding[0] = 'X';  // what follows the field in the record is never part of the text
    s.padding[1] = 'Y';
    EXPECT_EQ(SerialModeString(s), c.mode);
  }
}

TEST_F(SerialPortTest, StopBitsOneAndAHalfReachTheModeString) {
  ASSERT_TRUE(port.Open(Settings(u"COM3", 4800, 'O', '5', "1.5")));
  EXPECT_EQ(line.Mode(), "baud=4800 parity=O data=5 stop=1.5");
}

TEST_F(SerialPortTest, WriteSendsTheBytesAndAlwaysSucceeds) {
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  // A length of 0 sends up to the first zero byte, while a nonzero length sends exactly that many
  // bytes, zeros included.
  EXPECT_TRUE(port.Write("00\r\0junk", 0));  // up to the first zero
  EXPECT_TRUE(port.Write("A\0B", 3));        // an explicit length carries zeros
  // With the line accepting one byte per write, only 'x' of "xyz" is sent, yet Write still returns
  // true.
  line.SetWriteLimit(1);
  EXPECT_TRUE(port.Write("xyz", 0));  // a short write is not reported
  using Bytes = std::vector<std::uint8_t>;
  ASSERT_EQ(line.Writes().size(), 3u);
  EXPECT_EQ(line.Writes()[0], (Bytes{'0', '0', '\r'}));
  EXPECT_EQ(line.Writes()[1], (Bytes{'A', 0, 'B'}));
  EXPECT_EQ(line.Writes()[2], (Bytes{'x'}));
}

// Without an open, Write, Purge and Read never touch the line and record no events; Write still
// returns true and Read returns 0.
TEST_F(SerialPortTest, ClosedPortWritesNothingButReportsSuccess) {
  EXPECT_TRUE(port.Write("S\r", 0));
  port.Purge();
  std::uint8_t buffer[2];
  EXPECT_EQ(port.Read(100, 2, nullptr, buffer), 0);
  EXPECT_TRUE(line.Events().empty());
}

// Purge drops only "old", which has already arrived; "new", due 50 ms later, arrives within the
// 100 ms read, so Read returns 3.
TEST_F(SerialPortTest, PurgeDiscardsWhatHasArrivedOnly) {
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  line.Send("old");
  line.Send("new", 50);
  port.Purge();
  EXPECT_EQ(line.PurgedBytes(), 3u);
  std::uint8_t buffer[8];
  EXPECT_EQ(port.Read(100, 8, nullptr, buffer), 3);
  EXPECT_EQ(std::string(buffer, buffer + 3), "new");
}

TEST_F(SerialPortTest, CloseAndDestructionReleaseTheLine) {
  ASSERT_TRUE(port.Open(Settings(u"COM3")));
  // The second Close does nothing more, so the line counts one close.
  port.Close();
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(line.Closes(), 1);
  {
    // Destroying an open port closes its line, which brings the count to two.
    CSerialPort other(context);
    ASSERT_TRUE(other.Open(Settings(u"COM3")));
  }
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.Closes(), 2);
}

// EnumeratePorts appends after the existing entries and returns only how many it added; an empty
// enumeration returns 0 and leaves the vector as it was.
TEST_F(SerialPortTest, EnumeratePortsAppendsInTheSystemsOrder) {
  serial.SetEnumeration({u"COM1", u"COM3"});
  std::vector<std::u16string> names{u"kept"};
  EXPECT_EQ(port.EnumeratePorts(names), 2);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"kept", u"COM1", u"COM3"}));

  serial.SetEnumeration({});
  EXPECT_EQ(port.EnumeratePorts(names), 0);
  EXPECT_EQ(names.size(), 3u);
}

}  // namespace
