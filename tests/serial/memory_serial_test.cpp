// The in-memory serial line and the virtual clock that the driver tests are built on.
#include "platform/test/memory_serial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test/fake_clock.h"

namespace {

using plat::test::FakeClock;
using plat::test::LineEnd;
using plat::test::LineEvent;
using plat::test::LinePeer;
using plat::test::MemorySerial;

// Answers every write with "<bytes>!" after a set delay; notes opens and closes.
class DelayedEcho : public LinePeer {
 public:
  // delayMs_ is handed to every reply's Send; zero makes the echo arrive with no wait, which
  // RecordsWhatTheHostDid relies on.
  explicit DelayedEcho(std::uint64_t delayMs) : delayMs_(delayMs) {}
  // Echoes the received bytes with one '!' appended, so a write of "ab" queues the three bytes
  // "ab!" on the line.
  void OnReceive(const std::uint8_t* data, std::size_t size, LineEnd& line) override {
    std::string reply(reinterpret_cast<const char*>(data), size);
    line.Send(reply + "!", delayMs_);
  }
  // Each open records its mode string and queues "hello" at once, so a test's first read sees
  // those five bytes before any reply to its own writes.
  void OnOpen(std::string_view mode, LineEnd& line) override {
    modes.emplace_back(mode);
    line.Send("hello");
  }
  void OnClose() override { ++closes; }

  std::vector<std::string> modes;
  int closes = 0;

 private:
  std::uint64_t delayMs_;
};

// Reads one byte at a time until ReadByte fails, so it returns only after one read has waited out
// the device's timeout with nothing arriving; on the fake clock that wait moves virtual time
// forward.
std::string ReadAll(plat::SerialDevice& device) {
  std::string got;
  std::uint8_t byte;
  while (device.ReadByte(byte)) got.push_back(static_cast<char>(byte));
  return got;
}

// Sets only the total read constant; every other field keeps the default that SerialTimeouts gives
// it.
plat::SerialTimeouts ReadTimeout(std::uint32_t ms) {
  plat::SerialTimeouts t;
  t.readTotalConstant = ms;
  return t;
}

class MemorySerialTest : public ::testing::Test {
 protected:
  FakeClock clock;
  MemorySerial serial{clock};
  std::u16string error;

  // On failure the returned pointer is empty and the reason is left in error, which the
  // OpenFailures test checks.
  std::unique_ptr<plat::SerialDevice> Open(std::u16string_view name, std::uint32_t readMs = 100) {
    return serial.Open(name, "baud=9600 parity=N data=8 stop=1", ReadTimeout(readMs), error);
  }
};

// Traced with a 1500 ms reply delay and a 1000 ms read timeout: "Q!" written at time T is due at
// T+1500, so the read gives up at T+1000 with both bytes still pending. The first purge finds
// nothing that has arrived, and only after 500 more ms does the purge drop the two bytes.
TEST_F(MemorySerialTest, LateReplyLandsAfterTheReadGaveUpAndThePurgeDiscardsIt) {
  DelayedEcho peer(1500);
  LineEnd& line = serial.AddPort(u"COM1", &peer);
  auto device = Open(u"COM1", 1000);
  ASSERT_TRUE(device);
  ASSERT_EQ(ReadAll(*device), "hello");  // then one time-out of silence
  const std::uint64_t sent = clock.MonotonicMs();
  device->Write(reinterpret_cast<const std::uint8_t*>("Q"), 1);

  std::uint8_t byte;
  EXPECT_FALSE(device->ReadByte(byte));
  // The failed read used up exactly the whole 1000 ms timeout.
  EXPECT_EQ(clock.MonotonicMs(), sent + 1000);
  EXPECT_EQ(line.Pending(), 2u) << "the reply is still on its way";

  device->PurgeReceive();  // too early: nothing has arrived
  EXPECT_EQ(line.PurgedBytes(), 0u);
  clock.AdvanceMs(500);
  device->PurgeReceive();
  EXPECT_EQ(line.PurgedBytes(), 2u);
  EXPECT_FALSE(device->ReadByte(byte));
}

// The reply is due at sent+300, inside the 1000 ms timeout, so ReadByte waits only until the byte
// arrives rather than for the full timeout.
TEST_F(MemorySerialTest, ByteWaitingWithinTheTimeoutIsReadWhenItArrives) {
  DelayedEcho peer(300);
  serial.AddPort(u"COM1", &peer);
  auto device = Open(u"COM1", 1000);
  ASSERT_EQ(ReadAll(*device), "hello");
  const std::uint64_t sent = clock.MonotonicMs();
  device->Write(reinterpret_cast<const std::uint8_t*>("Q"), 1);
  std::uint8_t byte = 0;
  ASSERT_TRUE(device->ReadByte(byte));
  EXPECT_EQ(byte, 'Q');
  EXPECT_EQ(clock.MonotonicMs(), sent + 300);
}

// "second" has no delay yet is read after "first", which is delayed 200 ms: bytes come out in the
// order they were sent.
TEST_F(MemorySerialTest, BytesKeepTheirOrderWhateverTheirDelays) {
  LineEnd& line = serial.AddPort(u"COM1");
  auto device = Open(u"COM1", 1000);
  line.Send("first", 200);
  line.Send("second");
  EXPECT_EQ(ReadAll(*device), "firstsecond");
}

// Events record only what the host did, in call order; the peer's echoes add no entries, and
// resetting the device adds the final Close.
TEST_F(MemorySerialTest, RecordsWhatTheHostDid) {
  DelayedEcho peer(0);
  LineEnd& line = serial.AddPort(u"COM2", &peer);
  auto device = Open(u"COM2");
  ASSERT_TRUE(device);
  device->SetTimeouts(ReadTimeout(42));
  device->Write(reinterpret_cast<const std::uint8_t*>("ab"), 2);
  device->Write(reinterpret_cast<const std::uint8_t*>("c"), 1);
  device->PurgeReceive();
  // Destroying the device closes the line, which also reaches the peer's OnClose.
  device.reset();

  EXPECT_EQ(line.WrittenText(), "abc");
  ASSERT_EQ(line.Writes().size(), 2u);
  EXPECT_EQ(line.Writes()[1], std::vector<std::uint8_t>{'c'});
  EXPECT_EQ(line.Mode(), "baud=9600 parity=N data=8 stop=1");
  EXPECT_EQ(line.Timeouts().readTotalConstant, 42u);
  EXPECT_EQ(line.Events(),
            (std::vector<LineEvent>{LineEvent::Open, LineEvent::Timeouts, LineEvent::Write,
                                    LineEvent::Write, LineEvent::Purge, LineEvent::Close}));
  EXPECT_EQ(line.Purges(), 1);
  EXPECT_EQ(line.PurgedBytes(), 5u + 3u + 2u) << "hello, ab!, c!";
  EXPECT_EQ(peer.modes, std::vector<std::string>{"baud=9600 parity=N data=8 stop=1"});
  EXPECT_EQ(peer.closes, 1);
  EXPECT_FALSE(line.IsOpen());
}

// The five recorded attempts are COM9, COM2, COM1, the busy COM1 and the reopened COM1; failed
// opens are recorded too.
TEST_F(MemorySerialTest, OpenFailures) {
  serial.AddPort(u"COM1");
  serial.AddPort(u"COM2");
  serial.FailOpen(u"COM2", u"The device is not ready.");

  EXPECT_FALSE(Open(u"COM9"));
  EXPECT_EQ(error, MemorySerial::kNotFoundText);
  EXPECT_FALSE(Open(u"COM2"));
  EXPECT_EQ(error, u"The device is not ready.");

  auto first = Open(u"COM1");
  ASSERT_TRUE(first);
  EXPECT_FALSE(Open(u"COM1")) << "a port opens once";
  EXPECT_EQ(error, MemorySerial::kBusyText);
  // Releasing the first device frees COM1, so the next open succeeds.
  first.reset();
  EXPECT_TRUE(Open(u"COM1"));

  ASSERT_EQ(serial.Attempts().size(), 5u);
  EXPECT_EQ(serial.Attempts()[1].name, u"COM2");
  EXPECT_FALSE(serial.Attempts()[1].succeeded);
  EXPECT_TRUE(serial.Attempts()[4].succeeded);
}

// Bytes sent while no device is open are not kept for a later open.
TEST_F(MemorySerialTest, BytesSentToAClosedPortAreLost) {
  LineEnd& line = serial.AddPort(u"COM1");
  line.Send("lost");
  auto device = Open(u"COM1");
  std::uint8_t byte;
  EXPECT_FALSE(device->ReadByte(byte));
}

// Adding COM1 a second time does not list it twice, and the names keep the order in which they
// were first added; SetEnumeration replaces the whole list, so the added ports no longer appear.
TEST_F(MemorySerialTest, EnumerationListsAddedPortsUnlessReplaced) {
  serial.AddPort(u"COM1");
  serial.AddPort(u"COM10");
  serial.AddPort(u"COM1");
  std::vector<std::u16string> names;
  EXPECT_EQ(serial.EnumeratePorts(names), 2);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"COM1", u"COM10"}));
  serial.SetEnumeration({u"COM5"});
  names.clear();
  EXPECT_EQ(serial.EnumeratePorts(names), 1);
  EXPECT_EQ(names, std::vector<std::u16string>{u"COM5"});
}

// As the expectations show, monotonic time starts at zero here: 1500 + 600 = 2100, and the -5
// sleep is recorded but adds nothing. Now moves by whole seconds, 1000 + 2 after 2100 ms; after
// SetNow(50), the 999 ms advance is under a second and leaves 50.
TEST(FakeClockTest, SleepsAdvanceVirtualTimeAndAreRecorded) {
  FakeClock clock(1000);
  clock.SleepMs(1500);
  clock.SleepMs(-5);
  clock.AdvanceMs(600);
  EXPECT_EQ(clock.MonotonicMs(), 2100u);
  EXPECT_EQ(clock.Now(), 1002);
  EXPECT_EQ(clock.Sleeps(), (std::vector<int>{1500, -5}));
  EXPECT_EQ(clock.TotalSleptMs(), 1500u);
  clock.SetNow(50);
  clock.AdvanceMs(999);
  EXPECT_EQ(clock.Now(), 50);
  EXPECT_EQ(clock.MonotonicMs(), 3099u);
}

}  // namespace
