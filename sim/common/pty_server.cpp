// The pty pair and the serving loop of the simulator programs.
#include "sim/common/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

namespace simpty {
namespace {

volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gTrigger = 0;

void OnStop(int) {
  gStop = 1;
}
void OnTrigger(int) {
  gTrigger = 1;
}

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t deadline) {
  timespec ts{};
  ts.tv_sec = deadline / 1'000'000'000;
  ts.tv_nsec = deadline % 1'000'000'000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR && !gStop) {
  }
}

int BaudOf(speed_t speed) {
  switch (speed) {
    case B110:
      return 110;
    case B300:
      return 300;
    case B600:
      return 600;
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    case B460800:
      return 460800;
    case B921600:
      return 921600;
    default:
      return 0;
  }
}

struct Pending {
  std::string bytes;
  std::int64_t startNs;
};

}  // namespace

bool Open(const char* program, const std::string& linkPath, Endpoint& endpoint) {
  endpoint.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (endpoint.master < 0 || grantpt(endpoint.master) != 0 || unlockpt(endpoint.master) != 0) {
    std::fprintf(stderr, "%s: pseudo-terminal: %s\n", program, std::strerror(errno));
    return false;
  }
  endpoint.slavePath = ptsname(endpoint.master);
  // Held open for the whole run: once every slave descriptor is closed the
  // master's reads fail with EIO until the driver opens the slave again.
  endpoint.slave = open(endpoint.slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (endpoint.slave < 0) {
    std::fprintf(stderr, "%s: slave: %s\n", program, std::strerror(errno));
    return false;
  }
  termios tio{};
  tcgetattr(endpoint.slave, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(endpoint.slave, TCSANOW, &tio);
  fcntl(endpoint.master, F_SETFL, fcntl(endpoint.master, F_GETFL) | O_NONBLOCK);
  endpoint.portName = endpoint.slavePath.substr(std::strlen("/dev/"));
  if (!linkPath.empty()) {
    unlink(linkPath.c_str());
    if (symlink(endpoint.slavePath.c_str(), linkPath.c_str()) != 0) {
      std::fprintf(stderr, "%s: --link: %s\n", program, std::strerror(errno));
      return false;
    }
    endpoint.linkPath = linkPath;
  }
  return true;
}

void Serve(Endpoint& endpoint, const ServeOptions& options, const Receive& receive,
           const std::function<void()>& trigger) {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnTrigger;
  sigaction(SIGUSR1, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const int master = endpoint.master;
  const int slave = endpoint.slave;
  const bool pace = options.pace;
  const bool stdinTrigger = options.stdinTrigger;
  const double triggerAfter = options.triggerAfter;
  const int baud = options.fallbackBaud;
  std::deque<Pending> output;
  std::size_t sentOfFront = 0;
  std::int64_t rxBusyUntil = 0;  // when the last byte received would have left the wire
  std::int64_t txStart = 0;      // when the front reply's first byte goes out
  bool frontStarted = false;
  const std::int64_t triggerAt =
      triggerAfter >= 0 ? NowNs() + static_cast<std::int64_t>(triggerAfter * 1e9) : -1;
  bool triggered = false;

  // The rate the driver set on the line; 0 when it is not a standard one.
  auto lineRate = [&]() -> int {
    termios t{};
    return tcgetattr(slave, &t) == 0 ? BaudOf(cfgetospeed(&t)) : 0;
  };
  auto byteNs = [&]() -> std::int64_t {
    // Ten bits per character at the rate the driver set on the line.
    int rate = lineRate();
    if (rate <= 0) rate = baud > 0 ? baud : 9600;
    return 10'000'000'000LL / rate;
  };

  while (!gStop) {
    if (gTrigger || (triggerAt >= 0 && !triggered && NowNs() >= triggerAt)) {
      gTrigger = 0;
      triggered = true;
      trigger();
    }
    // Send what is due.
    while (!output.empty()) {
      Pending& front = output.front();
      const std::int64_t now = NowNs();
      if (now < front.startNs) break;
      std::size_t due = front.bytes.size();
      if (pace) {
        if (!frontStarted) txStart = now;
        frontStarted = true;
        // A byte is readable once its last bit has left the wire.
        due = std::min<std::size_t>(front.bytes.size(),
                                    static_cast<std::size_t>((now - txStart) / byteNs()));
      }
      if (due > sentOfFront) {
        const ssize_t n = write(master, front.bytes.data() + sentOfFront, due - sentOfFront);
        if (n > 0) sentOfFront += static_cast<std::size_t>(n);
      }
      if (sentOfFront < front.bytes.size()) break;
      output.pop_front();
      sentOfFront = 0;
      frontStarted = false;
    }

    int timeoutMs = 200;
    if (!output.empty()) {
      const std::int64_t now = NowNs();
      std::int64_t next = output.front().startNs;
      if (pace && frontStarted)
        next = txStart + static_cast<std::int64_t>(sentOfFront + 1) * byteNs();
      if (next > now) {
        // Sleep precisely for short waits; poll for long ones.
        if (next - now < 2'000'000) {
          SleepUntilNs(next);
          continue;
        }
        timeoutMs = static_cast<int>((next - now) / 1'000'000) - 1;
      } else {
        timeoutMs = 0;
      }
    }
    if (triggerAt >= 0 && !triggered) {
      const std::int64_t left = (triggerAt - NowNs()) / 1'000'000;
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left, 0, timeoutMs));
    }
    pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int count = poll(fds, stdinTrigger ? 2 : 1, timeoutMs);
    if (count < 0) continue;  // a signal
    if (stdinTrigger && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] == '\n') trigger();
    }
    if (fds[0].revents & POLLIN) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) {
        // EIO while no slave is open (ours always is) must not spin the loop.
        if (n < 0 && errno == EIO) SleepUntilNs(NowNs() + 10'000'000);
        continue;
      }
      const std::int64_t now = NowNs();
      // With pacing, the bytes arrive one character time apart on a real line.
      if (pace) {
        rxBusyUntil = std::max(rxBusyUntil, now) + n * byteNs();
      } else {
        rxBusyUntil = now;
      }
      const auto replies =
          receive(std::string_view(buffer, static_cast<std::size_t>(n)), lineRate());
      for (const Reply& reply : replies) {
        output.push_back(
            {reply.bytes, rxBusyUntil + static_cast<std::int64_t>(reply.delayMs) * 1'000'000});
      }
    }
  }
  if (!endpoint.linkPath.empty()) unlink(endpoint.linkPath.c_str());
  close(slave);
  close(master);
}

}  // namespace simpty
