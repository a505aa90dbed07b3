// halvane-sim: a simulated Halvane instrument on a pseudo-terminal, for end-to-end
// tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-trigger.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/halvane_settings.h"
#include "sim/common/pty_server.h"
#include "sim/halvane/halvane_instrument.h"

namespace {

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

  simpty::Endpoint endpoint;
  if (!simpty::Open("halvane-sim", linkPath, endpoint)) return 1;
  const std::string& portName = endpoint.portName;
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

  halvanesim::Instrument instrument(options);
  const simpty::ServeOptions serve{.pace = pace,
                                   .stdinTrigger = stdinTrigger,
                                   .triggerAfter = triggerAfter,
                                   .fallbackBaud = baud};
  auto receive = [&](std::string_view bytes, int) {
    const std::size_t heard = instrument.Commands().size();
    const std::size_t refused = instrument.Refused().size();
    std::vector<simpty::Reply> out;
    for (const halvanesim::Reply& reply : instrument.Receive(bytes)) {
      out.push_back({reply.bytes, reply.delayMs});
    }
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
    return out;
  };
  simpty::Serve(endpoint, serve, receive, [&] { instrument.StartMeasurementAtInstrument(); });
  return 0;
}
