// The pseudo-terminal side of the simulator programs: the pty pair, and the
// serving loop that feeds the bytes the driver writes to a simulated
// instrument and sends its replies back, paced at the line rate on request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace simpty {

struct Reply {
  std::string bytes;
  std::uint64_t delayMs = 0;  // after the last byte received would have left the wire
};

struct Endpoint {
  int master = -1;
  int slave = -1;         // held open for the whole run
  std::string slavePath;  // "/dev/pts/5"
  std::string portName;   // "pts/5"
  std::string linkPath;   // a symbolic link to the slave, removed at the end
};

// Opens the pty pair (raw, 9600 bit/s until the driver sets its rate) and the
// link when `linkPath` is not empty; false with a message on stderr.
bool Open(const char* program, const std::string& linkPath, Endpoint& endpoint);

struct ServeOptions {
  bool pace = false;          // ten bits per character at the rate the driver set
  bool stdinTrigger = false;  // a line on stdin starts a measurement; end of input stops
  double triggerAfter = -1;   // seconds after the start, once; < 0 never
  int fallbackBaud = 9600;    // pacing rate when the line's is not a standard one
};

// Bytes from the driver, and the line's rate (0 when not a standard one); the replies.
using Receive = std::function<std::vector<Reply>(std::string_view bytes, int lineRate)>;

// Serves until SIGTERM or SIGINT (SIGUSR1 calls `trigger`), then closes the
// endpoint and removes its link.
void Serve(Endpoint& endpoint, const ServeOptions& options, const Receive& receive,
           const std::function<void()>& trigger);

}  // namespace simpty
