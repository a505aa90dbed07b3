// Tests of the simulated Halvane instrument: what it accepts and answers.
#include <gtest/gtest.h>

#include <string>

#include "sim/halvane/halvane_instrument.h"

namespace {

using halvanesim::Instrument;

// Joins the bytes of every reply that Receive returned, in order, so that a test compares a whole
// exchange as one string however the simulator split it.
std::string All(const std::vector<halvanesim::Reply>& replies) {
  std::string out;
  for (const auto& r : replies) out += r.bytes;
  return out;
}

TEST(HalvaneSim, RefusesACommandWithAWrongChecksumAndAnswersAGoodOne) {
  Instrument sim;
  // The body "S   " sums to 00B3, so 00B4 is off by one and is refused with no reply at all;
  // refused frames never show up in Commands().
  EXPECT_EQ(All(sim.Receive("S   00B4:")), "");
  EXPECT_EQ(All(sim.Receive("S   00b3:")), "");  // lower-case digits are not the form
  EXPECT_EQ(All(sim.Receive("S   :")), "");
  ASSERT_EQ(sim.Refused().size(), 3u);
  EXPECT_TRUE(sim.Commands().empty());

  const std::string reply = All(sim.Receive("S   00B3:"));
  ASSERT_EQ(sim.Commands().size(), 1u);
  // A good frame is answered with '*', then the status line and CR LF; comparing 18 characters
  // implies a 16-character status line.
  EXPECT_EQ(reply[0], '*');
  EXPECT_EQ(reply.substr(1, 18), sim.StatusLine() + "\r\n");
  // Line feed, four checksum characters, colon, CR LF.
  ASSERT_GE(reply.size(), 8u);
  EXPECT_EQ(reply.substr(reply.size() - 3), ":\r\n");
  EXPECT_EQ(reply[reply.size() - 8], '\n');
}

TEST(HalvaneSim, WakeUpAcknowledgementsAndStateChanges) {
  halvanesim::Options options;
  options.specular = 'E';
  options.aperture = 'S';
  Instrument sim(options);
  const std::string wake = All(sim.Receive("*:"));
  EXPECT_EQ(wake.substr(wake.size() - 3), "?\r\n");
  EXPECT_EQ(sim.WakeUps(), 1);
  // One frame is split across two Receive calls, so the simulator must keep the partial "AX  "
  // until its checksum arrives; each trailing '*' counts as one acknowledgement.
  sim.Receive("GI  00D0:*AX  ");
  sim.Receive("00D9:*");
  EXPECT_EQ(sim.Acknowledgements(), 2);
  EXPECT_EQ(sim.Specular(), 'I');
  EXPECT_EQ(sim.Aperture(), 'X');
  EXPECT_EQ(sim.StatusLine().substr(0, 3), "IXR");
}

TEST(HalvaneSim, HardwareLineCarriesTheConfiguredFields) {
  halvanesim::Options options;
  options.switchableSpecular = false;
  options.fitted = "SX";
  options.firstNm = 400;
  options.stepNm = 20;
  options.offset = 2;
  options.points = 16;
  options.configurations = {"RIS", "RES"};
  const std::string line = Instrument(options).HardwareLine();
  // The fields from 14 on follow the layout of the protocol tests' Hardware helper: first 400 at
  // 16, step 20 at 19, offset 02 at 27, points 16 at 29, and the configuration count 2 at 31.
  EXPECT_EQ(line[0], 'M');
  EXPECT_EQ(line[5], 'S');
  EXPECT_EQ(line.substr(6, 4), "NYNY");
  EXPECT_EQ(line.substr(14, 7), "BF40020");
  EXPECT_EQ(line.substr(27, 5), "02162");
}

TEST(HalvaneSim, FaultsSpoilTheNamedExchangesOnly) {
  struct Case {
    std::string fault;
    std::string expected;  // what the spoiled exchange sends back, "" = nothing
  } cases[] = {{"noack", ""}, {"silence", "*"}, {"extra", "#!*"}, {"cut:5", "*"}};
  for (const Case& c : cases) {
    halvanesim::Options options;
    // With count 1 and command "S   ", only the first exchange is spoiled: "noack" sends nothing,
    // "silence" sends only the '*', "cut:5" stops after five status characters, and "extra" puts
    // stray bytes before the '*'.
    ASSERT_TRUE(halvanesim::ParseFault(c.fault, options.fault));
    options.fault.command = "S   ";
    options.fault.count = 1;
    Instrument sim(options);
    const std::string first = All(sim.Receive("S   00B3:"));
    if (c.fault == "cut:5") {
      EXPECT_EQ(first, "*" + sim.StatusLine().substr(0, 5));
    } else if (c.fault == "extra") {
      EXPECT_EQ(first.substr(0, 3), c.expected);
    } else {
      EXPECT_EQ(first, c.expected) << c.fault;
    }
    // The next exchange is whole again.
    const std::string second = All(sim.Receive("S   00B3:"));
    EXPECT_EQ(second.substr(second.size() - 3), ":\r\n") << c.fault;
  }
  halvanesim::Fault fault;
  // A cut with no length and an unknown fault name are both rejected.
  EXPECT_FALSE(halvanesim::ParseFault("cut:", fault));
  EXPECT_FALSE(halvanesim::ParseFault("late", fault));
}

TEST(HalvaneSim, ReadingsDependOnTileSampleAndSpecularSet) {
  Instrument sim;
  auto readings = [&](const std::string& command) {
    const std::string reply = All(sim.Receive(command));
    // Drops the status line, keeping the reading block and its checksum tail.
    return reply.substr(reply.find('\n') + 1);
  };
  sim.Receive("W4RE0122:*");
  const std::string whiteIncluded = readings("M1@ 00DE:");
  // The leading '*' acknowledges the previous reply before the next frame.
  sim.Receive("*S   00B3:*");
  const std::string sampleIncluded = readings("M1@ 00DE:");
  sim.Receive("*GE  00CC:*");
  const std::string sampleExcluded = readings("M1@ 00DE:");
  EXPECT_NE(whiteIncluded, sampleIncluded);
  EXPECT_NE(sampleIncluded, sampleExcluded);
  const std::string first =
      Instrument::FormatReading(Instrument::Raw(Instrument::TileValue(0, 0), 0)) + ",";
  EXPECT_EQ(whiteIncluded.substr(0, first.size()), first);
  // Tile readings are not counted, and the included and excluded sets of one sample count as a
  // single measurement.
  EXPECT_EQ(sim.Measurements(), 1);  // both sets of one sample
}

// The operator takes the tile off when told to position the sample: the next
// reading is the first sample's, not the tile's, with no status query between.
TEST(HalvaneSim, ASamplePlacedAfterCalibrationIsReadInsteadOfTheTile) {
  Instrument sim;
  auto firstReading = [&](const std::string& command) {
    const std::string reply = All(sim.Receive(command));
    const std::size_t from = reply.find('\n') + 1;
    // Keeps the text from the first line feed up to the next comma, which is the first reading.
    return reply.substr(from, reply.find(',', from) - from);
  };
  sim.Receive("W4RE0122:*");
  EXPECT_EQ(firstReading("M1@ 00DE:"),
            Instrument::FormatReading(Instrument::Raw(Instrument::TileValue(0, 0), 0)));
  EXPECT_EQ(sim.Measurements(), 0);
  sim.Receive("*");
  // No status query comes between these steps, so the swap must take effect on the next
  // measurement alone.
  sim.PlaceSample();
  EXPECT_EQ(firstReading("M1@ 00DE:"),
            Instrument::FormatReading(Instrument::Raw(sim.SampleReflectance(1, 0, 0), 0)));
  EXPECT_EQ(sim.Measurements(), 1);

  // A manual port turned by the operator: reported, and read in the excluded set.
  halvanesim::Options options;
  // With a fixed port, the operator's turn sets the specular state, and a later GI command leaves
  // it at 'E'.
  options.switchableSpecular = false;
  Instrument fixed(options);
  fixed.TurnSpecularPort('E');
  EXPECT_EQ(fixed.StatusLine()[0], 'E');
  fixed.Receive("GI  00D0:*");
  EXPECT_EQ(fixed.Specular(), 'E');
}

}  // namespace
