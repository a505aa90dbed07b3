// halvane-sim: a simulated Halvane instrument on a pseudo-terminal, for end-to-end
// tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-trigger.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>

#include "halvane/halvane_settings.h"
#include "sim/halvane/halvane_instrument.h"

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

int Usage() {
  std::fprintf(
      stderr,
      "usage: halvane-sim [--verbose] [--pace] [--seed N] [--processing-ms MS]\n"
      "       [--fixed-specular] [--fixed-aperture] [--fitted LETTERS] [--no-transmittance]\n"
      "       [--no-trigger] [--first-nm N] [--step N] [--offset N] [--points N]\n"
      "       [--configuration MSA]... [--hardware TEXT] [--specular I|E] [--aperture L]\n"
      "       [--type R|T] [--identity C] [--lever-out] [--reject-black] [--reject-white]\n"
      "       [--fault noack|extra|cut:K|nocolon|silence|garbage] [--fault-command BODY]\n"
      "       [--fault-count N] [--trigger-after SECONDS] [--stdin-trigger]\n"
      "       [--write-settings PATH [--baud N] [--settings-port NAME] [--condition MSA "
      "[--calibrated]]]\n"
      "       [--write-tile PATH I|E] [--link PATH]\n"
      "The operator starts a measurement at the instrument: once, SECONDS after\n"
      "start (--trigger-after), on SIGUSR1, or per line on stdin (--stdin-trigger,\n"
      "which also ends the simulator at end of input). --pace sends and takes bytes\n"
      "at ten bits per character at the rate the driver set on the line.\n");
  return 2;
}

template <class T>
bool ParseInt(const char* text, T& value) {
  const std::string_view s(text);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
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

// A configured record whose white tile values are the simulated tile's, so
// measured reflectance is the sample's own.
bool WriteSettings(const std::string& path, const std::string& portName, std::int32_t baud,
                   const std::string& condition, bool calibrated) {
  HalvaneSettings s = HalvaneSettings::Defaults();
  for (std::size_t i = 0; i < portName.size() && i < 9; ++i) s.port.portName[i] = portName[i];
  s.port.baudRate = baud;
  s.port.parity = 'N';
  s.port.dataBits = '8';
  s.port.stopBits[0] = '1';
  for (int set = 0; set < 2; ++set) {
    for (int i = 0; i < kWhiteValues; ++i)
      s.whiteTile[set][i] = halvanesim::Instrument::TileValue(set, i);
  }
  // The operator's condition (type, specular, aperture) with its entry, never calibrated.
  if (condition.size() == 3) {
    s.mode = condition[0];
    s.specular = condition[1];
    s.aperture = condition[2];
    s.entryCount = 1;
    s.entries[0].mode = condition[0];
    s.entries[0].aperture = condition[2];
    if (calibrated) {
      // As a white calibration against this instrument would leave it.
      s.entries[0].calibrated = static_cast<std::int32_t>(time(nullptr));
      for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < kWhiteValues; ++i) {
          const double raw =
              halvanesim::Instrument::Raw(halvanesim::Instrument::TileValue(set, i), i);
          s.entries[0].whiteReading[set][i] =
              std::strtof(halvanesim::Instrument::FormatReading(raw).c_str(), nullptr);
        }
      }
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&s), sizeof s);
  return static_cast<bool>(out);
}

struct Pending {
  std::string bytes;
  std::int64_t startNs;
};

}  // namespace

int main(int argc, char** argv) {
  halvanesim::Options options;
  bool pace = false;
  bool stdinTrigger = false;
  bool verbose = false;
  double triggerAfter = -1;
  std::string settingsPath, linkPath, settingsPort, tilePath, condition;
  bool calibrated = false;
  int tileSet = 0;
  std::int32_t baud = 9600;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needs = [&] {
      if (!v) return false;
      ++i;
      return true;
    };
    auto letter = [&](char& out) {
      if (!needs() || std::strlen(v) != 1) return false;
      out = v[0];
      return true;
    };
    if (a == "--verbose") {
      verbose = true;
    } else if (a == "--pace") {
      pace = true;
    } else if (a == "--stdin-trigger") {
      stdinTrigger = true;
    } else if (a == "--fixed-specular") {
      options.switchableSpecular = false;
    } else if (a == "--fixed-aperture") {
      options.switchableAperture = false;
    } else if (a == "--no-transmittance") {
      options.transmittance = false;
    } else if (a == "--no-trigger") {
      options.trigger = false;
    } else if (a == "--lever-out") {
      options.leverOutOfPosition = true;
    } else if (a == "--reject-black") {
      options.acceptBlack = false;
    } else if (a == "--reject-white") {
      options.acceptWhite = false;
    } else if (a == "--fitted" && needs()) {
      options.fitted = v;
    } else if (a == "--configuration" && needs()) {
      options.configurations.push_back(v);
    } else if (a == "--hardware" && needs()) {
      options.hardwareOverride = v;
    } else if (a == "--specular") {
      if (!letter(options.specular)) return Usage();
    } else if (a == "--aperture") {
      if (!letter(options.aperture)) return Usage();
    } else if (a == "--type") {
      if (!letter(options.type)) return Usage();
    } else if (a == "--identity") {
      if (!letter(options.identity)) return Usage();
    } else if (a == "--seed" && needs()) {
      if (!ParseInt(v, options.seed)) return Usage();
    } else if (a == "--first-nm" && needs()) {
      if (!ParseInt(v, options.firstNm)) return Usage();
    } else if (a == "--step" && needs()) {
      if (!ParseInt(v, options.stepNm)) return Usage();
    } else if (a == "--offset" && needs()) {
      if (!ParseInt(v, options.offset)) return Usage();
    } else if (a == "--points" && needs()) {
      if (!ParseInt(v, options.points)) return Usage();
    } else if (a == "--trigger-after" && needs()) {
      char* end = nullptr;
      triggerAfter = std::strtod(v, &end);
      if (*end != '\0' || triggerAfter < 0) return Usage();
    } else if (a == "--fault" && needs()) {
      if (!halvanesim::ParseFault(v, options.fault)) return Usage();
    } else if (a == "--fault-command" && needs()) {
      options.fault.command = v;
    } else if (a == "--fault-count" && needs()) {
      if (!ParseInt(v, options.fault.count)) return Usage();
    } else if (a == "--processing-ms" && needs()) {
      if (!ParseInt(v, options.processingMs)) return Usage();
    } else if (a == "--write-tile" && i + 2 < argc) {
      tilePath = argv[++i];
      const std::string_view set = argv[++i];
      if (set != "I" && set != "E") return Usage();
      tileSet = set == "I" ? 0 : 1;
    } else if (a == "--calibrated") {
      calibrated = true;
    } else if (a == "--condition" && needs()) {
      condition = v;
      if (condition.size() != 3) return Usage();
    } else if (a == "--write-settings" && needs()) {
      settingsPath = v;
    } else if (a == "--settings-port" && needs()) {
      // The name the host knows the line by, e.g. COM5 mapped by Wine to the pty.
      settingsPort = v;
      if (settingsPort.empty() || settingsPort.size() > 9) return Usage();
    } else if (a == "--baud" && needs()) {
      if (!ParseInt(v, baud)) return Usage();
    } else if (a == "--link" && needs()) {
      linkPath = v;
    } else {
      return Usage();
    }
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("halvane-sim: pseudo-terminal");
    return 1;
  }
  const std::string slavePath = ptsname(master);
  // Held open for the whole run: once every slave descriptor is closed the
  // master's reads fail with EIO until the driver opens the slave again.
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("halvane-sim: slave");
    return 1;
  }
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(slave, TCSANOW, &tio);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  const std::string portName = slavePath.substr(std::strlen("/dev/"));
  if (!linkPath.empty()) {
    unlink(linkPath.c_str());
    if (symlink(slavePath.c_str(), linkPath.c_str()) != 0) {
      std::perror("halvane-sim: --link");
      return 1;
    }
  }
  if (!settingsPath.empty() &&
      !WriteSettings(settingsPath, settingsPort.empty() ? portName : settingsPort, baud, condition,
                     calibrated)) {
    std::fprintf(stderr, "halvane-sim: cannot write %s\n", settingsPath.c_str());
    return 1;
  }
  if (!tilePath.empty()) {
    std::ofstream tile(tilePath, std::ios::binary | std::ios::trunc);
    tile << halvanesim::Instrument::TileFile(tileSet);
    if (!tile) {
      std::fprintf(stderr, "halvane-sim: cannot write %s\n", tilePath.c_str());
      return 1;
    }
  }
  std::printf("%s\n", portName.c_str());
  std::fflush(stdout);

  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnTrigger;
  sigaction(SIGUSR1, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  halvanesim::Instrument instrument(options);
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
      instrument.StartMeasurementAtInstrument();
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
        if (buffer[i] == '\n') instrument.StartMeasurementAtInstrument();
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
      const std::size_t heard = instrument.Commands().size();
      const std::size_t refused = instrument.Refused().size();
      const auto replies =
          instrument.Receive(std::string_view(buffer, static_cast<std::size_t>(n)));
      if (verbose) {
        // One line per command, for following a session on stderr.
        for (std::size_t i = heard; i < instrument.Commands().size(); ++i) {
          std::fprintf(stderr, "halvane-sim: command \"%s\"\n", instrument.Commands()[i].c_str());
        }
        for (std::size_t i = refused; i < instrument.Refused().size(); ++i) {
          std::fprintf(stderr, "halvane-sim: refused \"%s\" (checksum)\n",
                       instrument.Refused()[i].c_str());
        }
      }
      for (const halvanesim::Reply& reply : replies) {
        output.push_back(
            {reply.bytes, rxBusyUntil + static_cast<std::int64_t>(reply.delayMs) * 1'000'000});
      }
    }
  }
  if (!linkPath.empty()) unlink(linkPath.c_str());
  close(slave);
  close(master);
  return 0;
}
