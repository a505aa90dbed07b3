// The pseudo-terminal side of the instrument simulators: a raw pty whose slave
// the driver opens as its serial port. Replies go out after their delays and,
// with pacing, one character time apart at the rate the driver set on the line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simpty {

struct Reply {
  std::string bytes;
  std::uint64_t delayMs = 0;  // after the last byte received would have left the wire
};

// An instrument's replies (any type with `bytes` and `delayMs`) as the server's.
template <class InstrumentReply>
std::vector<Reply> ToReplies(const std::vector<InstrumentReply>& replies) {
  std::vector<Reply> out;
  out.reserve(replies.size());
  for (const InstrumentReply& reply : replies) out.push_back({reply.bytes, reply.delayMs});
  return out;
}

// Nanoseconds on the monotonic clock the serving loop keeps its times in.
std::int64_t NowNs();

struct Handlers {
  // Bytes as they arrive; the replies they complete.
  std::function<std::vector<Reply>(std::string_view bytes)> receive;
  // Every turn of the loop, before anything else; returns the NowNs() time
  // the next turn is due by, or -1 for none. May be empty.
  std::function<std::int64_t()> turn;
  // Each line read from stdin, without its line feed (only when reading stdin).
  std::function<void(std::string_view line)> stdinLine;
};

// Installs the handlers of SIGTERM and SIGINT (end the loop) and of SIGUSR1,
// whose arrivals TakeUserSignal() reports; ignores SIGPIPE.
void InstallSignals();
// True once for every SIGUSR1 that arrived since the last call.
bool TakeUserSignal();

class PtyServer {
 public:
  // `program` names the messages on stderr.
  explicit PtyServer(std::string program) : program_(std::move(program)) {}
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Opens the pseudo-terminal in raw mode at 9600 bit/s and, with `linkPath`,
  // links it there; false (with a message) when it cannot.
  bool Open(const std::string& linkPath);
  // Appends every chunk heard ("R" and its bytes in hex) and sent ("S") to
  // `path`, one line each; false (with a message) when it cannot be opened.
  bool LogWire(const std::string& path);
  const std::string& Program() const { return program_; }
  // The slave's name without "/dev/" ("pts/5").
  const std::string& PortName() const { return portName_; }
  // The rate the driver set on the line; 0 when it is not a standard one.
  int LineRate() const;
  // Serves until SIGTERM or SIGINT, or until stdin ends when `readStdin`.
  // `fallbackRate` paces a line set to a rate that is not a standard one.
  void Serve(bool pace, int fallbackRate, bool readStdin, const Handlers& handlers);

 private:
  std::string program_;
  std::string linkPath_;
  std::string portName_;
  int master_ = -1;
  int slave_ = -1;
  std::FILE* wireLog_ = nullptr;
  void Log(char direction, const char* bytes, std::size_t size);
};

}  // namespace simpty
