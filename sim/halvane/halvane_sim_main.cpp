// halvane-sim: a simulated Halvane instrument on a pseudo-terminal, for end-to-end
// tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-trigger.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/halvane_settings.h"
#include "sim/common/sim_program.h"
#include "sim/halvane/halvane_instrument.h"

namespace {

// Prints the accepted options to stderr; main returns this function's 2 as the exit status
// whenever a switch is unknown or one of its arguments is rejected.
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
      "       [--write-tile PATH I|E] [--link PATH] [--wire-log PATH]\n"
      "The operator starts a measurement at the instrument: once, SECONDS after\n"
      "start (--trigger-after), on SIGUSR1, or per line on stdin (--stdin-trigger,\n"
      "which also ends the simulator at end of input). --pace sends and takes bytes\n"
      "at ten bits per character at the rate the driver set on the line.\n");
  return 2;
}

// The settings the driver starts with: this instrument's white tile values,
// and the operator's condition when there is one.
HalvaneSettings Settings(const std::string& condition, bool calibrated) {
  // Starts from the driver defaults and overwrites both white tile sets, 0 and 1 with kWhiteValues
  // each, with the same TileValue figures the simulated instrument uses.
  HalvaneSettings s = HalvaneSettings::Defaults();
  for (int set = 0; set < 2; ++set) {
    for (int i = 0; i < kWhiteValues; ++i)
      s.whiteTile[set][i] = halvanesim::Instrument::TileValue(set, i);
  }
  // The operator's condition (type, specular, aperture) with its entry, never calibrated.
  if (condition.size() == 3) {
    // The three letters are taken in order as type, specular and aperture. --condition accepts
    // exactly three characters, so any other length here means no condition was given and the
    // defaults stay.
    s.mode = condition[0];
    s.specular = condition[1];
    s.aperture = condition[2];
    // A single entry, at index 0, describes the condition; only its mode and aperture are set.
    s.entryCount = 1;
    s.entries[0].mode = condition[0];
    s.entries[0].aperture = condition[2];
    if (calibrated) {
      // As a white calibration against this instrument would leave it.
      s.entries[0].calibrated = static_cast<std::int32_t>(time(nullptr));
      for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < kWhiteValues; ++i) {
          // Each stored reading goes through the instrument's text format and back through strtof,
          // so it carries the same rounding as a reading sent on the line, not the unrounded raw
          // value.
          const double raw =
              halvanesim::Instrument::Raw(halvanesim::Instrument::TileValue(set, i), i);
          s.entries[0].whiteReading[set][i] =
              std::strtof(halvanesim::Instrument::FormatReading(raw).c_str(), nullptr);
        }
      }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  halvanesim::Options options;
  simprog::CommonOptions common;
  std::string tilePath, condition;
  bool calibrated = false;
  int tileSet = 0;
  // ParseCommandLine handles the common switches and passes every other one to the lambda. The
  // lambda returns true only when it consumed the switch and its arguments, so an unknown switch
  // or a bad argument makes parsed false.
  const bool parsed = simprog::ParseCommandLine(
      argc, argv, simprog::Operator::kTrigger, common, options,
      [&](std::string_view a, simprog::Args& args) {
        // Each entry names a switch, the flag it sets and the value stored; six of the eight store
        // false.
        if (simprog::TakeSwitch(a, {{"--fixed-specular", &options.switchableSpecular, false},
                                    {"--fixed-aperture", &options.switchableAperture, false},
                                    {"--no-transmittance", &options.transmittance, false},
                                    {"--no-trigger", &options.trigger, false},
                                    {"--lever-out", &options.leverOutOfPosition, true},
                                    {"--reject-black", &options.acceptBlack, false},
                                    {"--reject-white", &options.acceptWhite, false},
                                    {"--calibrated", &calibrated, true}})) {
          return true;
        }
        if (a == "--fitted") return args.Text(options.fitted);
        // May repeat; each occurrence appends one text, in command-line order.
        if (a == "--configuration") {
          std::string configuration;
          if (!args.Text(configuration)) return false;
          options.configurations.push_back(configuration);
          return true;
        }
        if (a == "--hardware") return args.Text(options.hardwareOverride);
        if (a == "--specular") return args.Letter(options.specular);
        if (a == "--aperture") return args.Letter(options.aperture);
        if (a == "--type") return args.Letter(options.type);
        if (a == "--identity") return args.Letter(options.identity);
        if (a == "--first-nm") return args.Int(options.firstNm);
        if (a == "--step") return args.Int(options.stepNm);
        if (a == "--offset") return args.Int(options.offset);
        if (a == "--points") return args.Int(options.points);
        if (a == "--write-tile") {
          // The path, then the set: I or E.
          std::string set;
          if (!args.Text(tilePath) || !args.Text(set) || (set != "I" && set != "E")) return false;
          tileSet = set == "I" ? 0 : 1;
          return true;
        }
        // Rejects any condition that is not exactly three characters, which Settings relies on.
        if (a == "--condition") return args.Text(condition) && condition.size() == 3;
        return false;
      });
  if (!parsed) return Usage();

  simpty::PtyServer server("halvane-sim");
  // Start calls this with the host port name. It reads condition and calibrated by reference, and
  // parsing has already set both.
  const auto settingsFile = [&](const std::string& hostPort) {
    return simprog::SettingsFile(Settings(condition, calibrated), hostPort, common.baud);
  };
  std::vector<simprog::OutputFile> tile;
  // The white tile file is written only when --write-tile gave a path.
  if (!tilePath.empty()) tile.push_back({tilePath, halvanesim::Instrument::TileFile(tileSet)});
  // Exit status 1 when Start reports failure.
  if (!simprog::Start(server, common, settingsFile, tile)) return 1;

  halvanesim::Instrument instrument(options);
  auto receive = [&](std::string_view bytes) {
    // These counts are taken before Receive, so the verbose log below prints only the commands and
    // checksum refusals that this chunk of bytes added.
    const std::size_t heard = instrument.Commands().size();
    const std::size_t refused = instrument.Refused().size();
    std::vector<simpty::Reply> replies = simpty::ToReplies(instrument.Receive(bytes));
    if (common.verbose) {
      // One line per command, for following a session on stderr.
      for (std::size_t i = heard; i < instrument.Commands().size(); ++i) {
        std::fprintf(stderr, "halvane-sim: command \"%s\"\n", instrument.Commands()[i].c_str());
      }
      for (std::size_t i = refused; i < instrument.Refused().size(); ++i) {
        std::fprintf(stderr, "halvane-sim: refused \"%s\" (checksum)\n",
                     instrument.Refused()[i].c_str());
      }
    }
    return replies;
  };
  // Each operator trigger starts a measurement at the instrument, whatever the host has sent.
  simprog::ServeWithTrigger(server, common, receive,
                            [&] { instrument.StartMeasurementAtInstrument(); });
  return 0;
}
