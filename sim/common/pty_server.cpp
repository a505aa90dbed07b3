// The simulators' pseudo-terminal loop: reading, answering and pacing.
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
volatile sig_atomic_t gUserSignals = 0;

void OnStop(int) {
  gStop = 1;
}
void OnUser(int) {
  gUserSignals = gUserSignals + 1;
}

// Takes an absolute monotonic deadline in nanoseconds, so retrying after a signal does not
// lengthen the wait; for example, 2,500,000,000 becomes 2 s plus 500,000,000 ns. It stops retrying
// once a stop has been requested.
void SleepUntilNs(std::int64_t deadline) {
  timespec ts{};
  ts.tv_sec = deadline / 1'000'000'000;
  ts.tv_nsec = deadline % 1'000'000'000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR && !gStop) {
  }
}

// Returns 0 for any speed code missing from the table, such as B0; byteNs then uses the fallback
// rate instead.
int BaudOf(speed_t speed) {
  constexpr std::pair<speed_t, int> kRates[] = {
      {B110, 110},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},
      {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
      {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const auto& [code, rate] : kRates) {
    if (code == speed) return rate;
  }
  return 0;
}

// A reply waiting to be written; none of its bytes go out before startNs on the monotonic clock.
struct Pending {
  std::string bytes;
  std::int64_t startNs;
};

}  // namespace

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The handlers are installed without SA_RESTART, so a signal interrupts poll and the loop checks
// gStop at once. Ignoring SIGPIPE turns a broken write into an error return instead of ending the
// process.
void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnUser;
  sigaction(SIGUSR1, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Consumes one SIGUSR1 per call, so two signals between calls give two true results.
bool TakeUserSignal() {
  if (gUserSignals == 0) return false;
  gUserSignals = gUserSignals - 1;
  return true;
}

// Also removes the link that Open made, so no dangling link is left behind.
PtyServer::~PtyServer() {
  if (wireLog_ != nullptr) std::fclose(wireLog_);
  if (!linkPath_.empty()) unlink(linkPath_.c_str());
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtyServer::LogWire(const std::string& path) {
  wireLog_ = std::fopen(path.c_str(), "a");
  if (wireLog_ == nullptr) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program_.c_str(), path.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// Writes one line per transfer: the direction letter, then each byte as two hex digits, so 'S'
// with "\r\n" gives "S 0D 0A". Flushing after every line keeps the log complete if the process is
// killed.
void PtyServer::Log(char direction, const char* bytes, std::size_t size) {
  if (wireLog_ == nullptr) return;
  std::fputc(direction, wireLog_);
  for (std::size_t i = 0; i < size; ++i) {
    std::fprintf(wireLog_, " %02X", static_cast<unsigned char>(bytes[i]));
  }
  std::fputc('\n', wireLog_);
  std::fflush(wireLog_);
}

bool PtyServer::Open(const std::string& linkPath) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    std::perror((program_ + ": pseudo-terminal").c_str());
    return false;
  }
  const std::string slavePath = ptsname(master_);
  // Held open for the whole run: once every slave descriptor is closed the
  // master's reads fail with EIO until the driver opens the slave again.
  slave_ = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    std::perror((program_ + ": slave").c_str());
    return false;
  }
  // The line starts raw at 9600; the driver may change the rate later, and LineRate reads it back.
  termios tio{};
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(slave_, TCSANOW, &tio);
  // With a non-blocking master, write may send only part of a reply; Serve keeps the rest through
  // sentOfFront.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // For example, "/dev/pts/3" gives "pts/3".
  portName_ = slavePath.substr(std::strlen("/dev/"));
  if (!linkPath.empty()) {
    // Removing an old link first keeps symlink from failing when it already exists.
    unlink(linkPath.c_str());
    if (symlink(slavePath.c_str(), linkPath.c_str()) != 0) {
      std::perror((program_ + ": --link").c_str());
      return false;
    }
    linkPath_ = linkPath;
  }
  return true;
}

int PtyServer::LineRate() const {
  termios t{};
  return tcgetattr(slave_, &t) == 0 ? BaudOf(cfgetospeed(&t)) : 0;
}

void PtyServer::Serve(bool pace, int fallbackRate, bool readStdin, const Handlers& handlers) {
  std::deque<Pending> output;
  std::size_t sentOfFront = 0;
  std::int64_t rxBusyUntil = 0;  // when the last byte received would have left the wire
  std::int64_t txStart = 0;      // when the front reply's first byte goes out
  bool frontStarted = false;
  std::string stdinLine;

  // At 9600, one character takes 10,000,000,000 / 9600 = 1,041,666 ns.
  auto byteNs = [&]() -> std::int64_t {
    // Ten bits per character at the rate the driver set on the line.
    int rate = LineRate();
    if (rate <= 0) rate = fallbackRate > 0 ? fallbackRate : 9600;
    return 10'000'000'000LL / rate;
  };

  while (!gStop) {
    const std::int64_t turnDue = handlers.turn ? handlers.turn() : -1;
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
        const ssize_t n = write(master_, front.bytes.data() + sentOfFront, due - sentOfFront);
        if (n > 0) {
          Log('S', front.bytes.data() + sentOfFront, static_cast<std::size_t>(n));
          sentOfFront += static_cast<std::size_t>(n);
        }
      }
      // A reply that is not fully sent holds back all the replies queued after it.
      if (sentOfFront < front.bytes.size()) break;
      output.pop_front();
      sentOfFront = 0;
      frontStarted = false;
    }

    // Without anything queued, the loop still wakes every 200 ms to check gStop and the turn
    // handler.
    int timeoutMs = 200;
    if (!output.empty()) {
      const std::int64_t now = NowNs();
      std::int64_t next = output.front().startNs;
      if (pace && frontStarted) {
        // With pacing, the next wake-up is the time the next unsent byte falls due.
        next = txStart + static_cast<std::int64_t>(sentOfFront + 1) * byteNs();
      }
      if (next > now) {
        // Sleep precisely for short waits; poll for long ones.
        if (next - now < 2'000'000) {
          SleepUntilNs(next);
          continue;
        }
        // One millisecond is taken off so that poll wakes early rather than late.
        timeoutMs = static_cast<int>((next - now) / 1'000'000) - 1;
      } else {
        timeoutMs = 0;
      }
    }
    // The turn handler's deadline can only shorten the timeout; a deadline already past gives 0.
    if (turnDue >= 0) {
      const std::int64_t left = (turnDue - NowNs()) / 1'000'000;
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left, 0, timeoutMs));
    }
    pollfd fds[2] = {{master_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int count = poll(fds, readStdin ? 2 : 1, timeoutMs);
    if (count < 0) continue;  // a signal
    if (readStdin && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      // End of input or an error on stdin ends Serve.
      if (n <= 0) break;
      // A line can arrive across several reads; stdinLine keeps the unfinished part until its
      // '\n'.
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          stdinLine.push_back(buffer[i]);
          continue;
        }
        if (handlers.stdinLine) handlers.stdinLine(stdinLine);
        stdinLine.clear();
      }
    }
    if (fds[0].revents & POLLIN) {
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        // EIO while no slave is open (ours always is) must not spin the loop.
        if (n < 0 && errno == EIO) SleepUntilNs(NowNs() + 10'000'000);
        continue;
      }
      Log('R', buffer, static_cast<std::size_t>(n));
      const std::int64_t now = NowNs();
      // With pacing, the bytes arrive one character time apart on a real line.
      rxBusyUntil = pace ? std::max(rxBusyUntil, now) + n * byteNs() : now;
      for (const Reply& reply :
           handlers.receive(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        output.push_back(
            {reply.bytes, rxBusyUntil + static_cast<std::int64_t>(reply.delayMs) * 1'000'000});
      }
    }
  }
}

}  // namespace simpty
