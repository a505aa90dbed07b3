// What the simulator programs share around their instrument: the options
// every one of them takes, the settings file it writes for the driver, its
// start-up on the pseudo-terminal and the operator who starts measurements.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/pty_server.h"

namespace simprog {

// A whole command-line argument as a number of type T.
template <class T>
bool ParseInt(const char* text, T& value) {
  const std::string_view s(text);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// What the operator does at the instrument, away from the line.
enum class Operator {
  kTrigger,   // starts measurements: --trigger-after, SIGUSR1, --stdin-trigger
  kCommands,  // types commands on stdin (--stdin-commands); SIGUSR1 is the program's
};

struct CommonOptions {
  bool verbose = false;
  bool pace = false;         // ten bits per character at the rate the driver set
  bool readStdin = false;    // --stdin-trigger or --stdin-commands; end of input stops
  double triggerAfter = -1;  // seconds after the start, once; < 0 never
  std::string settingsPath;  // --write-settings
  std::string settingsPort;  // the name the host knows the line by; empty: the pty's
  std::string linkPath;
  std::string wireLog;       // --wire-log: every byte heard and sent, for tests
  std::int32_t baud = 9600;  // in the settings file; paces a line at a non-standard rate
};

// The command line, one option at a time.
class Args {
 public:
  Args(int argc, char** argv) : argc_(argc), argv_(argv) {}
  // Moves on to the next option; false after the last.
  bool Next() { return ++i_ < argc_; }
  std::string_view Option() const { return argv_[i_]; }
  // Takes the argument after the option as its value; null when there is none.
  const char* Value() { return i_ + 1 < argc_ ? argv_[++i_] : nullptr; }
  bool Text(std::string& value);
  // A value of exactly one character.
  bool Letter(char& value);
  template <class T>
  bool Int(T& value) {
    const char* v = Value();
    return v != nullptr && ParseInt(v, value);
  }

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
};

// An option without a value that sets one property.
struct Switch {
  std::string_view option;
  bool* property;
  bool value;
};
// Sets the property of the switch named `option`; false when none is.
bool TakeSwitch(std::string_view option, std::initializer_list<Switch> switches);

// --verbose, --pace, the stdin and trigger options of `op`, --write-settings,
// --settings-port, --baud and --link; nullopt for any other option, else
// whether its value was good.
std::optional<bool> TakeCommonOption(std::string_view option, Args& args, Operator op,
                                     CommonOptions& common);

// The options every simulated instrument has: --seed, --fault (read by the
// ParseFault next to the instrument's Fault), --fault-command, --fault-count
// and --processing-ms; nullopt for any other option, else whether its value was good.
template <class InstrumentOptions>
std::optional<bool> TakeInstrumentOption(std::string_view option, Args& args,
                                         InstrumentOptions& options) {
  if (option == "--seed") return args.Int(options.seed);
  if (option == "--fault") {
    const char* v = args.Value();
    return v != nullptr && ParseFault(v, options.fault);
  }
  if (option == "--fault-command") return args.Text(options.fault.command);
  if (option == "--fault-count") return args.Int(options.fault.count);
  if (option == "--processing-ms") return args.Int(options.processingMs);
  return std::nullopt;
}

// Reads the whole command line: the common options, the instrument's shared
// ones, and the program's own through `own(option, args)`, which returns
// false for an option it does not know or a bad value. False when the program
// should show its usage.
template <class InstrumentOptions, class Own>
bool ParseCommandLine(int argc, char** argv, Operator op, CommonOptions& common,
                      InstrumentOptions& options, Own&& own) {
  Args args(argc, argv);
  while (args.Next()) {
    const std::string_view option = args.Option();
    std::optional<bool> good = TakeCommonOption(option, args, op, common);
    if (!good) good = TakeInstrumentOption(option, args, options);
    if (!good) good = own(option, args);
    if (!*good) return false;
  }
  return true;
}

// The bytes of the settings file the driver reads: `settings` with its line
// set to `portName` at `baud` bit/s, no parity, 8 data bits, 1 stop bit.
template <class Settings>
std::string SettingsFile(Settings settings, const std::string& portName, std::int32_t baud) {
  // The last unit stays zero: the name is zero-terminated.
  const std::size_t room = std::size(settings.port.portName) - 1;
  for (std::size_t i = 0; i < portName.size() && i < room; ++i)
    settings.port.portName[i] = portName[i];
  settings.port.baudRate = baud;
  settings.port.parity = 'N';
  settings.port.dataBits = '8';
  settings.port.stopBits[0] = '1';
  return std::string(reinterpret_cast<const char*>(&settings), sizeof settings);
}

struct OutputFile {
  std::string path;
  std::string bytes;
};

// Opens the pseudo-terminal (and its --link), writes the settings file when
// --write-settings asks, from `settingsFile(name the host knows the port
// by)`, then `moreFiles`; handles the signals from then on and prints the
// port name as the first stdout line, flushed at once since whoever started
// us waits for it. False, with a message on stderr, when any step fails.
bool Start(simpty::PtyServer& server, const CommonOptions& common,
           const std::function<std::string(const std::string& hostPort)>& settingsFile,
           const std::vector<OutputFile>& moreFiles = {});

// Serves an instrument the operator starts measurements at (`trigger`):
// once --trigger-after seconds from now, on SIGUSR1, and per stdin line with
// --stdin-trigger. Returns when the loop ends.
void ServeWithTrigger(simpty::PtyServer& server, const CommonOptions& common,
                      std::function<std::vector<simpty::Reply>(std::string_view bytes)> receive,
                      const std::function<void()>& trigger);

}  // namespace simprog
