// End-to-end runs on Linux: the Halvane450 plug-in in the host program,
// talking over a real pseudo-terminal to the halvane-sim program, the
// operator's answers coming from a pipe to the console operator.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/halvane/halvane_instrument.h"
#include "support/e2e_process.h"
#include "support/scratch_dir.h"

namespace {

using test_support::HostRun;
using test_support::ReadWholeFile;

struct Simulator : test_support::SimulatorProcess {
  explicit Simulator(std::vector<std::string> args)
      : SimulatorProcess(HALVANE_SIM_PATH, std::move(args)) {}
};

HostRun RunHost(std::vector<std::string> args, const std::string& answers) {
  return test_support::RunHostProgram(HOST_PATH, HALVANE_DRIVER_PATH, std::move(args), answers);
}

// The rows of the host's CSV file: nm, then one value per measured set.
std::vector<std::vector<double>> ReadCsv(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(ReadWholeFile(path));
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
  test_support::ScratchDir scratch;
};

TEST_F(EndToEnd, CalibrateAndMeasureBothSpecularSets) {
  Simulator sim({"--write-settings", "Vantrel.CAL", "--condition", "RBN", "--seed", "11"});
  ASSERT_FALSE(sim.Port().empty());
  const HostRun run =
      RunHost({"--calibrate", "--measure", "--info", "--csv", "out.csv", "--check-buffers"},
              "ok\nok\nok\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* text : {"Place Black Trap On Port", "Place White Tile on Port",
                           "Calibration Succeeded", "model: Vantrel\n", "range: 360-750 nm\n",
                           "type: reflectance\n", "configuration: RBL\n", "buffer check: passed"}) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  }
  halvanesim::Options options;
  options.seed = 11;
  const halvanesim::Instrument expected(options);
  const auto rows = ReadCsv("out.csv");
  ASSERT_EQ(rows.size(), 40u) << ReadWholeFile("out.csv");
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_EQ(rows[i][0], 360 + 10 * i);
    EXPECT_NEAR(rows[i][1], expected.SampleReflectance(1, 0, i), 2e-4) << rows[i][0];
    EXPECT_NEAR(rows[i][2], expected.SampleReflectance(1, 1, i), 2e-4) << rows[i][0];
  }
  // The calibration was saved: the entry carries its time now.
  const std::string record = ReadWholeFile("Vantrel.CAL");
  ASSERT_EQ(record.size(), 3748u);
  EXPECT_NE(record.substr(472, 4), std::string(4, '\0'));
}

// A port fixed at 'E' calibrates white set 1, and the measurement scales by it:
// finite values, the excluded sample's, not infinities.
TEST_F(EndToEnd, AFixedExcludedPortMeasuresAgainstTheSetItCalibrated) {
  Simulator sim({"--write-settings", "Vantrel.CAL", "--condition", "RIN", "--fixed-specular",
                 "--specular", "E", "--seed", "5"});
  const HostRun run = RunHost({"--calibrate", "--measure", "--csv", "out.csv"}, "ok\nok\nok\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  halvanesim::Options options;
  options.seed = 5;
  const halvanesim::Instrument expected(options);
  const auto rows = ReadCsv("out.csv");
  ASSERT_EQ(rows.size(), 40u) << ReadWholeFile("out.csv");
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(rows[i].size(), 3u) << ReadWholeFile("out.csv");
    EXPECT_EQ(rows[i][1], -1.0) << rows[i][0];  // no included row
    EXPECT_NEAR(rows[i][2], expected.SampleReflectance(1, 1, i), 2e-4) << rows[i][0];
  }
}

// A Settings page that could not read the instrument (status query not
// acknowledged) leaves the record's type, aperture, specular and reads as
// they were when its OK is pressed.
TEST_F(EndToEnd, ConfigureWithoutAStatusAnswerKeepsTheRecord) {
  Simulator sim({"--write-settings", "Vantrel.CAL", "--condition", "TIX", "--calibrated",
                 "--fault", "noack", "--fault-command", "S   "});
  const std::string before = ReadWholeFile("Vantrel.CAL");
  ASSERT_EQ(before.size(), 3748u);
  const HostRun run = RunHost({"--configure"}, "ok\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Instrument Is Not Connected"), std::string::npos) << run.output;
  const std::string after = ReadWholeFile("Vantrel.CAL");
  ASSERT_EQ(after.size(), 3748u);
  EXPECT_EQ(after.substr(132, 16), before.substr(132, 16));
  EXPECT_EQ(after, before);
}

// The measurement started at the instrument offers calibration once; after
// the operator's No the host's polls for three seconds ask nothing more.
TEST_F(EndToEnd, PollingAsksOnceAfterTheOperatorsNo) {
  Simulator sim({"--write-settings", "Vantrel.CAL", "--condition", "RIN", "--trigger-after", "0"});
  const HostRun run = RunHost({"--poll", "3"}, "no\n");
  EXPECT_NE(run.exitCode, 0) << run.output;
  std::size_t asked = 0;
  for (std::size_t at = run.output.find("needs to be calibrated"); at != std::string::npos;
       at = run.output.find("needs to be calibrated", at + 1)) {
    ++asked;
  }
  EXPECT_EQ(asked, 1u) << run.output;
}

TEST_F(EndToEnd, UncalibratedMeasurementIsOfferedACalibrationAndTheReplyIsNo) {
  Simulator sim({"--write-settings", "Vantrel.CAL", "--condition", "RIN"});
  const HostRun run = RunHost({"--measure"}, "no\n");
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("needs to be calibrated before you can measure."), std::string::npos)
      << run.output;
}

TEST_F(EndToEnd, MeasurementStartedAtTheInstrumentIsCollectedByPolling) {
  Simulator sim({"--write-settings", "Vantrel.CAL", "--condition", "RIN", "--trigger-after", "1"});
  const HostRun run = RunHost({"--calibrate", "--poll", "20", "--csv", "out.csv"}, "ok\nok\nok\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadCsv("out.csv").size(), 40u);
}

TEST_F(EndToEnd, WrongIdentityAndAnUnacknowledgingInstrumentAreReported) {
  {
    Simulator sim({"--write-settings", "Vantrel.CAL", "--identity", "q"});
    const HostRun run = RunHost({"--info"}, "ok\n");
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("The wrong instrument is connected for this driver."),
              std::string::npos)
        << run.output;
  }
  {
    // An instrument that never acknowledges: the prompt with string 28, cancelled.
    Simulator sim({"--write-settings", "Vantrel.CAL", "--fault", "noack"});
    const HostRun run = RunHost({"--info"}, "cancel\n");
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("The instrument is not responding."), std::string::npos)
        << run.output;
  }
}

TEST_F(EndToEnd, LanguageChosenBeforeInitializeIsKept) {
  { std::ofstream("HALVANE.007") << "[STRINGTABLE]\n27=Falsches Messgeraet\n"; }
  Simulator sim({"--write-settings", "Vantrel.CAL", "--identity", "q"});
  // German chosen first: the first Initialize loads no other language.
  HostRun run = RunHost({"--language", "1031", "--info"}, "ok\n");
  EXPECT_NE(run.output.find("Falsches Messgeraet"), std::string::npos) << run.output;
  // Without a choice the first Initialize loads US English.
  run = RunHost({"--info"}, "ok\n");
  EXPECT_NE(run.output.find("The wrong instrument is connected for this driver."),
            std::string::npos)
      << run.output;
}

TEST_F(EndToEnd, ConfigureOpensOnTheSettingsPage) {
  Simulator sim({"--write-settings", "Vantrel.CAL", "--condition", "RIN"});
  const std::string before = ReadWholeFile("Vantrel.CAL");
  const HostRun run = RunHost({"--configure"}, "ok\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("--- Vantrel Configuration ---"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("*2 \"Settings\""), std::string::npos) << run.output;
  EXPECT_EQ(ReadWholeFile("Vantrel.CAL").size(), before.size());
}

}  // namespace
