// lumovane-sim: a simulated LumoVane instrument on a pseudo-terminal, for
// end-to-end tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-commands. The operator moves the
// base model's specular port with SIGUSR1 (to the other position) or with the
// stdin commands "included", "excluded" and "toggle".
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
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>

#include "lumovane/lumovane_settings.h"
#include "sim/lumovane/lumovane_instrument.h"

namespace {

volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gTogglePort = 0;

void OnStop(int) {
  gStop = 1;
}
void OnToggle(int) {
  gTogglePort = 1;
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
  std::fprintf(stderr,
               "usage: lumovane-sim [--verbose] [--pace] [--seed N] [--model-letter L|A|...]\n"
               "               [--serial DIGITS] [--lens D] [--aperture D] [--transmittance]\n"
               "               [--port 0|1] [--reject-black] [--reject-white] [--uv-position N]\n"
               "               [--fault silence|cut:K|noprompt|garbage] [--fault-command TEXT]\n"
               "               [--fault-count N] [--processing-ms MS] [--stdin-commands]\n"
               "               [--calibrated] [--write-settings PATH [--baud N]\n"
               "               [--settings-port NAME] [--settings-specular I|E|B]] [--link PATH]\n"
               "Lens and aperture digits are 0..3; any other puts them out of position.\n"
               "The operator moves the specular port: SIGUSR1, or the lines \"included\",\n"
               "\"excluded\" and \"toggle\" on stdin (--stdin-commands, which also ends the\n"
               "simulator at end of input). --pace sends and takes bytes at ten bits per\n"
               "character at the rate the driver set on the line.\n");
  return 2;
}

template <class T>
bool ParseInt(const char* text, T& value) {
  const std::string_view s(text);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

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

bool WriteSettings(const std::string& path, const std::string& portName, std::int32_t baud,
                   char specular) {
  LumoVaneSettings s = LumoVaneSettings::Defaults();
  s.specularSelection = specular;
  for (std::size_t i = 0; i < portName.size() && i < 9; ++i) s.port.portName[i] = portName[i];
  s.port.baudRate = baud;
  s.port.parity = 'N';
  s.port.dataBits = '8';
  s.port.stopBits[0] = '1';
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&s), sizeof s);
  return static_cast<bool>(out);
}

bool Digit(const char* text, char& digit) {
  if (std::strlen(text) != 1) return false;
  digit = text[0];
  return true;
}

struct Pending {
  std::string bytes;
  std::int64_t startNs;
};

// One operator command from stdin.
void OperatorCommand(std::string_view line, lumovanesim::Instrument& instrument) {
  if (line == "included") {
    instrument.MovePort('0');
  } else if (line == "excluded") {
    instrument.MovePort('1');
  } else if (line == "toggle") {
    instrument.TogglePort();
  } else if (!line.empty()) {
    std::fprintf(stderr, "lumovane-sim: unknown command \"%.*s\"\n", static_cast<int>(line.size()),
                 line.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  lumovanesim::Options options;
  bool pace = false;
  bool stdinCommands = false;
  bool verbose = false;
  std::string settingsPath, linkPath, settingsPort;
  std::int32_t baud = 9600;
  char settingsSpecular = '\0';
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needs = [&] {
      if (!v) return false;
      ++i;
      return true;
    };
    if (a == "--verbose") {
      verbose = true;
    } else if (a == "--pace") {
      pace = true;
    } else if (a == "--stdin-commands") {
      stdinCommands = true;
    } else if (a == "--transmittance") {
      options.transmittance = true;
    } else if (a == "--reject-black") {
      options.acceptBlack = false;
    } else if (a == "--reject-white") {
      options.acceptWhite = false;
    } else if (a == "--calibrated") {
      options.calibrated = true;
    } else if (a == "--settings-specular" && needs()) {
      if (!Digit(v, settingsSpecular)) return Usage();
    } else if (a == "--seed" && needs()) {
      if (!ParseInt(v, options.seed)) return Usage();
    } else if (a == "--model-letter" && needs()) {
      if (!Digit(v, options.modelLetter)) return Usage();
    } else if (a == "--serial" && needs()) {
      options.serialDigits = v;
    } else if (a == "--lens" && needs()) {
      if (!Digit(v, options.lensDigit)) return Usage();
    } else if (a == "--aperture" && needs()) {
      if (!Digit(v, options.apertureDigit)) return Usage();
    } else if (a == "--port" && needs()) {
      if (!Digit(v, options.port) || (options.port != '0' && options.port != '1')) return Usage();
    } else if (a == "--uv-position" && needs()) {
      if (!ParseInt(v, options.uvPosition)) return Usage();
    } else if (a == "--fault" && needs()) {
      if (!lumovanesim::ParseFault(v, options.fault)) return Usage();
    } else if (a == "--fault-command" && needs()) {
      options.fault.command = v;
    } else if (a == "--fault-count" && needs()) {
      if (!ParseInt(v, options.fault.count)) return Usage();
    } else if (a == "--processing-ms" && needs()) {
      if (!ParseInt(v, options.processingMs)) return Usage();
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
    std::perror("lumovane-sim: pseudo-terminal");
    return 1;
  }
  const std::string slavePath = ptsname(master);
  // Held open for the whole run: once every slave descriptor is closed the
  // master's reads fail with EIO until the driver opens the slave again.
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("lumovane-sim: slave");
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
      std::perror("lumovane-sim: --link");
      return 1;
    }
  }
  if (!settingsPath.empty() &&
      !WriteSettings(settingsPath, settingsPort.empty() ? portName : settingsPort, baud,
                     settingsSpecular)) {
    std::fprintf(stderr, "lumovane-sim: cannot write %s\n", settingsPath.c_str());
    return 1;
  }
  std::printf("%s\n", portName.c_str());
  std::fflush(stdout);

  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnToggle;
  sigaction(SIGUSR1, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  lumovanesim::Instrument instrument(options);
  std::deque<Pending> output;
  std::size_t sentOfFront = 0;
  std::int64_t rxBusyUntil = 0;  // when the last byte received would have left the wire
  std::int64_t txStart = 0;      // when the front reply's first byte goes out
  bool frontStarted = false;
  std::string stdinLine;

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
    if (gTogglePort) {
      gTogglePort = 0;
      instrument.TogglePort();
      if (verbose) std::fprintf(stderr, "lumovane-sim: port moved to %c\n", instrument.Port());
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
    pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int count = poll(fds, stdinCommands ? 2 : 1, timeoutMs);
    if (count < 0) continue;  // a signal
    if (stdinCommands && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          stdinLine.push_back(buffer[i]);
          continue;
        }
        OperatorCommand(stdinLine, instrument);
        stdinLine.clear();
      }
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
      rxBusyUntil = pace ? std::max(rxBusyUntil, now) + n * byteNs() : now;
      const std::size_t heard = instrument.Commands().size();
      const auto replies =
          instrument.Receive(std::string_view(buffer, static_cast<std::size_t>(n)));
      if (verbose) {
        for (std::size_t i = heard; i < instrument.Commands().size(); ++i) {
          std::fprintf(stderr, "lumovane-sim: command \"%s\"\n", instrument.Commands()[i].c_str());
        }
      }
      for (const lumovanesim::Reply& reply : replies) {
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
