// End-to-end runs on Linux: the TVK62_124 plug-in in the host program, talking
// over a real pseudo-terminal to the tvk-sim program, the operator's answers
// coming from a pipe to the console operator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/tvk/tvk_instrument.h"
#include "support/e2e_process.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file through the shared helper. The path is relative to the test's working
// directory.
std::string ReadFile(const fs::path& path) {
  return test_support::ReadWholeFile(path);
}

// One tvk-sim process on its own pseudo-terminal, stopped at the end.
struct Simulator : test_support::SimulatorProcess {
  // TVK_SIM_PATH is a macro supplied by the build; the arguments are passed to the simulator
  // unchanged.
  explicit Simulator(std::vector<std::string> args)
      : SimulatorProcess(TVK_SIM_PATH, std::move(args)) {}
};

using test_support::HostRun;

// Runs the host program on the plug-in with `args`, the operator typing `answers`.
HostRun RunHost(std::vector<std::string> args, const std::string& answers) {
  // HOST_PATH and TVK_DRIVER_PATH come from the build. `answers` is fed to the console operator,
  // one answer per line.
  return test_support::RunHostProgram(HOST_PATH, TVK_DRIVER_PATH, std::move(args), answers);
}

// The "nm,value" lines of the host's CSV file.
std::vector<std::pair<int, double>> ReadCsv(const fs::path& path) {
  // The first line is skipped as the header, and lines without a comma are ignored. std::stoi or
  // std::stod throw on text that is not a number, which fails the test.
  std::vector<std::pair<int, double>> rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    // For example "380,45.120" becomes the pair (380, 45.12).
    rows.emplace_back(std::stoi(line.substr(0, comma)), std::stod(line.substr(comma + 1)));
  }
  return rows;
}

// The expected spectrum is rebuilt in-process from an Instrument with the same seed, so the
// simulator process and this call must produce the same data for measurement `measurement`.
void ExpectSpectrum(const fs::path& csv, std::uint32_t seed, int measurement) {
  tvksim::Options options;
  options.seed = seed;
  const auto expected = tvksim::Instrument(options).Spectrum(measurement);
  const auto rows = ReadCsv(csv);
  // 36 rows cover 380 to 730 nm in 10 nm steps: (730 − 380) / 10 + 1 = 36.
  ASSERT_EQ(rows.size(), 36u) << ReadFile(csv);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, 380 + 10 * static_cast<int>(i));
    // Instrument values are divided by 100 to match the CSV's scale, within 1e-3.
    EXPECT_NEAR(rows[i].second, expected[i] / 100.0, 1e-3) << rows[i].first;
  }
}

class EndToEnd : public testing::Test {
 protected:
  // Each test gets its own temporary directory, named after the test and the process id, and runs
  // with it as the working directory. Both TVK.CAL and out.csv are relative paths, so each test
  // sees only its own files.
  EndToEnd() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    directory_ = fs::temp_directory_path() /
                 (std::string("tvk-e2e-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  // The old working directory is restored first, so the test's directory is no longer current when
  // it is removed.
  ~EndToEnd() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }
  fs::path directory_, previous_;
};

// The simulator writes the settings file before the host starts. The two "ok" answers cover the
// calibration prompt and its success box.
TEST_F(EndToEnd, InitialiseCalibrateMeasureFetch) {
  Simulator sim({"--write-settings", "TVK.CAL", "--seed", "21", "--serial", "123456"});
  ASSERT_FALSE(sim.Port().empty());
  const std::string settings = ReadFile("TVK.CAL");
  // 156 bytes is the record size also checked in the Record tests.
  ASSERT_EQ(settings.size(), 156u);
  const HostRun run = RunHost(
      {"--calibrate", "--measure", "--info", "--csv", "out.csv", "--check-buffers"}, "ok\nok\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Place Instrument on White Reference"), std::string::npos);
  EXPECT_NE(run.output.find("Calibration Succeeded"), std::string::npos);
  EXPECT_NE(run.output.find("model: TVK62"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("serial number: 123456"), std::string::npos) << run.output;
  // The trailing "\n" makes the match end exactly at the end of the line.
  EXPECT_NE(run.output.find("configuration: R 45/0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("range: 380-730 nm\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("type: reflectance\n"), std::string::npos) << run.output;
  ExpectSpectrum("out.csv", 21, 1);
  // A calibration changes the record in memory only.
  EXPECT_EQ(ReadFile("TVK.CAL"), settings);
}

// Filter 5 shows as "UV Excluded", as on the status page. The "*1" in the tabs line marks the
// start page, and the single "ok" answers the sheet with OK.
TEST_F(EndToEnd, ConfigureOpensOnTheStatusPageAndOkSavesTheRecord) {
  Simulator sim({"--write-settings", "TVK.CAL", "--serial", "4242", "--filter", "5"});
  ASSERT_FALSE(sim.Port().empty());
  std::string expected = ReadFile("TVK.CAL");
  ASSERT_EQ(expected.size(), 156u);
  const HostRun run = RunHost({"--configure"}, "ok\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("--- TVK Configuration ---\n"
                            "tabs:  0 \"Communication Setup\"  *1 \"Current Status\""),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("6003 field: \"TVK62\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("6010 field: \"4242\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("6009 field: \"UV Excluded\""), std::string::npos) << run.output;
  // The record as it was, with the serial number the instrument reported (UTF-16 at 32).
  expected.replace(32, 8,
                   std::string("4\0"
                               "2\0"
                               "4\0"
                               "2\0",
                               8));
  // The saved record differs from the simulator's file only at bytes 32 to 39, where 4242 goes in
  // as UTF-16 little-endian. The literal is split after each \0 so that the following digit is not
  // read into an octal escape.
  EXPECT_EQ(ReadFile("TVK.CAL"), expected);
}

// The simulator starts a measurement by itself, and the host's polling collects it. No operator
// answers are needed.
TEST_F(EndToEnd, MeasurementStartedAtTheInstrumentIsCollectedByPolling) {
  Simulator sim({"--write-settings", "TVK.CAL", "--seed", "4", "--trigger-after", "1"});
  ASSERT_FALSE(sim.Port().empty());
  const HostRun run = RunHost({"--poll", "20", "--csv", "out.csv"}, "");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectSpectrum("out.csv", 4, 1);
}

// The lower-case model is refused with exit code 4.
TEST_F(EndToEnd, WrongInstrumentIsRefused) {
  Simulator sim({"--write-settings", "TVK.CAL", "--model", "tvk62"});
  const HostRun run = RunHost({"--measure"}, "ok\n");
  EXPECT_EQ(run.exitCode, 4) << run.output;
  EXPECT_NE(run.output.find("The wrong instrument is connected for this driver."),
            std::string::npos)
      << run.output;
  // The refusal message also names the model this driver expects.
  EXPECT_NE(run.output.find("TVK62/124"), std::string::npos) << run.output;
}

// With "00" silent, the host goes back to the configuration sheet. The operator cancels it and the
// host exits with code 4.
TEST_F(EndToEnd, SilentInstrumentLeadsBackToTheSheetWithoutAMessage) {
  Simulator sim({"--write-settings", "TVK.CAL", "--fault", "silence", "--fault-command", "00"});
  const HostRun run = RunHost({"--info"}, "cancel\n");
  EXPECT_EQ(run.exitCode, 4) << run.output;
  EXPECT_NE(run.output.find("--- TVK Configuration ---"), std::string::npos) << run.output;
  // Built before the port opened: no status page.
  EXPECT_EQ(run.output.find("Current Status"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("***"), std::string::npos) << run.output;  // no message box
}

// Three "ok" answers cover the prompt, the rejection box and the failure box; exit code 5 marks
// the failed calibration.
TEST_F(EndToEnd, RejectedCalibrationIsReported) {
  Simulator sim({"--write-settings", "TVK.CAL", "--reject-calibration"});
  const HostRun run = RunHost({"--calibrate"}, "ok\nok\nok\n");
  EXPECT_EQ(run.exitCode, 5) << run.output;
  EXPECT_NE(run.output.find("Invalid white tile"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Calibration Failed"), std::string::npos) << run.output;
}

}  // namespace
