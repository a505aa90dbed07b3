// The wire trace: what a support engineer reads, line by line, and the limits
// that keep it from harming the host (size, an unopenable file, off by default).
#include "core/wire_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/serial_port.h"
#include "platform/test/box_only_ui.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "support/scratch_dir.h"
#include "test_family.h"

namespace {

namespace fs = std::filesystem;

// Sets INSTRUMENT_TRACE for one test; an empty value is off on every system.
class TraceVariable {
 public:
  // Setting the variable here and emptying it in the destructor confines tracing to one test, so
  // the later test that expects no trace file finds it off.
  explicit TraceVariable(const std::string& value) { Put(value); }
  ~TraceVariable() { Put(""); }

 private:
  // Each call appends a fresh string instead of reusing the last one, because the environment may
  // still point at an earlier string; a deque's push_back leaves the strings already stored where
  // they are.
  static void Put(const std::string& value) {
    // putenv keeps the string itself: it must outlive the setting, so every
    // one stays here to the end of the process.
    static std::deque<std::string> settings;
    settings.push_back(std::string(WireTrace::kVariable) + "=" + value);
    putenv(settings.back().data());
  }
};

// The trace's lines without their time column, which no test can know.
std::vector<std::string> Events(const fs::path& path) {
  // A relative path opens inside the scratch folder, since ScratchDir makes it the current
  // directory for the test.
  std::ifstream in(path);
  std::vector<std::string> events;
  std::string line;
  // A line such as "  1234 TESTDRV close" matches with optional leading spaces, the digits and one
  // space, and the capture keeps "TESTDRV close".
  const std::regex stamped(R"(^ *[0-9]+ (.*)$)");
  std::smatch m;
  while (std::getline(in, line)) {
    EXPECT_TRUE(std::regex_match(line, m, stamped)) << line;
    events.push_back(m[1]);
  }
  return events;
}

// Answers every write with "OK\r" at once.
class Echo : public plat::test::LinePeer {
 public:
  // Whatever arrives is ignored, so each Write, of any size, gets one three-byte reply.
  void OnReceive(const std::uint8_t*, std::size_t, plat::test::LineEnd& line) override {
    line.Send("OK\r");
  }
};

// Members are built in declaration order, so the scratch folder is current before anything else
// starts, and each member a later one takes by reference, such as the clock for the serial line,
// is already built.
struct TraceEnv {
  test_support::ScratchDir dir;
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  plat::test::BoxOnlyUi boxes;
  WireTrace trace{u"TESTDRV"};
  TracedUi ui{boxes, trace};
  Localisation texts{TestBuiltInStrings()};
  DriverContext context{serial, ui, clock, texts, &trace};
  Echo echo;
};

// The value-initialised record leaves every unset unit zero, so the name ends after "COM1"; these
// values appear in the trace as "baud=9600 parity=N data=8 stop=1".
PortSettings Com1() {
  PortSettings settings{};
  settings.portName[0] = u'C';
  settings.portName[1] = u'O';
  settings.portName[2] = u'M';
  settings.portName[3] = u'1';
  settings.baudRate = 9600;
  settings.parity = 'N';
  settings.dataBits = '8';
  settings.stopBits[0] = '1';
  return settings;
}

TEST(WireTrace, BytesShowTextWithEscapesAndHex) {
  // The second case needs its explicit length 5 because the NUL byte would end the literal; the
  // empty case keeps a space after the bar, as the zero-byte read in the trace below does.
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"S\r", R"("S\r" | 53 0D)"},
      {std::string("\xFF\x00\"\\\n", 5), R"("\xFF\x00\"\\\n" | FF 00 22 5C 0A)"},
      {"", R"("" | )"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WireTrace::Bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                               c.bytes.size()),
              c.shown);
  }
}

// The variable is set after env's WireTrace is built and the trace is still written, so this test
// depends on the variable being read after construction.
TEST(WireTrace, AnExchangeATimeOutABoxAndTheCloseAreTraced) {
  TraceEnv env;
  TraceVariable on((env.dir.Path() / "trace.log").string());
  env.serial.AddPort(u"COM1", &env.echo);
  CSerialPort port(env.context);
  ASSERT_TRUE(port.Open(Com1()));
  port.Purge();
  port.Write("S\r", 2);
  std::uint8_t reply[16];
  EXPECT_EQ(port.Read(1000, 16, "\r", reply), 3);
  EXPECT_EQ(port.Read(250, 16, "\r", reply), 0);  // nothing more comes
  ShowInstrumentError(env.context, u"Instrument Is Not Connected");
  port.Close();
  EXPECT_EQ(Events("trace.log"),
            (std::vector<std::string>{
                R"(TESTDRV open COM1 "baud=9600 parity=N data=8 stop=1" done)",
                "TESTDRV purge receive queue",
                R"(TESTDRV -> 2 bytes "S\r" | 53 0D)",
                R"(TESTDRV <- 3 bytes "OK\r" | 4F 4B 0D (wait 1000 ms per byte, ended at the terminator))",
                R"(TESTDRV <- 0 bytes "" |  (wait 250 ms per byte, TIMED OUT))",
                "TESTDRV instrument error: Instrument Is Not Connected",
                R"(TESTDRV box "Instrument Error" "Instrument Is Not Connected" answered OK)",
                "TESTDRV close",
            }));
}

// COM9 is never added to the memory serial, so the first open fails and shows a box before COM1 is
// added; the five events are that failure, the box, the second open, the one-byte write and the
// read.
TEST(WireTrace, AFailedOpenAndAReadEndedByTheMaximumAreTraced) {
  TraceEnv env;
  TraceVariable on("trace.log");
  CSerialPort port(env.context);
  PortSettings missing = Com1();
  missing.portName[3] = u'9';
  EXPECT_FALSE(port.Open(missing));
  env.serial.AddPort(u"COM1", &env.echo);
  ASSERT_TRUE(port.Open(Com1()));
  port.Write("x", 1);
  std::uint8_t reply[2];
  // No terminator and a maximum of 2 stop the read after "OK", leaving the echo's carriage return
  // unread.
  EXPECT_EQ(port.Read(100, 2, nullptr, reply), 2);
  const std::vector<std::string> events = Events("trace.log");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], R"(TESTDRV open COM9 "baud=9600 parity=N data=8 stop=1" FAILED: )" +
                           std::string("The system cannot find the file specified."));
  EXPECT_EQ(events[1].rfind(R"(TESTDRV box "Error Opening port")", 0), 0u) << events[1];
  EXPECT_EQ(events[4], R"(TESTDRV <- 2 bytes "OK" | 4F 4B (wait 100 ms per byte, ended at the maximum count))");
}

// No TraceVariable here: the previous test's destructor left the variable empty, and the empty
// scratch folder shows no trace file was even created.
TEST(WireTrace, OffWithoutTheVariableAndNothingIsWritten) {
  TraceEnv env;
  env.serial.AddPort(u"COM1", &env.echo);
  CSerialPort port(env.context);
  ASSERT_TRUE(port.Open(Com1()));
  port.Write("S\r", 2);
  EXPECT_FALSE(env.trace.On());
  EXPECT_TRUE(fs::is_empty(env.dir.Path()));
}

TEST(WireTrace, AnUnopenableFileLeavesTheDriverWorking) {
  TraceEnv env;
  TraceVariable on((env.dir.Path() / "no-such-folder" / "trace.log").string());
  env.serial.AddPort(u"COM1", &env.echo);
  CSerialPort port(env.context);
  // Stderr is captured across the open, write and read, so one message for three events shows the
  // failure is reported once.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(port.Open(Com1()));
  port.Write("S\r", 2);
  std::uint8_t reply[16];
  EXPECT_EQ(port.Read(1000, 16, "\r", reply), 3);
  const std::string said = testing::internal::GetCapturedStderr();
  // Said once, not once per line.
  EXPECT_EQ(said, "TESTDRV: cannot open the trace file " +
                      (env.dir.Path() / "no-such-folder" / "trace.log").string() +
                      " named by INSTRUMENT_TRACE; no trace is kept\n");
}

TEST(WireTrace, RollsOverToTheOldFileAtItsLimit) {
  TraceEnv env;
  TraceVariable on("trace.log");
  env.serial.AddPort(u"COM1", &env.echo);
  CSerialPort port(env.context);
  ASSERT_TRUE(port.Open(Com1()));
  // The last check puts the old file within 5000 bytes of the limit, a little more than one such
  // line, so it was filled nearly to the limit before the roll.
  const std::string block(1000, 'a');
  // Each write line is about 4 KiB: 3 bytes of hex and one of text per byte.
  for (int i = 0; i < 2000; ++i) port.Write(block.data(), block.size());
  ASSERT_TRUE(fs::exists("trace.log.old"));
  EXPECT_LE(fs::file_size("trace.log"), WireTrace::kRollOverBytes);
  EXPECT_LE(fs::file_size("trace.log.old"), WireTrace::kRollOverBytes);
  EXPECT_GT(fs::file_size("trace.log.old"), WireTrace::kRollOverBytes - 5000);
}

}  // namespace

namespace {

// The traced operator forwards what the backend says of itself.
class ClosedInput : public plat::test::BoxOnlyUi {
 public:
  bool OperatorCanAnswer() const override { return false; }
};

// No TraceEnv here, so only the forwarding of OperatorCanAnswer is checked.
TEST(WireTrace, TheTracedOperatorForwardsWhetherAnyoneCanAnswer) {
  WireTrace trace(u"TESTDRV");
  ClosedInput closed;
  plat::test::BoxOnlyUi open;
  EXPECT_FALSE(TracedUi(closed, trace).OperatorCanAnswer());
  EXPECT_TRUE(TracedUi(open, trace).OperatorCanAnswer());
}

}  // namespace
