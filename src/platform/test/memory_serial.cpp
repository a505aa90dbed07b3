// The in-memory serial line for tests.
#include "platform/test/memory_serial.h"

#include <algorithm>

namespace plat::test {

// The characters of the view are reinterpreted as raw bytes and handed to the pointer overload
// with the same delay and gap.
void LineEnd::Send(std::string_view bytes, std::uint64_t delayMs, std::uint64_t gapMs) {
  Send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), delayMs, gapMs);
}

void LineEnd::Send(const std::uint8_t* data, std::size_t size, std::uint64_t delayMs,
                   std::uint64_t gapMs) {
  // Bytes sent while the port is closed are dropped here, and Opened also clears the queue, so a
  // reply never carries over from one open to the next.
  if (!open_ || data == nullptr) return;
  // Worked example: at clock 100 with an empty queue, Send("AB", 5, 2) makes A ready at 105 and B
  // at 107. If the last queued byte is ready at 110, A gets 110 and B gets 112.
  std::uint64_t at = clock_.MonotonicMs() + delayMs;
  for (std::size_t i = 0; i < size; ++i) {
    // A line delivers in order: a byte never overtakes one queued before it.
    if (!rx_.empty()) at = std::max(at, rx_.back().readyAtMs);
    rx_.push_back({data[i], at});
    // The gap is added even after the last byte, but `at` is local, so it has no effect beyond
    // this call.
    at += gapMs;
  }
}

void LineEnd::ClearLog() {
  // The open state, the mode, the current time-outs and the receive queue are left untouched, so a
  // test can clear the log mid-session and keep going.
  opens_ = closes_ = purges_ = 0;
  purgedBytes_ = 0;
  timeoutLog_.clear();
  writes_.clear();
  written_.clear();
  events_.clear();
}

void LineEnd::Opened(std::string_view mode, const SerialTimeouts& timeouts) {
  // open_ is set before the peer is told, so any Send the peer makes from OnOpen is queued instead
  // of dropped.
  open_ = true;
  ++opens_;
  rx_.clear();
  mode_ = std::string(mode);
  events_.push_back(LineEvent::Open);
  timeouts_ = timeouts;
  timeoutLog_.push_back(timeouts);
  if (peer_) peer_->OnOpen(mode, *this);
}

void LineEnd::Closed() {
  // open_ is cleared before the peer is told, so anything the peer sends from OnClose is dropped.
  open_ = false;
  ++closes_;
  rx_.clear();
  events_.push_back(LineEvent::Close);
  if (peer_) peer_->OnClose();
}

void LineEnd::ApplyTimeouts(const SerialTimeouts& timeouts) {
  timeouts_ = timeouts;
  timeoutLog_.push_back(timeouts);
  events_.push_back(LineEvent::Timeouts);
}

bool LineEnd::ReadByte(std::uint8_t& byte) {
  // A one-byte read waits the constant plus one per-byte multiplier, as the system's would.
  const std::uint64_t wait =
      std::uint64_t{timeouts_.readTotalConstant} + timeouts_.readTotalMultiplier;
  // Worked example: with a read constant of 50 and a multiplier of 10, wait is 60. At clock 1000,
  // a front byte ready at 1040 moves the clock 40 to 1040 and is returned. A front byte ready at
  // 1070 makes the read fail after moving the clock 60 to 1060, and that byte stays queued for the
  // next read.
  const std::uint64_t now = clock_.MonotonicMs();
  // Send keeps readyAtMs non-decreasing along the queue, so only the front byte needs checking. A
  // byte that is already ready is returned without moving the clock.
  if (!rx_.empty() && rx_.front().readyAtMs <= now + wait) {
    if (rx_.front().readyAtMs > now) clock_.AdvanceMs(rx_.front().readyAtMs - now);
    byte = rx_.front().byte;
    rx_.pop_front();
    return true;
  }
  clock_.AdvanceMs(wait);
  return false;
}

std::size_t LineEnd::Write(const std::uint8_t* data, std::size_t size) {
  // writeLimit_ defaults to the largest size_t, so writes are whole unless a test sets a limit. A
  // zero-byte write is still logged as an empty entry and a Write event.
  const std::size_t accepted = std::min(size, writeLimit_);
  std::vector<std::uint8_t> bytes(data, data + accepted);
  written_.insert(written_.end(), bytes.begin(), bytes.end());
  writes_.push_back(bytes);
  events_.push_back(LineEvent::Write);
  // A short write ends when its time-out runs out.
  if (accepted < size)
    clock_.AdvanceMs(std::uint64_t{timeouts_.writeTotalConstant} +
                     std::uint64_t{timeouts_.writeTotalMultiplier} * size);
  // The peer is called after the clock has moved. Replies it queues with a delay are therefore
  // timed from after any short-write wait, and only the accepted bytes reach it.
  if (peer_ && accepted > 0) peer_->OnReceive(bytes.data(), bytes.size(), *this);
  return accepted;
}

void LineEnd::Purge() {
  ++purges_;
  events_.push_back(LineEvent::Purge);
  // Only what has arrived is in the receive queue; bytes still on their way arrive later.
  const std::uint64_t now = clock_.MonotonicMs();
  // Because the queue is ordered by ready time, the loop stops at the first byte not yet due.
  // Every byte behind that one stays queued as well.
  while (!rx_.empty() && rx_.front().readyAtMs <= now) {
    rx_.pop_front();
    ++purgedBytes_;
  }
}

// The host's handle on an open line.
class MemoryDevice : public SerialDevice {
 public:
  // The device shares ownership of the line with MemorySerial's list.
  explicit MemoryDevice(std::shared_ptr<LineEnd> line) : line_(std::move(line)) {}
  // Destroying the device is the host's close, so each successful Open is paired with exactly one
  // Closed on its line.
  ~MemoryDevice() override { line_->Closed(); }

  void SetTimeouts(const SerialTimeouts& timeouts) override { line_->ApplyTimeouts(timeouts); }
  bool ReadByte(std::uint8_t& byte) override { return line_->ReadByte(byte); }
  std::size_t Write(const std::uint8_t* data, std::size_t size) override {
    // A null buffer returns 0 without touching the line, so no Write event is logged for it.
    if (data == nullptr) return 0;
    return line_->Write(data, size);
  }
  void PurgeReceive() override { line_->Purge(); }

 private:
  std::shared_ptr<LineEnd> line_;
};

LineEnd& MemorySerial::AddPort(std::u16string_view name, LinePeer* peer) {
  // A repeated name reuses its line. A null peer leaves the current peer in place, which is why
  // Line() can call this without unhooking the simulator.
  LineEnd* line = Find(name);
  if (line == nullptr) {
    lines_.push_back(std::make_shared<LineEnd>(std::u16string(name), clock_));
    line = lines_.back().get();
  }
  if (peer) line->SetPeer(peer);
  return *line;
}

LineEnd* MemorySerial::Find(std::u16string_view name) {
  for (auto& line : lines_)
    if (line->Name() == name) return line.get();
  return nullptr;
}

void MemorySerial::FailOpen(std::u16string_view name, std::u16string errorText) {
  // A second call for the same name replaces the earlier error text.
  failures_[std::u16string(name)] = std::move(errorText);
}

void MemorySerial::ClearFailure(std::u16string_view name) {
  // The map's std::less<> comparator allows lookup by string_view without building a
  // std::u16string.
  auto it = failures_.find(name);
  if (it != failures_.end()) failures_.erase(it);
}

void MemorySerial::SetEnumeration(std::vector<std::u16string> names) {
  // The separate flag lets an empty list be set, so the port list can be made empty instead of
  // falling back to the added ports.
  enumerationSet_ = true;
  enumeration_ = std::move(names);
}

std::unique_ptr<SerialDevice> MemorySerial::Open(std::u16string_view name, std::string_view mode,
                                                 const SerialTimeouts& timeouts,
                                                 std::u16string& error) {
  // Every attempt is logged before any check, so failed opens show up in Attempts() too. The
  // entry's succeeded flag is set only at the end, through back().
  attempts_.push_back({std::u16string(name), std::string(mode), false});
  // A scripted failure is checked first, so it wins over both an unknown name and a port that is
  // already open.
  if (auto failure = failures_.find(name); failure != failures_.end()) {
    error = failure->second;
    return nullptr;
  }
  std::shared_ptr<LineEnd> line;
  for (auto& candidate : lines_)
    if (candidate->Name() == name) line = candidate;
  if (!line) {
    error = std::u16string(kNotFoundText);
    return nullptr;
  }
  // A second Open while an earlier device is still alive fails as busy, because only the device's
  // destructor clears open_.
  if (line->IsOpen()) {
    error = std::u16string(kBusyText);
    return nullptr;
  }
  // Opened resets the queue and informs the peer before the device is handed back, so the peer's
  // greeting bytes are already queued when the host first reads.
  line->Opened(mode, timeouts);
  attempts_.back().succeeded = true;
  return std::make_unique<MemoryDevice>(line);
}

int MemorySerial::EnumeratePorts(std::vector<std::u16string>& names) {
  // Names are appended to the caller's vector without clearing it, and the return value counts
  // only the names added by this call.
  int count = 0;
  if (enumerationSet_) {
    for (const auto& name : enumeration_) names.push_back(name), ++count;
  } else {
    for (const auto& line : lines_) names.push_back(line->Name()), ++count;
  }
  return count;
}

}  // namespace plat::test
