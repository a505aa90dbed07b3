// Options, files, start-up and operator trigger shared by the simulator programs.
#include "sim/common/sim_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace simprog {
namespace {

// Truncates any existing file; the stream state after the write is the result, so both a failed
// open and a failed write give false.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

// Takes the next argument whatever it looks like, so "--link --pace" sets the path to "--pace";
// false only when the command line has ended.
bool Args::Text(std::string& value) {
  const char* v = Value();
  if (v == nullptr) return false;
  value = v;
  return true;
}

// The argument is consumed even when rejected: "" and "ab" both give false and leave `value` as it
// was.
bool Args::Letter(char& value) {
  const char* v = Value();
  if (v == nullptr || std::strlen(v) != 1) return false;
  value = v[0];
  return true;
}

// The first switch whose name matches sets its property to the switch's value; nothing is toggled,
// so a repeated switch is harmless.
bool TakeSwitch(std::string_view option, std::initializer_list<Switch> switches) {
  for (const Switch& s : switches) {
    if (option == s.option) {
      *s.property = s.value;
      return true;
    }
  }
  return false;
}

// The stdin option's name depends on `op`, so a trigger program gets nullopt for
// "--stdin-commands" and leaves that option to the other parsers.
std::optional<bool> TakeCommonOption(std::string_view option, Args& args, Operator op,
                                     CommonOptions& common) {
  const std::string_view stdinOption =
      op == Operator::kTrigger ? "--stdin-trigger" : "--stdin-commands";
  if (TakeSwitch(option, {{"--verbose", &common.verbose, true},
                          {"--pace", &common.pace, true},
                          {stdinOption, &common.readStdin, true}})) {
    return true;
  }
  if (op == Operator::kTrigger && option == "--trigger-after") {
    const char* v = args.Value();
    if (v == nullptr) return false;
    char* end = nullptr;
    common.triggerAfter = std::strtod(v, &end);
    // The whole value must be a number and not negative: "2.5" gives 2.5 s, while "2.5s" stops at
    // 's' and is refused.
    return *end == '\0' && common.triggerAfter >= 0;
  }
  if (option == "--write-settings") return args.Text(common.settingsPath);
  // Accepted only when 1 to 9 characters long.
  if (option == "--settings-port") {
    // The name the host knows the line by, e.g. COM5 mapped by Wine to the pty.
    return args.Text(common.settingsPort) && !common.settingsPort.empty() &&
           common.settingsPort.size() <= 9;
  }
  if (option == "--baud") return args.Int(common.baud);
  if (option == "--link") return args.Text(common.linkPath);
  if (option == "--wire-log") return args.Text(common.wireLog);
  return std::nullopt;
}

// Steps run in order: pty, wire log, files, signals, announcement. If any step fails, nothing is
// printed, so a parent waiting for the first stdout line reads end of file and gets an empty port
// name.
bool Start(simpty::PtyServer& server, const CommonOptions& common,
           const std::function<std::string(const std::string& hostPort)>& settingsFile,
           const std::vector<OutputFile>& moreFiles) {
  if (!server.Open(common.linkPath)) return false;
  if (!common.wireLog.empty() && !server.LogWire(common.wireLog)) return false;
  const std::string& portName = server.PortName();
  std::vector<OutputFile> files;
  if (!common.settingsPath.empty()) {
    files.push_back({common.settingsPath,
                     settingsFile(common.settingsPort.empty() ? portName : common.settingsPort)});
  }
  files.insert(files.end(), moreFiles.begin(), moreFiles.end());
  for (const OutputFile& file : files) {
    if (!WriteFile(file.path, file.bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", server.Program().c_str(), file.path.c_str());
      return false;
    }
  }
  // Before the port is announced: whoever reads it may signal us at once.
  simpty::InstallSignals();
  std::printf("%s\n", portName.c_str());
  std::fflush(stdout);
  return true;
}

void ServeWithTrigger(simpty::PtyServer& server, const CommonOptions& common,
                      std::function<std::vector<simpty::Reply>(std::string_view bytes)> receive,
                      const std::function<void()>& trigger) {
  // The absolute deadline is taken once, at the start: a triggerAfter of 2.5 gives NowNs() plus 2
  // 500 000 000 ns.
  const std::int64_t triggerAt =
      common.triggerAfter >= 0
          ? simpty::NowNs() + static_cast<std::int64_t>(common.triggerAfter * 1e9)
          : -1;
  bool triggered = false;
  simpty::Handlers handlers;
  handlers.receive = std::move(receive);
  // The lambdas capture locals by reference; this holds because Serve returns before this function
  // does.
  handlers.turn = [&]() -> std::int64_t {
    // Signals that arrive together start one measurement.
    bool signalled = false;
    while (simpty::TakeUserSignal()) signalled = true;
    // The first start, timed or signalled, ends the wait for the timed one.
    if (signalled || (triggerAt >= 0 && !triggered && simpty::NowNs() >= triggerAt)) {
      triggered = true;
      trigger();
    }
    // The deadline is reported only while the timed start is still owed; after that, -1 lets the
    // loop wait on input alone.
    return triggerAt >= 0 && !triggered ? triggerAt : -1;
  };
  // A stdin line triggers whatever it says and does not set `triggered`, so a pending timed start
  // still fires later.
  handlers.stdinLine = [&](std::string_view) { trigger(); };
  server.Serve(common.pace, common.baud, common.readStdin, handlers);
}

}  // namespace simprog
