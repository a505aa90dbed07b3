// Benchmark of a full Measure with the specular component "both" on the A
// variant against lumovane-sim pacing its bytes at the line rate: wall time as
// a ratio to the wire-time limit, and the process's CPU share, beside the CPU
// share of a minimal blocking read loop doing the same exchanges.
//
//   lumovane_cycle_bench [--cycles N] [--processing-ms MS] [RATE...]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/export_layer.h"
#include "core/localisation.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/lumovane_strings.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "sim/lumovane/lumovane_instrument.h"

namespace {

namespace fs = std::filesystem;

// The exchanges of one cycle once calibrated and with no flash due.
const std::vector<std::string> kCycle = {"S\r", "D\r", "M\r", "E1\r", "M\r", "E0\r"};

// This is the process's user plus system CPU time, the same sum as bench::CpuSeconds.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes on the wire in one cycle, both ways, from a local copy of the instrument.
std::size_t CycleBytes() {
  lumovanesim::Options options;
  options.modelLetter = 'A';
  options.calibrated = true;
  lumovanesim::Instrument instrument(options);
  std::size_t bytes = 0;
  for (const std::string& command : kCycle) {
    bytes += command.size();
    for (const auto& reply : instrument.Receive(command)) bytes += reply.bytes.size();
  }
  return bytes;
}

// A pid of -1 or an empty port means the simulator did not start or did not report its port.
struct Sim {
  pid_t pid = -1;
  std::string port;
};

// The child's standard output goes into the pipe. The parent takes the first line, up to '\n', as
// the port name. If execl fails, the child exits with 127, the read sees end of file, and the port
// stays empty.
Sim StartSim(int rate, int processingMs) {
  int out[2];
  Sim sim;
  if (pipe(out) != 0) return sim;
  const std::string rateText = std::to_string(rate);
  const std::string processingText = std::to_string(processingMs);
  sim.pid = fork();
  if (sim.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(LUMOVANE_SIM_PATH, LUMOVANE_SIM_PATH, "--pace", "--model-letter", "A", "--calibrated",
          "--processing-ms", processingText.c_str(), "--write-settings", "Lumo-Vane 3300A.CAL",
          "--settings-specular", "B", "--baud", rateText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its write end so that read() returns end of file once the child's copy
  // closes.
  close(out[1]);
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') sim.port.push_back(c);
  close(out[0]);
  return sim;
}

void StopSim(Sim& sim) {
  kill(sim.pid, SIGTERM);
  waitpid(sim.pid, nullptr, 0);
}

// Any rate other than 115200, 57600 or 19200 maps to B9600.
speed_t SpeedOf(int rate) {
  return rate == 115200 ? B115200 : rate == 57600 ? B57600 : rate == 19200 ? B19200 : B9600;
}

// The same exchanges written and read one byte per blocking read() to the prompt.
struct Baseline {
  double wall = 0;  // per cycle
  double cpuShare = -1;
};

// Opens /dev/<port> raw with VMIN 1 and VTIME 0, so each read() blocks for a single byte. cpuShare
// stays -1 when the open fails.
Baseline RunBaseline(const std::string& port, int rate, int cycles) {
  Baseline baseline;
  const int fd = open(("/dev/" + port).c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return baseline;
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, SpeedOf(rate));
  cfsetospeed(&tio, SpeedOf(rate));
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &tio);
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < cycles; ++i) {
    for (const std::string& command : kCycle) {
      if (write(fd, command.data(), command.size()) < 0) break;
      // A sliding window of the last three bytes. The reply counts as over once it reads "\r\n>".
      char last[3] = {0, 0, 0};
      char byte = 0;
      while (read(fd, &byte, 1) == 1) {
        last[0] = last[1];
        last[1] = last[2];
        last[2] = byte;
        if (last[0] == '\r' && last[1] == '\n' && last[2] == '>') break;
      }
    }
  }
  // CPU share is taken over the whole run, and only the wall time is then divided per cycle.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  baseline.cpuShare = (CpuSeconds() - cpu0) / wall;
  baseline.wall = wall / cycles;
  close(fd);
  return baseline;
}

struct Result {
  double wall = 0, limit = 0, cpuShare = 0;
  Baseline baseline;
};

// The simulator child inherits this scratch directory as its working directory, so its settings
// file is written there.
bool RunRate(int rate, int cycles, int processingMs, Result& result) {
  const fs::path dir = fs::temp_directory_path() / ("lumovane-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  Sim sim = StartSim(rate, processingMs);
  bool ok = !sim.port.empty();
  if (ok) {
    Localisation texts(LumoVaneBuiltInStrings());
    texts.LoadLanguage(kLumoVaneLanguageBase, 1033);
    DriverContext context{plat::SystemSerial(), plat::SystemUi(), plat::SystemClock(), texts};
    CLumoVaneFamily family(context, CLumoVaneFamily::kAVariant);
    // The flash settings are changed after Initialize. lastFlashTime is set to the clock's current
    // time, so the minute interval also counts from now.
    ok = family.Initialize();
    // No reference flash inside the measured cycles.
    family.settings.flashIntervalMeasurements = INT_MAX;
    family.settings.flashIntervalMinutes = 1'000'000;
    family.settings.lastFlashTime = static_cast<std::int32_t>(context.clock.Now());
    float spectrum[90];
    // The warm-up Measure falls outside the timed section, and a failure there skips the timed
    // loop.
    if (ok) ok = exports::Measure(family) == 1 && family.GetReflectances(spectrum);  // warm-up
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < cycles; ++i) {
      ok = exports::Measure(family) == 1 && family.GetReflectances(spectrum);
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = CpuSeconds();
    result.wall = std::chrono::duration<double>(t1 - t0).count() / cycles;
    // Each byte counts 10 bits on the wire, plus processingMs per command. At 9600 bit/s that is
    // 960 bytes per second, and 6 commands at 20 ms add 0.12 s.
    result.limit =
        CycleBytes() * 10.0 / rate + static_cast<double>(kCycle.size()) * processingMs / 1000.0;
    result.cpuShare = (cpu1 - cpu0) / (result.wall * cycles);
    // The driver's port is closed before the read loop opens the same device.
    family.port.Close();
    result.baseline = RunBaseline(sim.port, rate, cycles);
  }
  // The simulator is stopped and the directory removed on failure too. The process leaves the
  // directory before remove_all deletes it.
  StopSim(sim);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 5;
  int processingMs = 20;
  std::vector<int> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cycles" && i + 1 < argc) {
      cycles = std::atoi(argv[++i]);
    } else if (a == "--processing-ms" && i + 1 < argc) {
      processingMs = std::atoi(argv[++i]);
    } else {
      rates.push_back(std::atoi(a.c_str()));
    }
  }
  if (rates.empty()) rates = {9600, 115200};
  // Clamping cycles to at least 1 keeps the per-cycle divisions from dividing by zero.
  if (cycles < 1) cycles = 1;
  int failures = 0;
  // The read loop's columns: a minimal blocking loop doing the same exchanges.
  std::printf("%-8s %10s %10s %8s %10s %15s %15s\n", "bit/s", "cycle (s)", "wire (s)", "ratio",
              "cpu share", "read loop ratio", "read loop cpu");
  for (const int rate : rates) {
    Result r{};
    if (!RunRate(rate, cycles, processingMs, r)) {
      std::printf("%-8d failed\n", rate);
      ++failures;
      continue;
    }
    // Both ratios divide by the same wire-time limit, r.limit.
    std::printf("%-8d %10.4f %10.4f %8.4f %9.3f%% %15.4f %14.3f%%\n", rate, r.wall, r.limit,
                r.wall / r.limit, 100.0 * r.cpuShare, r.baseline.wall / r.limit,
                100.0 * r.baseline.cpuShare);
  }
  return failures == 0 ? 0 : 1;
}
