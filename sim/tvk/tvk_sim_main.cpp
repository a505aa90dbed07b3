// tvk-sim: a simulated TVK instrument on a pseudo-terminal, for end-to-end
// tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-trigger.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/sim_program.h"
#include "sim/tvk/tvk_instrument.h"
#include "tvk/tvk_settings.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tvk-sim [--verbose] [--pace] [--seed N] [--model TEXT] [--serial N]\n"
               "               [--filter CODE] [--reject-calibration] [--ready-after-polls N]\n"
               "               [--trigger-after SECONDS] [--stdin-trigger]\n"
               "               [--fault silence|cut:K|nocolon|garbage|late:MS]\n"
               "               [--fault-command TEXT] [--fault-count N] [--processing-ms MS]\n"
               "               [--write-settings PATH [--baud N] [--settings-port NAME]]\n"
               "               [--link PATH] [--wire-log PATH]\n"
               "The operator starts a measurement at the instrument: once, SECONDS after\n"
               "start (--trigger-after), on SIGUSR1, or per line on stdin (--stdin-trigger,\n"
               "which also ends the simulator at end of input). --pace sends and takes bytes\n"
               "at ten bits per character at the rate the driver set on the line.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tvksim::Options options;
  simprog::CommonOptions common;
  const bool parsed = simprog::ParseCommandLine(
      argc, argv, simprog::Operator::kTrigger, common, options,
      [&](std::string_view a, simprog::Args& args) {
        if (simprog::TakeSwitch(a, {{"--reject-calibration", &options.acceptCalibration, false}})) {
          return true;
        }
        if (a == "--model") return args.Text(options.model);
        if (a == "--serial") return args.Int(options.serialNumber);
        if (a == "--filter") return args.Letter(options.filterCode);
        if (a == "--ready-after-polls") return args.Int(options.readyAfterPolls);
        return false;
      });
  if (!parsed) return Usage();

  simpty::PtyServer server("tvk-sim");
  const auto settingsFile = [&](const std::string& hostPort) {
    return simprog::SettingsFile(TVKSettings::Defaults(), hostPort, common.baud);
  };
  if (!simprog::Start(server, common, settingsFile)) return 1;

  tvksim::Instrument instrument(options);
  auto receive = [&](std::string_view bytes) {
    // Like the real instrument, sleep through frames whose wake-up run is
    // shorter than a quarter second at the line's rate.
    const int rate = server.LineRate();
    if (rate > 0) instrument.options().minimumRun = tvksim::WakeUpRunFor(rate);
    const std::size_t heard = instrument.Commands().size();
    const std::size_t unheard = instrument.Unheard();
    std::vector<simpty::Reply> replies = simpty::ToReplies(instrument.Receive(bytes));
    if (common.verbose) {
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
  simprog::ServeWithTrigger(server, common, receive,
                            [&] { instrument.StartMeasurementAtInstrument(); });
  return 0;
}
