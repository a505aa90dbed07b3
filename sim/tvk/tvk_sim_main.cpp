// tvk-sim: a simulated TVK instrument on a pseudo-terminal, for end-to-end
// tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-trigger.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "sim/pty_server.h"
#include "sim/tvk/tvk_instrument.h"
#include "tvk/tvk_settings.h"

namespace {

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tvk-sim [--verbose] [--pace] [--seed N] [--model TEXT] [--serial N]\n"
               "               [--filter CODE] [--reject-calibration] [--ready-after-polls N]\n"
               "               [--trigger-after SECONDS] [--stdin-trigger]\n"
               "               [--fault silence|cut:K|nocolon|garbage|late:MS]\n"
               "               [--fault-command TEXT] [--fault-count N] [--processing-ms MS]\n"
               "               [--write-settings PATH [--baud N] [--settings-port NAME]]\n"
               "               [--link PATH]\n"
               "The operator starts a measurement at the instrument: once, SECONDS after\n"
               "start (--trigger-after), on SIGUSR1, or per line on stdin (--stdin-trigger,\n"
               "which also ends the simulator at end of input). --pace sends and takes bytes\n"
               "at ten bits per character at the rate the driver set on the line.\n");
  return 2;
}

bool WriteSettings(const std::string& path, const std::string& portName, std::int32_t baud) {
  TVKSettings s = TVKSettings::Defaults();
  for (std::size_t i = 0; i < portName.size() && i < 9; ++i) s.port.portName[i] = portName[i];
  s.port.baudRate = baud;
  s.port.parity = 'N';
  s.port.dataBits = '8';
  s.port.stopBits[0] = '1';
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&s), sizeof s);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  tvksim::Options options;
  bool pace = false;
  bool stdinTrigger = false;
  bool verbose = false;
  double triggerAfter = -1;
  std::string settingsPath, linkPath, settingsPort;
  std::int32_t baud = 9600;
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
    } else if (a == "--stdin-trigger") {
      stdinTrigger = true;
    } else if (a == "--reject-calibration") {
      options.acceptCalibration = false;
    } else if (a == "--seed" && needs()) {
      if (!simpty::ParseInt(v, options.seed)) return Usage();
    } else if (a == "--model" && needs()) {
      options.model = v;
    } else if (a == "--serial" && needs()) {
      if (!simpty::ParseInt(v, options.serialNumber)) return Usage();
    } else if (a == "--filter" && needs()) {
      if (std::strlen(v) != 1) return Usage();
      options.filterCode = v[0];
    } else if (a == "--ready-after-polls" && needs()) {
      if (!simpty::ParseInt(v, options.readyAfterPolls)) return Usage();
    } else if (a == "--trigger-after" && needs()) {
      char* end = nullptr;
      triggerAfter = std::strtod(v, &end);
      if (*end != '\0' || triggerAfter < 0) return Usage();
    } else if (a == "--fault" && needs()) {
      if (!tvksim::ParseFault(v, options.fault)) return Usage();
    } else if (a == "--fault-command" && needs()) {
      options.fault.command = v;
    } else if (a == "--fault-count" && needs()) {
      if (!simpty::ParseInt(v, options.fault.count)) return Usage();
    } else if (a == "--processing-ms" && needs()) {
      if (!simpty::ParseInt(v, options.processingMs)) return Usage();
    } else if (a == "--write-settings" && needs()) {
      settingsPath = v;
    } else if (a == "--settings-port" && needs()) {
      // The name the host knows the line by, e.g. COM5 mapped by Wine to the pty.
      settingsPort = v;
      if (settingsPort.empty() || settingsPort.size() > 9) return Usage();
    } else if (a == "--baud" && needs()) {
      if (!simpty::ParseInt(v, baud)) return Usage();
    } else if (a == "--link" && needs()) {
      linkPath = v;
    } else {
      return Usage();
    }
  }

  simpty::PtyServer server("tvk-sim");
  if (!server.Open(linkPath)) return 1;
  const std::string& portName = server.PortName();
  if (!settingsPath.empty() &&
      !WriteSettings(settingsPath, settingsPort.empty() ? portName : settingsPort, baud)) {
    std::fprintf(stderr, "tvk-sim: cannot write %s\n", settingsPath.c_str());
    return 1;
  }
  std::printf("%s\n", portName.c_str());
  std::fflush(stdout);
  simpty::InstallSignals();

  tvksim::Instrument instrument(options);
  const std::int64_t triggerAt =
      triggerAfter >= 0 ? NowNs() + static_cast<std::int64_t>(triggerAfter * 1e9) : -1;
  bool triggered = false;
  simpty::Handlers handlers;
  handlers.turn = [&] {
    // SIGUSR1 or the time set: the operator starts a measurement at the instrument.
    bool start = false;
    while (simpty::TakeUserSignal()) start = true;
    if (triggerAt >= 0 && !triggered && NowNs() >= triggerAt) start = true;
    if (start) {
      triggered = true;
      instrument.StartMeasurementAtInstrument();
    }
    if (triggerAt < 0 || triggered) return -1;
    return static_cast<int>(std::max<std::int64_t>(0, (triggerAt - NowNs()) / 1'000'000));
  };
  handlers.stdinLine = [&](std::string_view) { instrument.StartMeasurementAtInstrument(); };
  handlers.receive = [&](std::string_view bytes) {
    // Like the real instrument, sleep through frames whose wake-up run is
    // shorter than a quarter second at the line's rate.
    if (const int rate = server.LineRate(); rate > 0) {
      instrument.options().minimumRun = tvksim::WakeUpRunFor(rate);
    }
    const std::size_t heard = instrument.Commands().size();
    const std::size_t unheard = instrument.Unheard();
    simpty::Replies replies;
    for (const tvksim::Reply& reply : instrument.Receive(bytes)) {
      replies.emplace_back(reply.bytes, reply.delayMs);
    }
    if (verbose) {
      if (instrument.Unheard() > unheard) {
        std::fprintf(stderr, "tvk-sim: frame not heard: wake-up run under %zu bytes\n",
                     instrument.options().minimumRun);
      }
      // One line per command heard, for following a session on stderr.
      for (std::size_t i = heard; i < instrument.Commands().size(); ++i) {
        std::fprintf(stderr, "tvk-sim: run %zu, command \"%s\"\n", instrument.Runs()[i],
                     instrument.Commands()[i].c_str());
      }
    }
    return replies;
  };
  server.Serve(pace, baud, stdinTrigger, handlers);
  return 0;
}
