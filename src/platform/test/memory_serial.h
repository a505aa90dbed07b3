// The in-memory serial line for tests: named ports whose far end is a
// simulator (a LinePeer), virtual time from a FakeClock, and a record of
// everything the host did to each port.
//
//   plat::test::FakeClock clock;
//   plat::test::MemorySerial serial(clock);
//   MySimulator sim;                                  // implements LinePeer
//   auto& line = serial.AddPort(u"COM3", &sim);       // listed and openable
//   ... run the driver with `serial` and `clock` in its DriverContext ...
//   EXPECT_EQ(line.WrittenText(), "00\r");
//
// Time is virtual: a ReadByte with nothing readable advances the clock by the
// read time-out and fails; a reply sent with a delay becomes readable when the
// clock reaches it, so a reply later than the driver's time-out lands after
// the read gave up and is discarded by the next purge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial.h"
#include "platform/test/fake_clock.h"

namespace plat::test {

class LineEnd;

// The far end of a line: an instrument simulator.
class LinePeer {
 public:
  virtual ~LinePeer() = default;
  // The bytes of one host Write; reply with line.Send().
  virtual void OnReceive(const std::uint8_t* data, std::size_t size, LineEnd& line) = 0;
  // The host opened the port with `mode` ("baud=9600 parity=N data=8 stop=1").
  virtual void OnOpen(std::string_view mode, LineEnd& line) {
    (void)mode;
    (void)line;
  }
  virtual void OnClose() {}
};

enum class LineEvent { Open, Timeouts, Write, Purge, Close };

// One named port: the far end's side of the line and the log of the host's calls.
// It outlives opens and closes, so a test can read the log after the driver closed the port.
class LineEnd {
 public:
  LineEnd(std::u16string name, FakeClock& clock) : name_(std::move(name)), clock_(clock) {}

  // Queues bytes for the host: the first becomes readable `delayMs` of virtual
  // time from now, each further one `gapMs` after the one before. Bytes keep
  // their order behind those already queued. Dropped while the port is closed.
  void Send(std::string_view bytes, std::uint64_t delayMs = 0, std::uint64_t gapMs = 0);
  void Send(const std::uint8_t* data, std::size_t size, std::uint64_t delayMs = 0,
            std::uint64_t gapMs = 0);
  std::uint64_t NowMs() const { return clock_.MonotonicMs(); }

  void SetPeer(LinePeer* peer) { peer_ = peer; }
  // Accepts at most `bytes` per host Write (a short write that waits out the
  // write time-out); the rest never reaches the peer.
  void SetWriteLimit(std::size_t bytes) { writeLimit_ = bytes; }

  const std::u16string& Name() const { return name_; }
  bool IsOpen() const { return open_; }
  int Opens() const { return opens_; }
  int Closes() const { return closes_; }
  int Purges() const { return purges_; }
  // Bytes that were readable when a purge discarded them.
  std::size_t PurgedBytes() const { return purgedBytes_; }
  // The mode string and time-outs of the last open / the last time-outs applied.
  const std::string& Mode() const { return mode_; }
  const SerialTimeouts& Timeouts() const { return timeouts_; }
  const std::vector<SerialTimeouts>& TimeoutLog() const { return timeoutLog_; }
  // Each host Write as it reached the line, and all of them as one byte log.
  const std::vector<std::vector<std::uint8_t>>& Writes() const { return writes_; }
  const std::vector<std::uint8_t>& Written() const { return written_; }
  std::string WrittenText() const { return std::string(written_.begin(), written_.end()); }
  const std::vector<LineEvent>& Events() const { return events_; }
  // Bytes queued for the host, readable now or still on their way.
  std::size_t Pending() const { return rx_.size(); }
  // Forgets the write log, events and counters (not the queue or the open state).
  void ClearLog();

 private:
  friend class MemoryDevice;
  friend class MemorySerial;

  struct Queued {
    std::uint8_t byte;
    std::uint64_t readyAtMs;
  };

  void Opened(std::string_view mode, const SerialTimeouts& timeouts);
  void Closed();
  void ApplyTimeouts(const SerialTimeouts& timeouts);
  bool ReadByte(std::uint8_t& byte);
  std::size_t Write(const std::uint8_t* data, std::size_t size);
  void Purge();

  std::u16string name_;
  FakeClock& clock_;
  LinePeer* peer_ = nullptr;
  std::size_t writeLimit_ = std::numeric_limits<std::size_t>::max();
  bool open_ = false;
  int opens_ = 0;
  int closes_ = 0;
  int purges_ = 0;
  std::size_t purgedBytes_ = 0;
  std::string mode_;
  SerialTimeouts timeouts_;
  std::vector<SerialTimeouts> timeoutLog_;
  std::vector<std::vector<std::uint8_t>> writes_;
  std::vector<std::uint8_t> written_;
  std::vector<LineEvent> events_;
  std::deque<Queued> rx_;
};

class MemorySerial : public SerialSystem {
 public:
  static constexpr std::u16string_view kNotFoundText =
      u"The system cannot find the file specified.";
  static constexpr std::u16string_view kBusyText = u"Access is denied.";

  explicit MemorySerial(FakeClock& clock) : clock_(clock) {}

  // Adds an openable port, listed by EnumeratePorts in the order of adding;
  // `peer` (may be null) answers on its line. Adding a name again returns its line.
  LineEnd& AddPort(std::u16string_view name, LinePeer* peer = nullptr);
  // The line of an added port; null for an unknown name.
  LineEnd* Find(std::u16string_view name);
  // The line of an added port (adds it when unknown).
  LineEnd& Line(std::u16string_view name) { return AddPort(name); }

  // Opening `name` fails with `errorText` (even for an added port) until cleared.
  void FailOpen(std::u16string_view name, std::u16string errorText);
  void ClearFailure(std::u16string_view name);
  // Replaces what EnumeratePorts lists (the added ports by default); names need not be openable.
  void SetEnumeration(std::vector<std::u16string> names);

  struct OpenAttempt {
    std::u16string name;
    std::string mode;
    bool succeeded;
  };
  // Every Open call, in order.
  const std::vector<OpenAttempt>& Attempts() const { return attempts_; }

  // Unknown names fail with kNotFoundText, ports already open with kBusyText.
  std::unique_ptr<SerialDevice> Open(std::u16string_view name, std::string_view mode,
                                     const SerialTimeouts& timeouts,
                                     std::u16string& error) override;
  int EnumeratePorts(std::vector<std::u16string>& names) override;

 private:
  FakeClock& clock_;
  std::vector<std::shared_ptr<LineEnd>> lines_;  // in order of adding
  std::map<std::u16string, std::u16string, std::less<>> failures_;
  bool enumerationSet_ = false;
  std::vector<std::u16string> enumeration_;
  std::vector<OpenAttempt> attempts_;
};

}  // namespace plat::test
