// Tests of the simulated LumoVane instrument: replies, the UV filter, the
// calibration flags, the port, and its faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lumovane/lumovane_protocol.h"
#include "sim/lumovane/lumovane_instrument.h"

namespace {

using lumovanesim::FaultKind;
using lumovanesim::Instrument;
using lumovanesim::Options;

// Sends one command and returns the bytes of the first reply only, or "(silence)" when the
// instrument gives none, so a missing reply shows up in comparisons.
std::string Ask(Instrument& instrument, const std::string& command) {
  const auto replies = instrument.Receive(command);
  return replies.empty() ? std::string("(silence)") : replies.front().bytes;
}

// Each step runs on the state the previous ones left. The lens and aperture digits fill status
// positions 5 and 6, and the R reply puts the model letter after the first serial digit. T1 sets
// position 2, and K reports the UV position: 500 at first and 510 after a 10-step up move.
TEST(Simulator, AnswersInTheDriversReplyFormats) {
  Options options;
  options.serialDigits = "81234";
  options.lensDigit = '2';
  options.apertureDigit = '3';
  Instrument instrument(options);
  struct Step {
    std::string command;
    std::string reply;
  };
  const std::vector<Step> steps = {
      {"S\r", "0000123\r\n>"},       {"R\r", "8L1234\r\n>"},
      {"T1\r", "0010123\r\n>"},      {"T0\r", "0000123\r\n>"},
      {"E1\r", "0000123\r\n>"},  // the base model's port moves only by hand
      {"K\r", "UVPOS: 0500\r\n>"},   {"UV01010\r", "0000123\r\n>"},
      {"K\r", "UVPOS: 0510\r\n>"},   {"W01\r", "0000123\r\n>"},
      {"UV00999\r", "0000123\r\n>"}, {"K\r", "UVPOS: 0000\r\n>"},  // the filter stops at 0
      {"UM01000\r", "0000223\r\n>"}, {"K\r", "UVPOS: 0510\r\n>"},  // back at the stored setting
      {"G\r", "0000123\r\n>"},
  };
  for (const Step& step : steps)
    EXPECT_EQ(Ask(instrument, step.command), step.reply) << step.command;
  // Three up moves of 999 are expected to end exactly at kUvTop, so the filter stops at its top as
  // it stops at 0.
  for (int i = 0; i < 3; ++i) Ask(instrument, "UV01999\r");
  EXPECT_EQ(instrument.UvPosition(), Instrument::kUvTop);
}

TEST(Simulator, CalibrationFlagsFollowTheReadingsDone) {
  Options options;
  options.modelLetter = 'A';
  options.lensDigit = '1';
  options.apertureDigit = '2';
  Instrument instrument(options);
  EXPECT_FALSE(lumovane::IsCalibratedReply(Ask(instrument, "D\r")));
  for (const char* command : {"I\r", "C\r", "E1\r", "I\r"}) Ask(instrument, command);
  // White at "included" only: calibrated there, not at "excluded".
  EXPECT_FALSE(lumovane::IsCalibratedReply(Ask(instrument, "D\r")));
  Ask(instrument, "C\r");
  EXPECT_TRUE(lumovane::IsCalibratedReply(Ask(instrument, "D\r")));
  Ask(instrument, "E0\r");
  EXPECT_TRUE(lumovane::IsCalibratedReply(Ask(instrument, "D\r")));
  Ask(instrument, "UM00000\r");  // another UV state is another condition
  EXPECT_FALSE(lumovane::IsCalibratedReply(Ask(instrument, "D\r")));
}

TEST(Simulator, RejectedReadingsLeaveTheirFlagClear) {
  Options options;
  options.acceptBlack = false;
  options.acceptWhite = false;
  Instrument instrument(options);
  EXPECT_EQ(lumovane::StatusAt(*lumovane::StatusLine(Ask(instrument, "I\r")), 1), '0');
  EXPECT_EQ(lumovane::StatusAt(*lumovane::StatusLine(Ask(instrument, "C\r")), 0), '0');
}

TEST(Simulator, MeasurementDependsOnThePortAndParsesBack) {
  Instrument instrument;
  const auto included = lumovane::ParseReadings(Ask(instrument, "M\r"));
  // MovePort sets the port directly, so the default model, whose E1 does not move it, still
  // measures at '1'.
  instrument.MovePort('1');
  const std::string reply = Ask(instrument, "M\r");
  EXPECT_EQ(lumovane::SpecularOf(*lumovane::StatusLine(reply)), 'E');
  const auto excluded = lumovane::ParseReadings(reply);
  // The first M pairs with Spectrum(1, '0') and the second with Spectrum(2, '1'). M replies carry
  // each value divided by 100.
  const auto expectedIncluded = instrument.Spectrum(1, '0');
  const auto expectedExcluded = instrument.Spectrum(2, '1');
  for (std::size_t i = 0; i < included.size(); ++i) {
    EXPECT_FLOAT_EQ(included[i], expectedIncluded[i] / 100.0f) << i;
    EXPECT_FLOAT_EQ(excluded[i], expectedExcluded[i] / 100.0f) << i;
    EXPECT_LT(excluded[i], included[i]) << i;
  }
  EXPECT_EQ(Ask(instrument, "L\r"), "0001100\r\n>");
  EXPECT_EQ(instrument.Flashes(), 1);
}

TEST(Simulator, FluorescentWhiteGrowsSmoothlyWithTheUvFilter) {
  for (const std::uint32_t seed : {1u, 2u, 4u}) {
    Options options;
    options.seed = seed;
    options.fluorescentWhite = true;
    const Instrument instrument(options);
    // For each seed the response runs from exactly 0 at position 0 to exactly 1 at kUvTop, and it
    // rises at every step by less than 0.01.
    EXPECT_DOUBLE_EQ(instrument.UvResponse(0), 0.0);
    EXPECT_DOUBLE_EQ(instrument.UvResponse(Instrument::kUvTop), 1.0);
    double previous = instrument.UvResponse(0);
    for (int p = 1; p <= Instrument::kUvTop; ++p) {
      const double r = instrument.UvResponse(p);
      EXPECT_GT(r, previous) << seed << "@" << p;
      EXPECT_LT(r - previous, 0.01) << seed << "@" << p;  // no jumps
      previous = r;
    }
  }
  // The emission shows in the blue: 440 nm (slot 8) rises, 700 nm (slot 34) stays.
  Options options;
  options.fluorescentWhite = true;
  options.uvPosition = 0;
  Instrument instrument(options);
  // Spectrum values are compared before and after driving the filter up 999 steps, and slot 8 must
  // gain more than 1000.
  const auto dark = instrument.Spectrum(1, '1');
  Ask(instrument, "UV01999\r");
  const auto lit = instrument.Spectrum(2, '1');
  EXPECT_GT(lit[8], dark[8] + 1000);
  EXPECT_EQ(lit[34], dark[34]);
  // A gain of 0 is a flat response.
  options.uvGain = 0;
  Instrument flat(options);
  const auto before = flat.Spectrum(1, '1');
  Ask(flat, "UV01999\r");
  EXPECT_EQ(flat.Spectrum(2, '1'), before);
}

TEST(Simulator, FaultsSpoilOnlyTheirCommandAndCount) {
  struct Case {
    std::string fault;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"silence", "(silence)"},
      {"cut:3", "000"},
      {"noprompt", "0000100\r\n\n"},
  };
  for (const Case& c : cases) {
    Options options;
    // Each fault is pinned to command S for one use: R answers normally, the first S is spoiled,
    // and the next S is whole again. cut:3 keeps three bytes, and noprompt ends with a line feed
    // where '>' was.
    ASSERT_TRUE(lumovanesim::ParseFault(c.fault, options.fault));
    options.fault.command.assign(1, 'S');  // assign: GCC 12 -O3 warns falsely on = "S"
    options.fault.count = 1;
    Instrument instrument(options);
    EXPECT_EQ(Ask(instrument, "R\r"), "3L0417\r\n>") << c.fault;
    EXPECT_EQ(Ask(instrument, "S\r"), c.reply) << c.fault;
    EXPECT_EQ(Ask(instrument, "S\r"), "0000100\r\n>") << c.fault;
  }
  Options options;
  // The parser accepts an unknown fault name, which leaves S replies without a prompt; cut:x is
  // refused.
  ASSERT_TRUE(lumovanesim::ParseFault("garbage", options.fault));
  Instrument instrument(options);
  EXPECT_FALSE(lumovane::HasPrompt(Ask(instrument, "S\r")));
  Options unused;
  EXPECT_FALSE(lumovanesim::ParseFault("cut:x", unused.fault));
}

}  // namespace
