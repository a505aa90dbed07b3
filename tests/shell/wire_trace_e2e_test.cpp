// The wire trace of each plug-in in the host program against its simulator on
// a pseudo-terminal: every byte the driver wrote is in the trace exactly as
// the instrument heard it, every byte it read is one the instrument sent, and
// a known frame of each family stands in it as worked out by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_process.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> Hex(const std::string& text) {
  std::vector<unsigned char> bytes;
  std::istringstream in(text);
  std::string part;
  while (in >> part) bytes.push_back(static_cast<unsigned char>(std::stoul(part, nullptr, 16)));
  return bytes;
}

struct Traffic {
  std::vector<unsigned char> written;  // by the driver
  std::vector<unsigned char> read;     // by the driver
  std::vector<std::string> lines;      // without the time column
};

Traffic FromTrace(const fs::path& path) {
  Traffic t;
  std::ifstream in(path);
  std::string line;
  const std::regex event(R"(^ *[0-9]+ [A-Za-z0-9_]+ (.*)$)");
  const std::regex bytes(R"(^(->|<-) [0-9]+ bytes ".*" \| ([0-9A-F ]*?)( \(wait .*)?$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_match(line, m, event)) {
      ADD_FAILURE() << "not a trace line: " << line;
      continue;
    }
    const std::string rest = m[1];
    t.lines.push_back(rest);
    if (std::regex_match(rest, m, bytes)) {
      auto& into = m[1] == "->" ? t.written : t.read;
      for (unsigned char b : Hex(m[2])) into.push_back(b);
    }
  }
  return t;
}

// The simulator's log: "R" lines heard, "S" lines sent.
Traffic FromWireLog(const fs::path& path) {
  Traffic t;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto& into = line[0] == 'R' ? t.written : t.read;
    for (unsigned char b : Hex(line.substr(1))) into.push_back(b);
  }
  return t;
}

// True when `part` appears in `whole` in order, with gaps allowed (bytes
// the instrument sent that a purge discarded).
bool InOrder(const std::vector<unsigned char>& part, const std::vector<unsigned char>& whole) {
  std::size_t at = 0;
  for (unsigned char b : part) {
    while (at < whole.size() && whole[at] != b) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

struct Family {
  const char* name;
  const char* sim;
  const char* driver;
  std::vector<std::string> simArgs;
  const char* answers;
  std::string measureFrame;  // worked out by hand from the protocol
  std::string firstQuery;    // the first query after the wake-up, waited for 2000 ms
};

void PrintTo(const Family& f, std::ostream* out) { *out << f.name; }

std::vector<Family> Families() {
  // At 9600 bit/s a TVK frame starts with 9600 / 40 = 240 bytes of 0xFF and ';'.
  auto tvk = [](const std::string& command, const std::string& shown, const std::string& hex) {
    std::string line = "-> " + std::to_string(240 + 1 + command.size() + 2) + " bytes \"";
    for (int i = 0; i < 240; ++i) line += "\\xFF";
    line += ";" + shown + "\\r\\n\" | FF";
    for (int i = 1; i < 240; ++i) line += " FF";
    return line + " 3B " + hex + " 0D 0A";
  };
  return {
      {"TVK62_124", TVK_SIM_PATH, TVK_DRIVER_PATH, {"--write-settings", "TVK.CAL", "--seed", "3"},
       "", tvk("220900", "220900", "32 32 30 39 30 30"), tvk("00", "00", "30 30")},
      // Halvane bodies carry their byte sum in four hex digits before the colon:
      // "M1@ " sums to 0xDE, "H   " to 0xA8.
      {"Halvane450", HALVANE_SIM_PATH, HALVANE_DRIVER_PATH,
       {"--write-settings", "Vantrel.CAL", "--condition", "RIN", "--calibrated"}, "",
       R"(-> 9 bytes "M1@ 00DE:" | 4D 31 40 20 30 30 44 45 3A)",
       R"(-> 9 bytes "H   00A8:" | 48 20 20 20 30 30 41 38 3A)"},
      {"LumoVane3300", LUMOVANE_SIM_PATH, LUMOVANE_DRIVER_PATH,
       {"--write-settings", "Lumo-Vane 3300.CAL", "--calibrated", "--settings-specular", "I"}, "",
       R"(-> 2 bytes "M\r" | 4D 0D)", R"(-> 2 bytes "S\r" | 53 0D)"},
  };
}

class TraceEndToEnd : public testing::TestWithParam<Family> {
 protected:
  TraceEndToEnd() {
    directory_ = fs::temp_directory_path() /
                 ("trace-e2e-" + std::string(GetParam().name) + "-" + std::to_string(getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  ~TraceEndToEnd() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }
  fs::path directory_, previous_;
};

TEST_P(TraceEndToEnd, AMeasurementsTrafficIsInTheTraceByteForByte) {
  const Family& f = GetParam();
  std::vector<std::string> args = f.simArgs;
  args.insert(args.end(), {"--wire-log", (directory_ / "wire.log").string()});
  test_support::SimulatorProcess sim(f.sim, args);
  ASSERT_FALSE(sim.Port().empty());
  const test_support::HostRun run = test_support::RunHostProgram(
      HOST_PATH, f.driver, {"--measure", "--trace", "trace.log"}, f.answers);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Traffic trace = FromTrace("trace.log");
  // The driver's last bytes may still wait in the line for the simulator.
  Traffic wire = FromWireLog("wire.log");
  for (int i = 0; i < 500 && wire.written.size() < trace.written.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wire = FromWireLog("wire.log");
  }
  sim.Stop();

  ASSERT_FALSE(trace.lines.empty());
  EXPECT_EQ(trace.lines.front(),
            "open " + sim.Port() + " \"baud=9600 parity=N data=8 stop=1\" done");
  EXPECT_EQ(trace.written, wire.written) << "what the driver wrote is what the instrument heard";
  EXPECT_FALSE(trace.read.empty());
  EXPECT_TRUE(InOrder(trace.read, wire.read)) << "the driver read only what the instrument sent";
  EXPECT_NE(std::find(trace.lines.begin(), trace.lines.end(), f.measureFrame), trace.lines.end())
      << f.measureFrame;
}

TEST_P(TraceEndToEnd, ASilentInstrumentShowsTheTimeOut) {
  const Family& f = GetParam();
  std::vector<std::string> args = f.simArgs;
  args.insert(args.end(), {"--fault", "silence"});
  test_support::SimulatorProcess sim(f.sim, args);
  ASSERT_FALSE(sim.Port().empty());
  // Every box is cancelled (end of input): the driver gives up after its first wait.
  const test_support::HostRun run = test_support::RunHostProgram(
      HOST_PATH, f.driver, {"--info", "--trace", "trace.log"}, "");
  EXPECT_NE(run.exitCode, 0) << run.output;
  const Traffic trace = FromTrace("trace.log");
  const auto query = std::find(trace.lines.begin(), trace.lines.end(), f.firstQuery);
  ASSERT_NE(query, trace.lines.end()) << f.firstQuery;
  EXPECT_NE(std::find(query, trace.lines.end(),
                      R"(<- 0 bytes "" |  (wait 2000 ms per byte, TIMED OUT))"),
            trace.lines.end());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TraceEndToEnd, testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
