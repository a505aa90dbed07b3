// lumovane-sim: a simulated LumoVane instrument on a pseudo-terminal, for
// end-to-end tests, the demo and the benchmark.
//
// First stdout line: the port name to configure ("pts/5"). Serves until
// killed, or until stdin ends with --stdin-commands. The operator moves the
// base model's specular port with SIGUSR1 (to the other position) or with the
// stdin commands "included", "excluded" and "toggle".
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "lumovane/lumovane_settings.h"
#include "sim/common/pty_loop.h"
#include "sim/lumovane/lumovane_instrument.h"

namespace {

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
               "Lens and aperture digits are 0..3; any other puts them out of position.\n"
               "The operator moves the specular port: SIGUSR1, or the lines \"included\",\n"
               "\"excluded\" and \"toggle\" on stdin (--stdin-commands, which also ends the\n"
               "simulator at end of input). --pace sends and takes bytes at ten bits per\n"
               "character at the rate the driver set on the line.\n");
  return 2;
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
      if (!simpty::ParseInt(v, options.seed)) return Usage();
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
      if (!simpty::ParseInt(v, options.uvPosition)) return Usage();
    } else if (a == "--fluorescent-white") {
      options.fluorescentWhite = true;
    } else if (a == "--uv-gain" && needs()) {
      if (!simpty::ParseInt(v, options.uvGain)) return Usage();
    } else if (a == "--fault" && needs()) {
      if (!lumovanesim::ParseFault(v, options.fault)) return Usage();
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

  simpty::PtyServer server("lumovane-sim");
  if (!server.Open(linkPath)) return 1;
  const std::string& portName = server.PortName();
  if (!settingsPath.empty() &&
      !WriteSettings(settingsPath, settingsPort.empty() ? portName : settingsPort, baud,
                     settingsSpecular)) {
    std::fprintf(stderr, "lumovane-sim: cannot write %s\n", settingsPath.c_str());
    return 1;
  }
  std::printf("%s\n", portName.c_str());
  std::fflush(stdout);
  simpty::InstallSignals();

  lumovanesim::Instrument instrument(options);
  simpty::Handlers handlers;
  handlers.turn = [&] {
    // SIGUSR1: the operator moves the specular port to the other position.
    while (simpty::TakeUserSignal()) {
      instrument.TogglePort();
      if (verbose) std::fprintf(stderr, "lumovane-sim: port moved to %c\n", instrument.Port());
    }
    return -1;
  };
  handlers.stdinLine = [&](std::string_view line) { OperatorCommand(line, instrument); };
  handlers.receive = [&](std::string_view bytes) {
    const std::size_t heard = instrument.Commands().size();
    simpty::Replies replies;
    for (const lumovanesim::Reply& reply : instrument.Receive(bytes)) {
      replies.emplace_back(reply.bytes, reply.delayMs);
    }
    if (verbose) {
      for (std::size_t i = heard; i < instrument.Commands().size(); ++i) {
        std::fprintf(stderr, "lumovane-sim: command \"%s\"\n", instrument.Commands()[i].c_str());
      }
    }
    return replies;
  };
  server.Serve(pace, baud, stdinCommands, handlers);
  return 0;
}
