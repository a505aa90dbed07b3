// lumovane-sim: a simulated LumoVane instrument on a pseudo-terminal, for
// end-to-end tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-commands. The operator moves the
// base model's specular port with SIGUSR1 (to the other position) or with the
// stdin commands "included", "excluded" and "toggle".
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lumovane/lumovane_settings.h"
#include "sim/common/sim_program.h"
#include "sim/lumovane/lumovane_instrument.h"

namespace {

// Prints usage to stderr; main returns this function's 2 as the exit status for a rejected command
// line.
int Usage() {
  std::fprintf(stderr,
               "usage: lumovane-sim [--verbose] [--pace] [--seed N] [--model-letter L|A|...]\n"
               "               [--serial DIGITS] [--lens D] [--aperture D] [--transmittance]\n"
               "               [--port 0|1] [--reject-black] [--reject-white] [--uv-position N]\n"
               "               [--fluorescent-white [--uv-gain N]]\n"
               "               [--fault silence|cut:K|noprompt|garbage] [--fault-command TEXT]\n"
               "               [--fault-count N] [--processing-ms MS] [--stdin-commands]\n"
               "               [--calibrated] [--write-settings PATH [--baud N]\n"
               "               [--settings-port NAME] [--settings-specular I|E|B]] [--link PATH]\n"
               "               [--wire-log PATH]\n"
               "Lens and aperture digits are 0..3; any other puts them out of position.\n"
               "The operator moves the specular port: SIGUSR1, or the lines \"included\",\n"
               "\"excluded\" and \"toggle\" on stdin (--stdin-commands, which also ends the\n"
               "simulator at end of input). --pace sends and takes bytes at ten bits per\n"
               "character at the rate the driver set on the line.\n");
  return 2;
}

// One operator command from stdin.
void OperatorCommand(std::string_view line, lumovanesim::Instrument& instrument) {
  // Lines are matched exactly, without trimming; empty lines are ignored and anything else is only
  // logged.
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
  simprog::CommonOptions common;
  // Stays '\0' unless --settings-specular is given, and it is written into the settings file
  // unchanged.
  char settingsSpecular = '\0';
  const bool parsed = simprog::ParseCommandLine(
      argc, argv, simprog::Operator::kCommands, common, options,
      [&](std::string_view a, simprog::Args& args) {
        // Each switch takes no argument and stores the listed value in its flag.
        if (simprog::TakeSwitch(a, {{"--transmittance", &options.transmittance, true},
                                    {"--reject-black", &options.acceptBlack, false},
                                    {"--reject-white", &options.acceptWhite, false},
                                    {"--calibrated", &options.calibrated, true},
                                    {"--fluorescent-white", &options.fluorescentWhite, true}})) {
          return true;
        }
        if (a == "--settings-specular") return args.Letter(settingsSpecular);
        // Any single letter is accepted; only 'A' lets the host move the port with E0 and E1.
        if (a == "--model-letter") return args.Letter(options.modelLetter);
        if (a == "--serial") return args.Text(options.serialDigits);
        // Any letter is accepted; a digit outside 0..3 puts the part out of position instead of
        // failing.
        if (a == "--lens") return args.Letter(options.lensDigit);
        if (a == "--aperture") return args.Letter(options.apertureDigit);
        // The only letter option checked here: anything but 0 or 1 rejects the command line.
        if (a == "--port") {
          return args.Letter(options.port) && (options.port == '0' || options.port == '1');
        }
        // Not range-checked here; the instrument clamps it into 0..1020.
        if (a == "--uv-position") return args.Int(options.uvPosition);
        if (a == "--uv-gain") return args.Int(options.uvGain);
        return false;
      });
  if (!parsed) return Usage();

  simpty::PtyServer server("lumovane-sim");
  // Start calls this with the host port name; only the specular selection differs from the
  // defaults.
  const auto settingsFile = [&](const std::string& hostPort) {
    LumoVaneSettings settings = LumoVaneSettings::Defaults();
    settings.specularSelection = settingsSpecular;
    return simprog::SettingsFile(settings, hostPort, common.baud);
  };
  // Exit status 1 when Start reports failure.
  if (!simprog::Start(server, common, settingsFile)) return 1;

  lumovanesim::Instrument instrument(options);
  simpty::Handlers handlers;
  // Toggles once for each signal that TakeUserSignal reports, so an even number of pending signals
  // leaves the port where it was.
  handlers.turn = [&]() -> std::int64_t {
    // SIGUSR1: the operator moves the specular port to the other position.
    while (simpty::TakeUserSignal()) {
      instrument.TogglePort();
      if (common.verbose) {
        std::fprintf(stderr, "lumovane-sim: port moved to %c\n", instrument.Port());
      }
    }
    return -1;
  };
  // Each stdin line is one operator command.
  handlers.stdinLine = [&](std::string_view line) { OperatorCommand(line, instrument); };
  handlers.receive = [&](std::string_view bytes) {
    // Taken before Receive, so the verbose log lists only the commands these bytes completed.
    const std::size_t heard = instrument.Commands().size();
    std::vector<simpty::Reply> replies = simpty::ToReplies(instrument.Receive(bytes));
    if (common.verbose) {
      for (std::size_t i = heard; i < instrument.Commands().size(); ++i) {
        std::fprintf(stderr, "lumovane-sim: command \"%s\"\n", instrument.Commands()[i].c_str());
      }
    }
    return replies;
  };
  // Pacing and the line rate come from the common options.
  server.Serve(common.pace, common.baud, common.readStdin, handlers);
  return 0;
}
