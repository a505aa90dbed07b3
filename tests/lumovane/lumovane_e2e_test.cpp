// End-to-end runs on Linux: the LumoVane3300 plug-in in the host program,
// talking over a real pseudo-terminal to the lumovane-sim program, the
// operator answering the console operator through a pipe. The operator moves
// the base model's specular port (a signal to the simulator) when asked to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/common/sim_process.h"
#include "sim/lumovane/lumovane_instrument.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

pid_t Spawn(std::vector<std::string> args, int in, int out, int err) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    alarm(60);  // never hang the suite
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// One lumovane-sim process on its own pseudo-terminal, stopped at the end.
// It writes the settings file and logs the commands it hears to sim.log.
class Simulator : public simproc::SimulatorProcess {
 public:
  explicit Simulator(std::vector<std::string> args,
                     const std::string& settingsFile = "Lumo-Vane 3300.CAL")
      : SimulatorProcess(LUMOVANE_SIM_PATH, WithLogging(std::move(args), settingsFile), "sim.log") {
  }
  // Commands heard so far, from the log.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    std::istringstream in(ReadFile("sim.log"));
    std::string line;
    const std::string prefix = "lumovane-sim: command \"";
    while (std::getline(in, line)) {
      if (line.rfind(prefix, 0) == 0) {
        commands.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
      }
    }
    return commands;
  }
  // How often the operator has moved the port so far, from the log.
  int PortMoves() const {
    int moves = 0;
    std::istringstream in(ReadFile("sim.log"));
    std::string line;
    while (std::getline(in, line)) moves += line.rfind("lumovane-sim: port moved", 0) == 0;
    return moves;
  }

 private:
  static std::vector<std::string> WithLogging(std::vector<std::string> args,
                                              const std::string& settingsFile) {
    args.insert(args.begin(), {"--verbose", "--write-settings", settingsFile});
    return args;
  }
};

struct HostRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
  int portPrompts = 0;
};

// Runs the host program on the plug-in. The operator presses each box's
// default button, and before answering a port prompt moves the port.
HostRun RunHost(std::vector<std::string> args, Simulator& sim,
                const std::string& driver = LUMOVANE_DRIVER_PATH) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  args.insert(args.begin(), {HOST_PATH, driver});
  const pid_t pid = Spawn(args, in[0], out[1], out[1]);
  close(in[0]);
  close(out[1]);
  HostRun run;
  std::string line;
  bool boxText = false;
  char c = 0;
  while (read(out[0], &c, 1) == 1) {
    run.output.push_back(c);
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (boxText) {
      boxText = false;
      if (line.find("Please manually position port") != std::string::npos) {
        ++run.portPrompts;
        const int moved = sim.PortMoves();
        kill(sim.Pid(), SIGUSR1);
        // The operator answers once the port has really moved, however busy the machine is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sim.PortMoves() == moved && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      if (write(in[1], "\n", 1) != 1) break;
    }
    if (line.rfind("*** ", 0) == 0) boxText = true;
    line.clear();
  }
  close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The CSV's "nm,included,excluded" rows.
std::vector<std::vector<double>> ReadCsv(const fs::path& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
    rows.push_back(row);
  }
  return rows;
}

class EndToEnd : public testing::Test {
 protected:
  EndToEnd() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    directory_ = fs::temp_directory_path() /
                 (std::string("lumovane-e2e-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  ~EndToEnd() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }
  fs::path directory_, previous_;
};

TEST_F(EndToEnd, CalibratesAndMeasuresBothSpecularRowsWithTheOperatorMovingThePort) {
  Simulator sim({"--seed", "5", "--settings-specular", "B"});
  ASSERT_FALSE(sim.Port().empty());
  const HostRun run = RunHost({"--calibrate", "--measure", "--info", "--csv", "both.csv"}, sim);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Calibration Succeeded"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("model: Lumo-Vane 3300\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("serial number: 3L0417\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("range: 360-750 nm"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("configuration: RBL\n"), std::string::npos) << run.output;
  // Two in calibration, two in the measurement of both rows.
  EXPECT_EQ(run.portPrompts, 4) << run.output;
  // Connect; calibration at both port positions; the host's configuration
  // query; the measurement (no flash: the calibration just flashed).
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"S", "R", "S", "I", "S", "I", "C", "S", "C",
                                                      "S", "S", "D", "M", "S", "M", "S"}));

  lumovanesim::Options options;
  options.seed = 5;
  const lumovanesim::Instrument reference(options);
  const auto included = reference.Spectrum(1, '0');
  const auto excluded = reference.Spectrum(2, '1');
  const auto rows = ReadCsv("both.csv");
  ASSERT_EQ(rows.size(), 40u) << ReadFile("both.csv");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_EQ(rows[i][0], 360 + 10 * static_cast<int>(i));
    EXPECT_NEAR(rows[i][1], included[i] / 100.0, 1e-3) << rows[i][0];
    EXPECT_NEAR(rows[i][2], excluded[i] / 100.0, 1e-3) << rows[i][0];
  }
}

TEST_F(EndToEnd, WrongModelLetterFailsInitialisationWithoutAMessage) {
  Simulator sim({"--model-letter", "A"});
  const HostRun run = RunHost({"--info"}, sim);
  EXPECT_EQ(run.exitCode, 4) << run.output;
  EXPECT_EQ(run.output.find("***"), std::string::npos) << run.output;
}

TEST_F(EndToEnd, ClosedOperatorInputEndsThePortPromptAsAFailure) {
  // Calibrated, "both": after the first reading the driver asks for the port
  // at "excluded", but the console's input has ended: nobody can move it.
  Simulator sim({"--calibrated", "--settings-specular", "B"});
  const int none = open("/dev/null", O_RDONLY);
  const int out = open("host.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t host =
      Spawn({HOST_PATH, LUMOVANE_DRIVER_PATH, "--measure", "--measure-wait", "0"}, none, out, out);
  close(none);
  close(out);
  // The host ends by itself, however busy the machine is (the child's alarm
  // ends it after 60 s otherwise).
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  const std::string output = ReadFile("host.out");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << output;
  EXPECT_EQ(WEXITSTATUS(status), 6) << output;  // no measurement
  // Connect (S, R), the measurement up to the first reading (S, D, L, M), one
  // prompt and one look at the port.
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"S", "R", "S", "D", "L", "M", "S"}));
  EXPECT_NE(output.find("*** Instrument Error ***\n"
                        "Please manually position port for Specular Component Excluded"),
            std::string::npos)
      << output;
}

// The A variant's plug-in: the UV setup page through the console operator and
// a short UV calibration (the target is the sample's whiteness near 500, so
// the search makes a few moves with real two-second settling waits).
TEST_F(EndToEnd, AVariantShowsTheUvPageAndRunsAShortUvCalibration) {
  fs::copy_file(DRIVERS_DATA_DIR "/IlluminantObserver.dat", "IlluminantObserver.dat");
  Simulator sim({"--model-letter", "A", "--fluorescent-white", "--calibrated"},
                "Lumo-Vane 3300A.CAL");
  ASSERT_FALSE(sim.Port().empty());
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // After the sheet the host polls for a second: the search's readings of the
  // fluorescent white are no measurement to hand over.
  const pid_t host = Spawn({HOST_PATH, LUMOVANE_A_DRIVER_PATH, "--configure", "--poll", "1"}, in[0],
                           out[1], out[1]);
  close(in[0]);
  close(out[1]);
  const std::string script =
      "tab 2\nscroll 6017 right\nscroll 6017 510\nset 6021 120\nclick 6020\nok\n";
  ASSERT_EQ(write(in[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  // Input stays open while the search runs; once the progress window closes
  // the sheet gets OK.
  std::string output;
  char c = 0;
  bool closed = false;
  const std::string closedLine = "UV Calibration closed ---";
  while (read(out[0], &c, 1) == 1) {
    output.push_back(c);
    if (!closed && output.ends_with(closedLine)) {
      closed = true;
      ASSERT_EQ(write(in[1], "ok\n", 3), 3);
      close(in[1]);
    }
  }
  if (!closed) close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(host, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 6) << output;
  EXPECT_NE(output.find("instrument-host: no measurement"), std::string::npos) << output;
  EXPECT_TRUE(closed) << output;
  EXPECT_NE(output.find("*2 \"UV Setup\""), std::string::npos) << output;
  EXPECT_NE(output.find("6017 scroll bar: 500 (0..1008)"), std::string::npos) << output;
  EXPECT_EQ(output.find("Instrument Error"), std::string::npos) << output;
  const std::vector<std::string> heard = sim.Commands();
  std::vector<std::string> moves;
  for (const std::string& command : heard) {
    if (command.starts_with("UV0")) moves.push_back(command);
  }
  // Line right, thumb at 510 from 501, then the search: back to 500 first.
  ASSERT_GE(moves.size(), 4u) << output;
  EXPECT_EQ(moves[0], "UV01001");
  EXPECT_EQ(moves[1], "UV01009");
  EXPECT_EQ(moves[2], "UV00010");
  EXPECT_LE(moves.size() - 2, 11u);
  // The search moved the port to excluded and put it back to included; the
  // only readings were the search's.
  std::vector<std::string> ports;
  for (const std::string& command : heard) {
    if (command == "E0" || command == "E1") ports.push_back(command);
  }
  EXPECT_EQ(ports, (std::vector<std::string>{"E1", "E0"}));
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "M"), static_cast<long>(moves.size() - 2));
  // OK stored the target in the A variant's own settings file.
  const std::string record = ReadFile("Lumo-Vane 3300A.CAL");
  ASSERT_EQ(record.size(), 248u);
  double stored = 0;
  std::memcpy(&stored, record.data() + 152, sizeof stored);
  EXPECT_EQ(stored, 120.0);
}

// A script whose answers end as soon as the UV search starts: its end
// answers the windows that wait (the sheet, at last) but not the progress
// window, so the search makes all its moves instead of stopping after the first.
TEST_F(EndToEnd, AScriptThatEndsLetsTheUvCalibrationRunToItsEnd) {
  fs::copy_file(DRIVERS_DATA_DIR "/IlluminantObserver.dat", "IlluminantObserver.dat");
  Simulator sim({"--model-letter", "A", "--fluorescent-white", "--calibrated"},
                "Lumo-Vane 3300A.CAL");
  ASSERT_FALSE(sim.Port().empty());
  const std::string script =
      "tab 2\nscroll 6017 right\nscroll 6017 510\nset 6021 120\nclick 6020\nok\n";
  { std::ofstream("answers.txt") << script; }
  const int in = open("answers.txt", O_RDONLY);
  const int out = open("host.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t host = Spawn({HOST_PATH, LUMOVANE_A_DRIVER_PATH, "--configure"}, in, out, out);
  close(in);
  close(out);
  int status = 0;
  waitpid(host, &status, 0);
  const std::string output = ReadFile("host.out");
  ASSERT_TRUE(WIFEXITED(status)) << output;
  const std::size_t ended = output.find("(end of input)");
  const std::size_t closed = output.find("UV Calibration closed ---");
  ASSERT_NE(ended, std::string::npos) << output;
  ASSERT_NE(closed, std::string::npos) << output;
  EXPECT_LT(ended, closed) << output;
  EXPECT_EQ(output.find("Instrument Error"), std::string::npos) << output;
  std::vector<std::string> moves;
  for (const std::string& command : sim.Commands()) {
    if (command.starts_with("UV0")) moves.push_back(command);
  }
  // Line right, thumb at 510, then the search: back to 500 and onwards.
  ASSERT_GE(moves.size(), 4u) << output;
  EXPECT_EQ(moves[2], "UV00010");
}

}  // namespace
