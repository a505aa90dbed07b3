// Tests of the simulated TVK instrument that the driver tests stand on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/tvk/tvk_instrument.h"

namespace {

// Builds a frame as the instrument expects it: a run of 0xFF bytes, ';', the command and CR LF;
// the default run of 240 is WakeUpRunFor(9600).
std::string Frame(const std::string& command, std::size_t run = 240) {
  return std::string(run, '\xFF') + ";" + command + "\r\n";
}

// Keeps only each reply's bytes and drops its delay, so whole reply sequences can be compared at
// once.
std::vector<std::string> Texts(const std::vector<tvksim::Reply>& replies) {
  std::vector<std::string> out;
  for (const auto& r : replies) out.push_back(r.bytes);
  return out;
}

TEST(Simulator, RecognisesFramesWhateverTheChunking) {
  tvksim::Instrument sim;
  const std::string bytes = "noise" + Frame("07") + Frame(" 43", 0) + Frame("00", 3);
  std::vector<std::string> replies;
  // Feeding one byte per Receive call means the simulator must carry a partly received frame from
  // one call to the next.
  for (const char c : bytes) {
    for (auto& r : Texts(sim.Receive(std::string(1, c)))) replies.push_back(r);
  }
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"07", " 43", "00"}));
  EXPECT_EQ(sim.Runs(), (std::vector<std::size_t>{240, 0, 3}));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], ":1200\r\n");
  EXPECT_EQ(replies[2], ":0B1200345603\r\n");
}

TEST(Simulator, OnlyCommandTextsOfTwoToTenBytesAreHeard) {
  tvksim::Instrument sim;
  // "0" has one byte, "" has none and "16120156789" has eleven, so none of the three frames is
  // heard; "1612015678" has exactly ten bytes.
  EXPECT_TRUE(sim.Receive(Frame("0") + Frame("") + Frame("16120156789")).empty());
  EXPECT_EQ(sim.Receive(Frame("1612015678")).size(), 1u);
  EXPECT_EQ(sim.Commands(), std::vector<std::string>{"1612015678"});
}

TEST(Simulator, AFrameCutByANewWakeUpRunIsDropped) {
  tvksim::Instrument sim;
  // The ";22" frame meets fresh 0xFF bytes before its CR LF, so only the "07" that follows is
  // heard and answered.
  EXPECT_TRUE(sim.Receive(std::string(10, '\xFF') + ";22\xFF\xFF" + Frame("07")).size() == 1);
  EXPECT_EQ(sim.Commands(), std::vector<std::string>{"07"});
}

TEST(Simulator, ShortWakeUpRunIsNotHeard) {
  // The run a sleeping instrument needs at the line's rate: a quarter second.
  const std::vector<std::pair<int, std::size_t>> rates = {
      {110, 2}, {9600, 240}, {19200, 480}, {921600, 23040}, {39, 0}, {0, 0}};
  for (const auto& [rate, run] : rates) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(tvksim::WakeUpRunFor(rate), run);
    tvksim::Options options;
    options.minimumRun = tvksim::WakeUpRunFor(rate);
    tvksim::Instrument sim(options);
    if (run > 0) {
      EXPECT_TRUE(sim.Receive(Frame("07", run - 1)).empty());
      // Noise before the ';' is not a wake-up run either.
      EXPECT_TRUE(sim.Receive(std::string(run, '\xFF') + "x;07\r\n").empty());
    }
    // Two frames went unheard when run is above zero (one run too short, one with noise before
    // ';'); with a zero run both Receive calls are skipped.
    EXPECT_EQ(sim.Unheard(), run > 0 ? 2u : 0u);
    EXPECT_EQ(sim.Receive(Frame("07", run)).size(), 1u);
    EXPECT_EQ(sim.Commands(), std::vector<std::string>{"07"});
  }
}

TEST(Simulator, FaultsSpoilOnlyTheChosenCommandAndCount) {
  tvksim::Options options;
  options.processingMs = 15;
  ASSERT_TRUE(tvksim::ParseFault("late:700", options.fault));
  options.fault.command = "07";
  options.fault.count = 1;
  tvksim::Instrument sim(options);
  // The late fault adds its 700 ms to the 15 ms processing time, giving 715; count 1 limits it to
  // this first "07".
  EXPECT_EQ(sim.Receive(Frame("07"))[0].delayMs, 715u);
  EXPECT_EQ(sim.Receive(Frame("07"))[0].delayMs, 15u);
  EXPECT_EQ(sim.Receive(Frame("21"))[0].delayMs, 15u);
  // Each is rejected: an empty value, a value that is not a number, no colon, and a negative
  // count.
  for (const char* bad : {"cut:", "late:x", "loud", "cut:-1"}) {
    EXPECT_FALSE(tvksim::ParseFault(bad, options.fault)) << bad;
  }
}

TEST(Simulator, MeasurementCycle) {
  tvksim::Options options;
  options.readyAfterPolls = 1;
  tvksim::Instrument sim(options);
  // With readyAfterPolls at 1 the first "07" poll answers not ready (:1200) and the second answers
  // ready (:1201).
  EXPECT_EQ(Texts(sim.Receive(Frame("220900") + Frame("07") + Frame("07"))),
            (std::vector<std::string>{":22\r\n", ":1200\r\n", ":1201\r\n"}));
  const std::string spectrum = Texts(sim.Receive(Frame(" 5 9 0"))).at(0);
  EXPECT_EQ(spectrum.rfind(":5 36 380 ", 0), 0u);
  // Three header numbers plus 36 readings make 39 tokens, hence 38 spaces.
  EXPECT_EQ(std::count(spectrum.begin(), spectrum.end(), ' '), 3 + 36 - 1);
  EXPECT_FALSE(sim.DataReady());
  for (const int v : sim.Spectrum(1)) {
    EXPECT_GE(v, 200);
    EXPECT_LE(v, 10500);
  }
}

}  // namespace
