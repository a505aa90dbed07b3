// Tests of CHalvaneFamily: the record, the exchange, connecting, calibration,
// measuring and polling, against the simulated instrument on the in-memory line.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "core/export_layer.h"
#include "core/text.h"
#include "halvane_test_rig.h"

namespace {

namespace act = plat::test::act;

// Expected exception texts for the two ways an exchange fails: no '*' acknowledgement after the
// frame, or a reply that does not arrive whole after the driver's own '*'.
const std::u16string kNotAcknowledged = u"Instrument command was not acknowledged";
const std::u16string kIncomplete = u"Data from instrument was incomplete";

// Exact-match search over the logged writes; a frame is found only if one whole write equals it,
// so a prefix of a longer write does not count.
bool Contains(const std::vector<std::string>& writes, std::string_view frame) {
  return std::find(writes.begin(), writes.end(), frame) != writes.end();
}
// Counts whole writes equal to the frame, so repeated exchanges such as the two measure reads of a
// calibration each add one.
long Count(const std::vector<std::string>& writes, std::string_view frame) {
  return std::count(writes.begin(), writes.end(), frame);
}

// ---------------------------------------------------------------- record

class Record : public HalvaneRig {};

// Pins the record's file image byte by byte, then reads it back into a second family to prove the
// load restores the whole struct. The multi-byte fields are little-endian: the stamp 0x01020304 is
// stored as 04 03 02 01.
TEST_F(Record, DefaultsAndEveryByteOfTheFile) {
  EXPECT_EQ(family.settings.readsPerMeasurement, 1);
  EXPECT_EQ(family.settings.reserved, -1);
  EXPECT_EQ(family.settings.entryCount, 0);
  EXPECT_FALSE(IsConfigured(family.settings));

  // Configure sets the port and anything else the rig needs before SaveSettings can write the
  // file.
  Configure();
  family.settings.SelectCondition('R', 'N', 'B');
  family.settings.entries[0].calibrated = 0x01020304;
  family.settings.entries[0].whiteReading[1][39] = 2.0f;
  ASSERT_TRUE(family.SaveSettings());
  std::ifstream file("Vantrel.CAL", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bytes.size(), 3748u);
  // Three 32-bit little-endian fields with the values 1, 1 and -1, next to the selected condition
  // at 144.
  EXPECT_EQ(bytes.substr(132, 12), std::string("\1\0\0\0\1\0\0\0\xFF\xFF\xFF\xFF", 12));
  EXPECT_EQ(bytes.substr(144, 4), std::string("RNB\0", 4));
  // The first entry begins at 468: mode and aperture letters, two zero bytes, then the calibration
  // stamp at 472.
  EXPECT_EQ(bytes.substr(468, 8), std::string("RN\0\0\x04\x03\x02\x01", 8));
  // whiteReading[1][39] is float 79 of the entry's readings (40 per set, so 40 + 39), 4 bytes each
  // after the 8-byte head. 2.0f is 0x40000000, stored low byte first.
  EXPECT_EQ(bytes.substr(468 + 8 + 79 * 4, 4), std::string("\0\0\0\x40", 4));  // 2.0f

  CHalvaneFamily other(context);
  ASSERT_TRUE(LoadFromFile(other.settings, u"Vantrel"));
  // memcmp compares padding too, so the load must reproduce every byte of the struct, not just the
  // named fields.
  EXPECT_EQ(std::memcmp(&other.settings, &family.settings, sizeof(HalvaneSettings)), 0);
}

// Two modes times five aperture letters make ten distinct pairs, which fill the table. A new
// eleventh pair must not be added and clears mode, aperture and specular.
TEST_F(Record, TheEleventhConditionCannotBeSelected) {
  HalvaneSettings& s = family.settings;
  const char apertures[] = "USNX?";
  int added = 0;
  for (const char mode : {'R', 'T'}) {
    for (int a = 0; a < 5; ++a) {
      s.SelectCondition(mode, apertures[a], 'I');
      ++added;
      EXPECT_EQ(s.entryCount, added);
      EXPECT_EQ(s.mode, mode);
    }
  }
  // 'Z' with 'R' has no entry and the table is full: the count stays 10 and the selection becomes
  // empty.
  s.SelectCondition('R', 'Z', 'E');
  EXPECT_EQ(s.entryCount, 10);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.aperture, 0);
  EXPECT_EQ(s.specular, 0);
  // A pair that has an entry is still selectable.
  s.SelectCondition('T', 'X', 'E');
  EXPECT_EQ(s.aperture, 'X');
  EXPECT_EQ(s.FindEntry('T', 'X'), &s.entries[8]);
  EXPECT_EQ(s.FindEntry('Q', 'X'), nullptr);
}

// A corrupt count must never let FindEntry or AddEntry read or write past the ten entries. Counts
// above 10 behave like a full table. A negative count behaves like an empty one: the new pair
// lands in slot 0 and the count becomes 1.
TEST_F(Record, CountsOutsideTheTableNeverLeadPastIt) {
  HalvaneSettings& s = family.settings;
  // Slot 9 holds an 'R','S' entry whatever the count says, so whether it is found shows how far
  // the search went.
  s.entries[9] = CalibrationEntry{'R', 'S', {}, 5, {}};
  struct Case {
    std::int32_t count;
    bool finds;  // the entry at index 9
    bool adds;   // a new pair gets an entry
  } cases[] = {{11, true, false}, {1000000, true, false}, {-3, false, true}, {10, true, false}};
  for (const Case& c : cases) {
    s.entryCount = c.count;
    EXPECT_EQ(s.FindEntry('R', 'S') != nullptr, c.finds) << c.count;
    EXPECT_EQ(s.AddEntry('T', 'U') != nullptr, c.adds) << c.count;
    // The stated count is kept unless an entry was added.
    EXPECT_EQ(s.entryCount, c.adds ? 1 : c.count);
  }
}

// ---------------------------------------------------------------- exchange

class Exchange : public HalvaneRig {
 protected:
  // Opens the port directly, without Initialize, and clears the log, so Writes shows only the
  // frames of the test's own exchange.
  void SetUp() override {
    Configure();
    ASSERT_TRUE(family.port.Open(family.settings.port));
    line.ClearLog();
  }
  // Returns the message of the HalvaneException that Transact throws, or an empty string when the
  // exchange succeeds.
  std::u16string Failure(std::string_view command) {
    CHalvaneFamily::ReplyBuffer reply{};
    try {
      family.Transact(command, 2000, reply);
    } catch (const HalvaneException& e) {
      return e.message;
    }
    return u"";
  }
};

// One exchange logs two writes: the command with its checksum and colon ('S' 0x53 plus three
// spaces 0x60 gives 00B3), then the driver's '*' after the acknowledgement. The line is purged
// first. The reply is NUL-terminated at the returned count, and statusLine keeps the reply's CR.
TEST_F(Exchange, FrameAcknowledgementReplyAndTheDriversOwnStar) {
  CHalvaneFamily::ReplyBuffer reply{};
  const int count = family.Transact("S   ", 2000, reply);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"S   00B3:", "*"}));
  EXPECT_EQ(line.Events()[0], plat::test::LineEvent::Purge);
  EXPECT_EQ(std::string(reply.data(), count).substr(0, 16), sim.StatusLine());
  EXPECT_EQ(reply[static_cast<std::size_t>(count)], '\0');
  EXPECT_EQ(family.statusLine, sim.StatusLine() + "\r");
  EXPECT_EQ(sim.Acknowledgements(), 1);
  EXPECT_TRUE(sim.Refused().empty());
}

// "noack" and "extra" fail before the driver sends its '*'; the other faults fail after it, while
// the reply is read. In each case statusLine keeps its old value, so a failed query never
// overwrites the last good status.
TEST_F(Exchange, AcknowledgementAndReplyFailures) {
  struct Case {
    std::string fault;
    std::u16string message;
    std::vector<std::string> writes;  // what the driver sent
  } cases[] = {
      {"noack", kNotAcknowledged, {"S   00B3:"}},   {"extra", kNotAcknowledged, {"S   00B3:"}},
      {"silence", kIncomplete, {"S   00B3:", "*"}}, {"nocolon", kIncomplete, {"S   00B3:", "*"}},
      {"garbage", kIncomplete, {"S   00B3:", "*"}}, {"cut:10", kIncomplete, {"S   00B3:", "*"}},
  };
  for (const Case& c : cases) {
    halvanesim::Options options;
    ASSERT_TRUE(halvanesim::ParseFault(c.fault, options.fault));
    Instrument(options);
    family.statusLine = "previous";
    line.ClearLog();
    EXPECT_EQ(Failure("S   "), c.message) << c.fault;
    EXPECT_EQ(Writes(), c.writes) << c.fault;
    EXPECT_EQ(family.statusLine, "previous") << c.fault;
  }
}

// Answers every command with one byte that is not '*', a pause, then a reply.
class SlowOddAcknowledger : public plat::test::LinePeer {
 public:
  // Ignores the driver's own '*'. For anything else it answers with '#' instead of the usual '*',
  // then sends a reply with no CR or LF after a pause of 1500.
  void OnReceive(const std::uint8_t* data, std::size_t size, plat::test::LineEnd& line) override {
    if (size == 1 && data[0] == '*') return;
    line.Send("#");
    line.Send("ISR000N0x000000r:", 1500);  // no line feed at all
  }
};

// The odd byte still counts as the acknowledgement. Read with the 2000 the test passes, the
// 17-byte reply ending in its colon is taken whole as the status line.
TEST_F(Exchange, OneOddByteThenAPausePassesAndAReplyWithoutLineFeedIsTheStatusLine) {
  SlowOddAcknowledger odd;
  line.SetPeer(&odd);
  CHalvaneFamily::ReplyBuffer reply{};
  const int count = family.Transact("S   ", 2000, reply);
  EXPECT_EQ(count, 17);
  EXPECT_EQ(family.statusLine, "ISR000N0x000000r:");
  // Puts the simulator back as the line's peer for the rest of the fixture.
  line.SetPeer(&peer);
}

// A reply whose bytes stop right after its colon counts as complete: no exception, and statusLine
// ends up the same as after a whole reply.
TEST_F(Exchange, ReplyCutAfterItsColonIsAccepted) {
  halvanesim::Options options;
  options.fault.kind = halvanesim::FaultKind::kCut;
  const std::string whole = sim.StatusLine() + "\r\n";
  options.fault.cutAt = whole.size() + 5 + 1;  // up to the colon, no CR LF
  Instrument(options);
  EXPECT_EQ(Failure("S   "), u"");
  EXPECT_EQ(family.statusLine, sim.StatusLine() + "\r");
}

// With the port closed, the exchange fails like an unacknowledged one. QueryStatus then reports
// false, and no low wavelength is known, so 0 is returned.
TEST_F(Exchange, ClosedPortFailsAsNotAcknowledged) {
  family.port.Close();
  EXPECT_EQ(Failure("S   "), kNotAcknowledged);
  EXPECT_FALSE(family.QueryStatus());
  EXPECT_EQ(family.GetLoWavelength(), 0);
}

// ---------------------------------------------------------------- frames and waits

class Waits : public HalvaneRig {};

// Connecting, calibrating and measuring both specular sets on a switchable
// port: every frame, and the per-byte wait of the acknowledgement and of the
// reply after it. Checksums worked by hand: "M1@0" is 4D+31+40+30 = EE.
TEST_F(Waits, EveryExchangeOfABothSetsCalibrationAndMeasurement) {
  // Connecting sends the wake-up "*:" (acknowledgement wait only), then the hardware query ('H'
  // 0x48 + 0x60 = A8) and the status query. Each trace entry is frame, acknowledgement wait, reply
  // wait and the '*'.
  const std::vector<std::string> connect = {"*: 1000", "H   00A8: 1000 2000*",
                                            "S   00B3: 1000 2000*"};
  struct Case {
    std::vector<std::string> configurations;
    std::vector<std::string> calibrate, measure;
  } cases[] = {
      {{},
       {"S   00B3: 1000 2000*", "B4RE010D: 1000 20000*", "W4RE0122: 1000 20000*",
        "M1@ 00DE: 1000 10000*", "GE  00CC: 1000 5000*", "M1@ 00DE: 1000 10000*",
        "GI  00D0: 1000 5000*"},
       {"S   00B3: 1000 2000*", "M1@ 00DE: 1000 10000*", "GE  00CC: 1000 5000*",
        "M1@ 00DE: 1000 10000*", "GI  00D0: 1000 5000*"}},
      {{"RIN", "REN"},
       {"S   00B3: 1000 2000*", "B4RE010D: 1000 20000*", "GE  00CC: 1000 5000*",
        "B4RE010D: 1000 20000*", "GI  00D0: 1000 5000*", "W4RE0122: 1000 20000*",
        "HC  00CB: 1000 1000*", "M1@000EE: 1000 10000*", "GE  00CC: 1000 5000*",
        "W4RE0122: 1000 20000*", "HC  00CB: 1000 1000*", "M1@100EF: 1000 10000*",
        "GI  00D0: 1000 5000*"},
       {"S   00B3: 1000 2000*", "HC  00CB: 1000 1000*", "HC  00CB: 1000 1000*",
        "M1@000EE: 1000 10000*", "GE  00CC: 1000 5000*", "HC  00CB: 1000 1000*",
        "M1@100EF: 1000 10000*", "GI  00D0: 1000 5000*"}},
  };
  // The first case has no configuration list: black and white once each, then two measure reads,
  // with GE before the second and GI after it to return to included. The second case lists RIN and
  // REN: black and white run once per configuration, each read preceded by the HC lookup, and the
  // read command carries the index, e.g. "M1@1" = 4D+31+40+31 = EF.
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.configurations = c.configurations;
    Instrument(options);
    // A fresh ScriptedUi for each case, so the answers left from the previous case are dropped.
    ui = plat::test::ScriptedUi();
    Configure();
    family.settings.SelectCondition('R', 'N', 'B');
    line.ClearLog();
    ASSERT_TRUE(family.Initialize('r')) << ui.Report();
    EXPECT_EQ(Trace(), connect);
    line.ClearLog();
    // Three OKs: black prompt, white prompt and the success box.
    ui.Box(u"OK").Box(u"OK").Box(u"OK");
    ASSERT_TRUE(family.Calibrate()) << ui.Report();
    EXPECT_EQ(Trace(), c.calibrate);
    line.ClearLog();
    ASSERT_TRUE(family.Measure()) << ui.Report();
    EXPECT_EQ(Trace(), c.measure);
  }
}

// Transmittance uses 'T' in the black and white commands ("B4TE" = 42+34+54+45 = 10F) and keeps
// the 20000 reply wait of those steps.
TEST_F(Waits, TransmittanceStepsWaitTwentySeconds) {
  halvanesim::Options options;
  options.type = 'T';
  Instrument(options);
  Connect();
  family.settings.SelectCondition('T', 'N', 'I');
  ui.Box(u"OK").Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family.Calibrate()) << ui.Report();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"S   00B3: 1000 2000*", "B4TE010F: 1000 20000*",
                                               "W4TE0124: 1000 20000*"}));
}

// The aperture command for the letter wanted, after the specular command and
// only when the instrument's aperture differs. "AS  " is 41+53+20+20 = D4.
TEST_F(Waits, ApertureCommandForEachLetterAndNoneInPlace) {
  // The instrument starts at 'N'. 'N' needs no command. An unknown letter such as 'Q' is sent as
  // 'N' ("AN  " = 41+4E+20+20 = CF). With 'E', GE goes before the aperture command. A fixed lever
  // gets no command and stays at 'N'.
  struct Case {
    bool switchable;
    char aperture, specular;
    std::vector<std::string> trace;
    char after;  // the instrument's aperture then
  } cases[] = {
      {true, 'S', 'I', {"AS  00D4: 1000 5000*"}, 'S'},
      {true, 'U', 'I', {"AU  00D6: 1000 5000*"}, 'U'},
      {true, 'X', 'I', {"AX  00D9: 1000 5000*"}, 'X'},
      {true, 'N', 'I', {}, 'N'},
      {true, 'Q', 'I', {"AN  00CF: 1000 5000*"}, 'N'},
      {true, 'S', 'E', {"GE  00CC: 1000 5000*", "AS  00D4: 1000 5000*"}, 'S'},
      {true, 'N', 'E', {"GE  00CC: 1000 5000*"}, 'N'},
      {false, 'S', 'I', {}, 'N'},
  };
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.switchableAperture = c.switchable;
    Instrument(options);
    Connect();
    EXPECT_TRUE(family.SetConditions('R', c.aperture, c.specular));
    EXPECT_EQ(Trace(), c.trace) << c.aperture << c.specular;
    EXPECT_EQ(sim.Aperture(), c.after) << c.aperture;
  }
}

// "M3@ " is 4D+33+40+20 = E0; "M3@0" is 4D+33+40+30 = F0.
TEST_F(Waits, ReadsPerMeasurementGoIntoTheMeasureCommand) {
  // The reads count becomes the digit after 'M' ("M5@ " = 4D+35+40+20 = E2). Writes holds each
  // frame plus its '*', so 4 and 8 writes are two and four exchanges.
  struct Case {
    int reads;
    std::vector<std::string> configurations;
    std::string frame;
  } cases[] = {
      {3, {}, "M3@ 00E0:"}, {5, {}, "M5@ 00E2:"}, {3, {"RIN", "REN"}, "M3@000F0:"}};
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.configurations = c.configurations;
    Instrument(options);
    ui = plat::test::ScriptedUi();
    Connect();
    family.settings.readsPerMeasurement = c.reads;
    // Calibrated (a rig helper) is given a reads count of 3 or 5 first, so the calibration's own
    // reads may use it too; only the measure frame of this exact form is counted once.
    Calibrated('R', 'N', 'I');
    ASSERT_TRUE(family.Measure()) << ui.Report();
    const auto writes = Writes();
    EXPECT_EQ(Count(writes, c.frame), 1) << c.frame;
    EXPECT_EQ(writes.size(), c.configurations.empty() ? 4u : 8u) << c.frame;
  }
}

// ---------------------------------------------------------------- connecting

class Connecting : public HalvaneRig {};

// The range comes from the hardware line: 400..700 nm are readings 4..34 of
// the block, slots 6..36, whether or not the status query of the connection
// was answered (its failure would read as 0 nm and an offset of -36).
TEST_F(Connecting, AFailedStatusQueryKeepsTheInstrumentsOwnRange) {
  // Runs once with the connection's status query answered and once with it failing. The range must
  // come from the hardware line either way: 400 nm with the default 360 nm start and 10 nm step is
  // offset (400 - 360) / 10 = 4.
  for (const int failures : {0, 1}) {
    halvanesim::Options options;
    options.firstNm = 400;
    options.points = 31;
    options.fault = {halvanesim::FaultKind::kNoAcknowledge, 0, "S   ", failures};
    Instrument(options);
    ui = plat::test::ScriptedUi();
    Connect();
    EXPECT_EQ(family.range.offset, 4) << failures;
    EXPECT_EQ(family.range.count, 31) << failures;
    EXPECT_EQ(family.GetLoWavelength(), 400);
    EXPECT_EQ(family.GetHiWavelength(), 700);
    Calibrated('R', 'N', 'I');
    ASSERT_TRUE(family.Measure()) << ui.Report();
    // 90 floats: two rows of 45 slots, one row per specular set; slot j + 2 holds reading j.
    std::array<float, 90> out{};
    ASSERT_TRUE(family.GetReflectances(out.data()));
    // With 31 readings at offset 4, slots 4 + 2 = 6 through 6 + 30 = 36 are filled; all the others
    // keep -1.
    for (int slot = 0; slot < 45; ++slot) {
      EXPECT_EQ(out[slot] == -1.0f, slot < 6 || slot > 36) << failures << " slot " << slot;
    }
  }
}

// On connect the driver adopts the instrument's mode, aperture and specular, creating an entry for
// the pair. With a 380 nm start the offset is 2, and 36 readings end at 380 + 35 * 10 = 730. No
// box is shown.
TEST_F(Connecting, WakeUpHardwareQueryAndTheInstrumentsConditionAdopted) {
  halvanesim::Options options;
  options.specular = 'E';
  options.aperture = 'S';
  options.type = 'T';
  options.firstNm = 380;
  options.points = 36;
  Instrument(options);
  Configure();
  ASSERT_TRUE(family.Initialize('r')) << ui.Report();
  EXPECT_TRUE(family.port.IsOpen());
  const auto writes = Writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[0], "*:");
  EXPECT_EQ(writes[1], "H   00A8:");
  EXPECT_EQ(sim.WakeUps(), 1);
  EXPECT_EQ(family.hardwareLine.substr(0, 32), sim.HardwareLine());
  EXPECT_EQ(family.settings.mode, 'T');
  EXPECT_EQ(family.settings.aperture, 'S');
  EXPECT_EQ(family.settings.specular, 'E');
  ASSERT_NE(family.settings.FindEntry('T', 'S'), nullptr);
  EXPECT_EQ(family.range.count, 36);
  EXPECT_EQ(family.range.offset, 2);
  EXPECT_EQ(family.GetHiWavelength(), 730);
  EXPECT_TRUE(ui.Log().empty());
}

// Without the lever fault, the chosen 'R','X' condition survives Initialize with its one entry.
// With the fault, the record starts from defaults, and the lever out of position must not be
// adopted as a condition.
TEST_F(Connecting, AChosenConditionIsKeptAndALeverOutOfPositionIsNotAdopted) {
  for (const bool leverOut : {false, true}) {
    halvanesim::Options options;
    options.leverOutOfPosition = leverOut;
    Instrument(options);
    Configure();
    family.settings.SelectCondition('R', 'X', 'B');
    // The comma operator resets the record and configures it again in one statement.
    if (leverOut) family.settings = HalvaneSettings::Defaults(), Configure();
    ASSERT_TRUE(family.Initialize('r'));
    EXPECT_EQ(family.settings.aperture, leverOut ? 0 : 'X');
    EXPECT_EQ(family.settings.entryCount, leverOut ? 0 : 1);
  }
}

// A one-character status line identifies the instrument but has no aperture at position 1, so no
// condition is chosen and no entry is made.
TEST_F(Connecting, AStatusLineTooShortForTheApertureChoosesNoCondition) {
  Configure();
  ASSERT_TRUE(family.port.Open(family.settings.port));
  family.statusLine.assign(1, 'R');  // position 1, the aperture, is missing
  EXPECT_EQ(family.IdentifyInstrument(), Identification::kRight);
  EXPECT_EQ(family.settings.aperture, 0);
  EXPECT_EQ(family.settings.entryCount, 0);
}

// The wrong identity is found only after the status query, so "S   " must be among the writes even
// though Initialize fails and the port is left closed.
TEST_F(Connecting, WrongIdentityClosesThePortAfterBothQueries) {
  halvanesim::Options options;
  options.identity = 'q';
  Instrument(options);
  Configure();
  ui.Box(u"OK");
  EXPECT_FALSE(family.Initialize('r'));
  EXPECT_FALSE(family.port.IsOpen());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"The wrong instrument is connected for this driver. | Vantrel"}));
  EXPECT_TRUE(Contains(Writes(), "S   00B3:"));
}

// Without acknowledgement, Initialize shows one dialog with the model caption, which is cancelled.
// The port ends closed and both reply lines stay empty.
TEST_F(Connecting, NoAnswerClosesThePortAndPromptsWithString28) {
  halvanesim::Options options;
  options.fault.kind = halvanesim::FaultKind::kNoAcknowledge;
  Instrument(options);
  Configure();
  ui.Dialog({act::Cancel()});
  EXPECT_FALSE(family.Initialize('r'));
  EXPECT_FALSE(family.port.IsOpen());
  ASSERT_EQ(ui.Log().size(), 1u);
  EXPECT_EQ(ui.Log()[0].caption, u"Vantrel");
  EXPECT_TRUE(family.statusLine.empty());
  EXPECT_TRUE(family.hardwareLine.empty());
}

// ---------------------------------------------------------------- calibration

class Calibration : public HalvaneRig {};

// One configuration: one black and one white command, two measure reads (one per specular set) and
// no HC lookup. The entry is stamped with the rig clock's time, and each set stores the raw count
// of its tile value.
TEST_F(Calibration, OneConfigurationTakesOneWhiteStepAndReadsBothSets) {
  Connect();
  family.settings.SelectCondition('R', 'N', 'B');
  ui.Box(u"OK").Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family.Calibrate()) << ui.Report();
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{u"Place Black Trap On Port | Calibration",
                                                     u"Place White Tile on Port | Calibration",
                                                     u"Calibration Succeeded | Vantrel"}));
  const auto writes = Writes();
  EXPECT_EQ(Count(writes, "B4RE010D:"), 1);
  EXPECT_EQ(Count(writes, "W4RE0122:"), 1);
  EXPECT_EQ(Count(writes, "M1@ 00DE:"), 2);
  EXPECT_FALSE(Contains(writes, "HC  00CB:"));
  const CalibrationEntry* entry = family.settings.FindEntry('R', 'N');
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->calibrated, clock.Now());
  for (int set = 0; set < 2; ++set) {
    EXPECT_NEAR(entry->whiteReading[set][5],
                halvanesim::Instrument::Raw(halvanesim::Instrument::TileValue(set, 5), 5), 0.01);
  }
  // Saved, and the instrument back on the operator's included set.
  EXPECT_TRUE(std::ifstream("Vantrel.CAL").good());
  // After reading the excluded set, the driver turns the port back to the included set.
  EXPECT_EQ(sim.Specular(), 'I');
}

// With three configurations, black and white each run twice, once per configuration of this
// aperture. Each set is read by its index once, with at least two GE switches.
TEST_F(Calibration, SeveralConfigurationsTakeBothBlackAndWhitePasses) {
  halvanesim::Options options;
  options.configurations = {"RIN", "REN", "RIS"};
  Instrument(options);
  Connect();
  Calibrated('R', 'N', 'I');
  // Clears the stamp the helper set, so Calibrate runs again on the same entry.
  family.settings.entries[0].calibrated = 0;
  ui.Box(u"OK").Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family.Calibrate()) << ui.Report();
  const auto writes = Writes();
  EXPECT_EQ(Count(writes, "B4RE010D:"), 2);
  EXPECT_EQ(Count(writes, "W4RE0122:"), 2);
  EXPECT_EQ(Count(writes, "M1@000EE:"), 1);
  EXPECT_EQ(Count(writes, "M1@100EF:"), 1);
  EXPECT_GE(Count(writes, "GE  00CC:"), 2);
}

// A lookup that finds no configuration sends index -1, which makes the index field five
// characters. The simulator accepts it, yet the condition does not count as calibrated, so Measure
// asks with Yes/No/Cancel.
TEST_F(Calibration, NoMatchingConfigurationSendsTheFiveCharacterIndex) {
  halvanesim::Options options;
  options.configurations = {"TIN", "TEN"};
  Instrument(options);
  Connect();
  Calibrated('R', 'N', 'I');
  EXPECT_TRUE(Contains(sim.Commands(), "M1@-1"));
  EXPECT_TRUE(sim.Refused().empty());
  // Two configurations, neither of them this condition: not calibrated.
  ui.Box(u"No");
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0]->buttons, plat::Buttons::YesNoCancel);
}

// Index order follows the instrument's list. An empty list, or a single configuration, gives 0
// without asking ("RES" for an included request still gives 0). -1 means that no listed
// configuration matches.
TEST_F(Calibration, ConfigurationLookup) {
  struct Case {
    std::vector<std::string> configurations;
    char mode, aperture, specular;
    int index;
  } cases[] = {
      {{"TIN", "TEN"}, 'T', 'N', 'E', 1}, {{"TIN", "TEN"}, 'T', 'N', 'I', 0},
      {{"TIN", "TEN"}, 'R', 'N', 'I', -1}, {{"RIS", "RIN", "REN"}, 'R', 'N', 'I', 1},
      {{}, 'R', 'N', 'E', 0},              {{"RES"}, 'R', 'S', 'I', 0},
  };
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.configurations = c.configurations;
    Instrument(options);
    Connect();
    EXPECT_EQ(family.FindConfiguration(c.mode, c.aperture, c.specular), c.index);
    // Only an instrument of several configurations is asked.
    EXPECT_EQ(Trace(), c.configurations.size() < 2
                           ? std::vector<std::string>{}
                           : std::vector<std::string>{"HC  00CB: 1000 1000*"});
  }
}

// The steps called on their own with the aperture lever out of position:
// the box, false, and no calibration command.
TEST_F(Calibration, StepsRefuseAnApertureOutOfPosition) {
  // The lever box text, with its two spaces, as the driver must show it.
  const std::u16string box =
      u"Aperture is not set correctly.  Check that the switch or lever is firmly pressed to the "
      u"desired setting.  | Instrument Error";
  Connect();
  Calibrated('R', 'N', 'I');
  sim.options().leverOutOfPosition = true;
  ui.Box(u"OK");
  // The black step asks for the chosen aperture; the status then shows the lever out of position,
  // so the aperture is recorded as '?' and the step fails.
  EXPECT_FALSE(family.CalibrateBlack());
  EXPECT_EQ(family.settings.aperture, '?');
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{box});
  ui = plat::test::ScriptedUi();
  ui.Box(u"OK");
  EXPECT_FALSE(family.CalibrateWhite());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{box});
  // The black step asked for the chosen aperture; the white step sent nothing.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"S   00B3: 1000 2000*", "AN  00CF: 1000 5000*"}));
}

// A specular command goes out only when the port is switchable and the asked state differs from
// the instrument's. Between the two calls the port is put back and the status queried again, so
// each call starts from the instrument's own state.
TEST_F(Calibration, SpecularCommandsOnlyWhenSwitchableAndNotInEffect) {
  struct Case {
    bool switchable;
    char instrument;
    std::vector<std::string> included, excluded;  // traces of each call
  } cases[] = {
      {true, 'I', {}, {"GE  00CC: 1000 5000*"}},
      {true, 'E', {"GI  00D0: 1000 5000*"}, {}},
      {false, 'E', {}, {}},
  };
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.switchableSpecular = c.switchable;
    options.specular = c.instrument;
    Instrument(options);
    Connect();
    EXPECT_TRUE(family.SetSpecularIncluded());
    EXPECT_EQ(Trace(), c.included);
    // Back to the instrument's own state for the second call.
    ASSERT_TRUE(family.QueryStatus());
    sim.TurnSpecularPort(c.instrument);
    ASSERT_TRUE(family.QueryStatus());
    line.ClearLog();
    EXPECT_TRUE(family.SetSpecularExcluded());
    EXPECT_EQ(Trace(), c.excluded);
  }
}

// A fixed specular port allows only one read. Nothing is sent to switch, and white set 1 keeps its
// zero from the defaults.
TEST_F(Calibration, WithoutSwitchableSpecularOnlyTheIncludedSetIsRead) {
  halvanesim::Options options;
  options.switchableSpecular = false;
  Instrument(options);
  Connect();
  Calibrated('R', 'N', 'B');
  EXPECT_EQ(Count(sim.Commands(), "M1@ "), 1);
  EXPECT_FALSE(Contains(sim.Commands(), "GE  "));
  EXPECT_EQ(family.settings.entries[0].whiteReading[1][0], 0.0f);
}

// acceptBlack and acceptWhite false would fail a reflectance calibration. Here the calibration
// still succeeds, with the lens prompts, because the transmittance replies are not examined.
TEST_F(Calibration, TransmittanceUsesTheLensPromptsAndExaminesNoReply) {
  halvanesim::Options options;
  options.type = 'T';
  options.acceptBlack = false;  // not looked at for transmittance
  options.acceptWhite = false;
  Instrument(options);
  Connect();
  family.settings.SelectCondition('T', 'N', 'I');
  ui.Box(u"OK").Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family.Calibrate()) << ui.Report();
  EXPECT_EQ(BoxTexts()[0], u"Block Lens | Calibration");
  EXPECT_EQ(BoxTexts()[1], u"Unblock Lens And Place White Tile On Port | Calibration");
  EXPECT_TRUE(Contains(sim.Commands(), "B4TE"));
  EXPECT_TRUE(Contains(sim.Commands(), "W4TE"));
  EXPECT_NE(family.settings.FindEntry('T', 'N')->calibrated, 0);
}

// Four ways to fail: black rejected (its error box ends it), white rejected (error, then the
// failure box), or a prompt cancelled. In no case is the entry stamped or the record file written.
TEST_F(Calibration, RejectedStepsAndCancelledPrompts) {
  struct Case {
    bool acceptBlack, acceptWhite;
    std::vector<std::u16string> answers;
    std::vector<std::u16string> boxes;
  } cases[] = {
      {false,
       true,
       {u"OK", u"OK"},
       {u"Place Black Trap On Port | Calibration", u"Invalid black trap | Calibration Error"}},
      {true,
       false,
       {u"OK", u"OK", u"OK", u"OK"},
       {u"Place Black Trap On Port | Calibration", u"Place White Tile on Port | Calibration",
        u"Invalid white tile | Calibration Error", u"Calibration Failed | Vantrel"}},
      {true, true, {u"Cancel"}, {u"Place Black Trap On Port | Calibration"}},
      {true,
       true,
       {u"OK", u"Cancel"},
       {u"Place Black Trap On Port | Calibration", u"Place White Tile on Port | Calibration"}},
  };
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.acceptBlack = c.acceptBlack;
    options.acceptWhite = c.acceptWhite;
    Instrument(options);
    ui = plat::test::ScriptedUi();
    Connect();
    family.settings.SelectCondition('R', 'N', 'I');
    for (const auto& a : c.answers) ui.Box(a);
    EXPECT_FALSE(family.Calibrate());
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(family.settings.FindEntry('R', 'N')->calibrated, 0);
    EXPECT_FALSE(std::ifstream("Vantrel.CAL").good());
  }
}

// Mode 0 leaves no entry to calibrate, so the configuration sheet opens on page 2; cancelling it
// fails the calibration.
TEST_F(Calibration, NoEntryForTheConditionOpensTheSettingsPage) {
  Connect();
  family.settings.mode = 0;
  ui.Sheet({act::Cancel()});
  EXPECT_FALSE(family.Calibrate());
  ASSERT_EQ(ui.Log().size(), 1u);
  EXPECT_EQ(ui.Log()[0].caption, u"Vantrel Configuration");
  EXPECT_EQ(ui.Log()[0].startPage, 2);
}

// The black command's reply fails. The exchange message is shown with the Instrument Error
// caption, and Calibrate returns false.
TEST_F(Calibration, ExchangeFailureShowsItsMessageAndEndsTheCalibration) {
  Connect();
  family.settings.SelectCondition('R', 'N', 'I');
  sim.options().fault = {halvanesim::FaultKind::kSilence, 0, "B4RE", -1};
  ui.Box(u"OK").Box(u"OK");
  EXPECT_FALSE(family.Calibrate());
  EXPECT_EQ(BoxTexts().back(), kIncomplete + u" | Instrument Error");
}

// The lever is fixed at 'X', so 'N' is asked for but 'X' is adopted from the status. Calibration
// creates and stamps an 'R','X' entry.
TEST_F(Calibration, AdoptedApertureWithoutEntryGetsOneAndAFullTableRefuses) {
  halvanesim::Options options;
  options.aperture = 'X';
  options.switchableAperture = false;  // the lever stays at X whatever is asked
  Instrument(options);
  Connect();
  family.settings.SelectCondition('R', 'N', 'I');
  ui.Box(u"OK").Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family.Calibrate()) << ui.Report();
  EXPECT_EQ(family.settings.aperture, 'X');
  ASSERT_NE(family.settings.FindEntry('R', 'X'), nullptr);
  EXPECT_NE(family.settings.FindEntry('R', 'X')->calibrated, 0);

  // A full table: the black step refuses without touching any entry.
  HalvaneSettings& s = family.settings;
  // Ten entries of other pairs with the count at 10: the black step cannot add 'R','N', shows "Not
  // Calibrated" and fails.
  s.entryCount = 10;
  for (int i = 0; i < 10; ++i)
    s.entries[i] = CalibrationEntry{'T', static_cast<char>('a' + i), {}, 0, {}};
  s.mode = 'R';
  s.aperture = 'N';
  ui = plat::test::ScriptedUi();
  EXPECT_FALSE(family.CalibrateBlack());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{u"Not Calibrated | Calibration Error"}));
}

// ---------------------------------------------------------------- measuring

class Measuring : public HalvaneRig {
 protected:
  // What the driver must compute for slot j + 2 of row `set` from the
  // instrument's texts, in single precision.
  float Expected(int set, int j, int measurement, float tile) const {
    // Parses the simulator's reply text, as the driver reads it, so the reference value carries
    // the same rounding.
    auto parsed = [this](double raw) {
      return static_cast<float>(std::strtod(sim.FormatReading(raw).c_str(), nullptr));
    };
    const float r = parsed(sim.Raw(sim.SampleReflectance(measurement, set, j), j));
    const float white = parsed(sim.Raw(halvanesim::Instrument::TileValue(set, j), j));
    // Multiplies by the tile first and then divides, all in float. This order reproduces the
    // driver's single-precision result exactly, which the EXPECT_EQ checks below rely on.
    const float scaled = tile * r;
    return scaled / white;
  }
  // Fetches one measurement's rows into a fresh array, with every slot pre-zeroed so unfilled
  // slots show what the driver wrote.
  std::array<float, 90> Fetch() {
    std::array<float, 90> out{};
    EXPECT_TRUE(family.GetReflectances(out.data()));
    return out;
  }
};

// Both rows are filled for 'B', readings j at slot j + 2 with slots 0, 1 and 42 left -1. Each
// value must equal the float formula exactly and lie within 1e-4 of the sample.
TEST_F(Measuring, BothSetsFillBothRowsInSinglePrecision) {
  Connect();
  Calibrated('R', 'N', 'B');
  ASSERT_TRUE(family.Measure()) << ui.Report();
  const auto out = Fetch();
  for (int set = 0; set < 2; ++set) {
    EXPECT_EQ(out[set * 45 + 0], -1.0f);
    EXPECT_EQ(out[set * 45 + 1], -1.0f);
    EXPECT_EQ(out[set * 45 + 42], -1.0f);
    for (int j = 0; j < 40; ++j) {
      EXPECT_EQ(out[set * 45 + j + 2], Expected(set, j, 1, family.settings.whiteTile[set][j]))
          << set << "/" << j;
      EXPECT_NEAR(out[set * 45 + j + 2], sim.SampleReflectance(1, set, j), 1e-4);
    }
  }
  EXPECT_EQ(sim.Specular(), 'I');  // switched back for 'B'
  // The data can be fetched once: a second GetReflectances after the same measurement returns
  // false.
  EXPECT_FALSE(family.GetReflectances(std::array<float, 90>{}.data()));
}

// A port without its own switch calibrates one set only, and it is the set
// the instrument reports: a fixed 'E' port fills white set 1 and row 1.
TEST_F(Measuring, OneRowFollowsTheReplyAndTheRangeLimitsTheSlots) {
  // A fixed port fills the row of the specular the instrument reports, whatever the record says. A
  // switchable port fills the row the record chooses ('I' row 0, 'E' row 1). The 400..700 nm range
  // limits the filled slots to 6..36.
  struct Case {
    bool switchable;
    char instrumentSpecular, recordSpecular;
    int filledRow;
  } cases[] = {
      {false, 'I', 'B', 0}, {false, 'E', 'B', 1}, {true, 'I', 'E', 1}, {true, 'E', 'I', 0},
      {false, 'E', 'E', 1}};
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.switchableSpecular = c.switchable;
    options.specular = c.instrumentSpecular;
    options.firstNm = 400;
    options.points = 31;  // 400..700 nm
    Instrument(options);
    ui = plat::test::ScriptedUi();
    family.settings = HalvaneSettings::Defaults();
    Connect();
    Calibrated('R', 'N', c.recordSpecular);
    ASSERT_TRUE(family.Measure()) << ui.Report();
    const auto out = Fetch();
    const int row = c.filledRow;
    for (int slot = 0; slot < 45; ++slot) {
      EXPECT_EQ(out[(1 - row) * 45 + slot], -1.0f);
      const float value = out[row * 45 + slot];
      if (slot < 6 || slot > 36) {
        EXPECT_EQ(value, -1.0f) << slot;
        continue;
      }
      const int j = slot - 2;
      EXPECT_EQ(value, Expected(row, j, 1, family.settings.whiteTile[row][j])) << row << "/" << j;
      EXPECT_NEAR(value, sim.SampleReflectance(1, row, j), 1e-4) << row << "/" << j;
    }
    const CalibrationEntry* entry = family.settings.CurrentEntry();
    ASSERT_NE(entry, nullptr);
    // Without a switch the white set of the other row was never read.
    EXPECT_EQ(entry->whiteReading[1 - row][10] == 0.0f, !c.switchable) << row;
  }
}

// A manual port turned to excluded after calibrating included: white set 1
// was never read, so the condition counts as not calibrated; calibrating it
// reads set 1 and the sample placed after "Position Sample" scales by it.
TEST_F(Measuring, AWhiteSetNeverReadCountsAsNotCalibrated) {
  // The fixed port is calibrated included and then turned to 'E'. The first Measure sends only the
  // status query, adopts 'E', finds white set 1 unread and asks; the answer No ends it without
  // data. Then Yes: three calibration OKs plus "Position Sample".
  halvanesim::Options options;
  options.switchableSpecular = false;
  Instrument(options);
  Connect();
  Calibrated('R', 'N', 'I');
  sim.TurnSpecularPort('E');
  ui.Box(u"No");
  const std::size_t heard = sim.Commands().size();
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"The Current instrument condition needs to be calibrated before you "
                            u"can measure.\nWould you like to calibrate? | Calibration Error"}));
  EXPECT_FALSE(family.dataAvailable);
  EXPECT_EQ(std::vector<std::string>(sim.Commands().begin() + heard, sim.Commands().end()),
            std::vector<std::string>{"S   "});
  EXPECT_EQ(family.settings.specular, 'E');

  ui = plat::test::ScriptedUi();
  ui.Box(u"Yes").Box(u"OK").Box(u"OK").Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family.Measure()) << ui.Report();
  ASSERT_TRUE(ui.Consumed()) << ui.Report();
  const CalibrationEntry* entry = family.settings.CurrentEntry();
  ASSERT_NE(entry, nullptr);
  // At 410 nm the instrument counts 2000 + 30 * 5 = 2150 for a reflectance of
  // 1; the tile is 0.905 + 0.0015 * 5 = 0.9125 included and 0.035 less excluded.
  EXPECT_NEAR(entry->whiteReading[1][5], 2150 * 0.8775, 0.01);
  // At 410 nm the index j is 5; set 0 keeps the count 2150 * 0.9125 from the first calibration.
  EXPECT_NEAR(entry->whiteReading[0][5], 2150 * 0.9125, 0.01);  // from the first calibration
  const auto out = Fetch();
  // The simulator counts sample measurements only; the calibration's tile reads do not count, so
  // the sample is measurement 1.
  const int sample = sim.Measurements();
  EXPECT_EQ(sample, 1);  // the first sample, not the tile
  for (int slot = 0; slot < 45; ++slot) {
    EXPECT_EQ(out[slot], -1.0f) << slot;
    if (slot < 2 || slot > 41) continue;
    const int j = slot - 2;
    EXPECT_EQ(out[45 + slot], Expected(1, j, sample, family.settings.whiteTile[1][j])) << j;
    EXPECT_NEAR(out[45 + slot], sim.SampleReflectance(sample, 1, j), 1e-4) << j;
  }
}

// No infinity or NaN reaches the host: a white reading of 0 or a white tile
// value beyond the float range leaves that wavelength unmeasured.
TEST_F(Measuring, AValueThatCannotBeComputedLeavesItsWavelengthUnmeasured) {
  // Any value that is not finite, or is undefined, must become -1 instead. Case 0 uses infinity
  // where a tile typed as 1e99 would overflow float. A zero tile still yields a finite 0. The case
  // with -2 checks that an ordinary wavelength is computed normally.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    int j;
    float whiteReading, whiteTile;  // -1: as calibrated
    float expected;                 // -1: unmeasured; -2: the sample
  } cases[] = {
      {7, 0.0f, -1.0f, -1.0f},   // r / 0
      {7, 0.0f, 0.0f, -1.0f},    // 0 / 0
      {0, -1.0f, kInf, -1.0f},   // a tile typed as 1e99
      {39, -1.0f, 0.0f, 0.0f},   // a tile value of 0 still gives 0
      {12, -1.0f, -1.0f, -2.0f},
  };
  for (const Case& c : cases) {
    ui = plat::test::ScriptedUi();
    Instrument({});
    Connect();
    Calibrated('R', 'N', 'I');
    CalibrationEntry& entry = *family.settings.CurrentEntry();
    // Negative case fields mean "leave as calibrated", so only the fields given replace the stored
    // values.
    if (c.whiteReading >= 0.0f) entry.whiteReading[0][c.j] = c.whiteReading;
    if (c.whiteTile >= 0.0f) family.settings.whiteTile[0][c.j] = c.whiteTile;
    ASSERT_TRUE(family.Measure()) << ui.Report();
    const auto out = Fetch();
    for (const float v : out) EXPECT_TRUE(std::isfinite(v)) << c.j;
    const float expected =
        c.expected == -2.0f ? Expected(0, c.j, 1, family.settings.whiteTile[0][c.j]) : c.expected;
    EXPECT_EQ(out[c.j + 2], expected) << c.j;
    // The neighbour is measured.
    const int k = c.j == 39 ? 38 : c.j + 1;
    EXPECT_EQ(out[k + 2], Expected(0, k, 1, family.settings.whiteTile[0][k])) << c.j;
  }
}

// With configurations and the record on 'E', the sample is read only by index 1. Row 1 is filled
// and row 0 stays -1.
TEST_F(Measuring, SeveralConfigurationsWithExcludedMeasureTheExcludedOne) {
  halvanesim::Options options;
  options.configurations = {"RIN", "REN"};
  Instrument(options);
  Connect();
  Calibrated('R', 'N', 'E');
  const std::size_t before = sim.Commands().size();
  ASSERT_TRUE(family.Measure()) << ui.Report();
  const std::vector<std::string> heard(sim.Commands().begin() + before, sim.Commands().end());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "M1@1"), 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "M1@0"), 0);
  const auto out = Fetch();
  EXPECT_EQ(out[2], -1.0f);  // row 0 untouched
  EXPECT_NEAR(out[45 + 2], sim.SampleReflectance(1, 1, 0), 1e-4);
}

// A zero tile gives zero reflectance: slot 3 + 2 = 5. Transmittance is not scaled by white: each
// slot is the parsed reply text for 100 times the sample, and IsReflectance is false.
TEST_F(Measuring, WhiteTileZeroGivesZeroAndTransmittancePassesThrough) {
  Connect();
  Calibrated('R', 'N', 'I');
  family.settings.whiteTile[0][3] = 0.0f;
  ASSERT_TRUE(family.Measure());
  EXPECT_EQ(Fetch()[5], 0.0f);

  halvanesim::Options options;
  options.type = 'T';
  Instrument(options);
  ui = plat::test::ScriptedUi();
  Connect();
  Calibrated('T', 'N', 'I');
  ASSERT_TRUE(family.Measure());
  const auto out = Fetch();
  for (int j = 0; j < 40; ++j) {
    const std::string text = sim.FormatReading(100.0 * sim.SampleReflectance(1, 0, j));
    EXPECT_EQ(out[j + 2], static_cast<float>(std::strtod(text.c_str(), nullptr))) << j;
  }
  EXPECT_FALSE(family.IsReflectance());
}

// An unstamped entry asks before any measure command is sent. After Yes, the calibration runs
// (three OKs) and then the sample prompt, with an empty caption, so the measurement completes.
TEST_F(Measuring, UncalibratedConditionOffersCalibration) {
  Connect();
  family.settings.SelectCondition('R', 'N', 'I');
  ui.Box(u"No");
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"The Current instrument condition needs to be calibrated before you "
                            u"can measure.\nWould you like to calibrate? | Calibration Error"}));
  EXPECT_EQ(ui.Boxes()[0]->buttons, plat::Buttons::YesNoCancel);
  EXPECT_FALSE(Contains(sim.Commands(), "M1@ "));

  ui = plat::test::ScriptedUi();
  ui.Box(u"Yes").Box(u"OK").Box(u"OK").Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family.Measure()) << ui.Report();
  EXPECT_EQ(BoxTexts().back(), u"Position Sample To be measured on port | ");
  EXPECT_TRUE(family.dataAvailable);
}

// The record was calibrated in 'R'. The instrument now reports 'T', which counts as uncalibrated:
// one offer box, cancelled.
TEST_F(Measuring, TypeOtherThanTheRecordsCountsAsUncalibrated) {
  halvanesim::Options options;
  Instrument(options);
  Connect();
  Calibrated('R', 'N', 'I');
  sim.options().type = 'T';
  ui.Box(u"Cancel");
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

// A measurement with the lever out shows the lever box and fails.
TEST_F(Measuring, ApertureLeverOutOfPositionRefuses) {
  Connect();
  Calibrated('R', 'N', 'I');
  sim.options().leverOutOfPosition = true;
  ui.Box(u"OK");
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"Aperture is not set correctly.  Check that the switch or lever is "
                            u"firmly pressed to the desired setting.  | Instrument Error"}));
}

// Each case overwrites fields of the hardware line: start at 16, step at 19, offset at 27 and
// point count at 29. These include a zero step, a non-numeric step, and ranges too long or too
// short. Measure must succeed, and slots 0, 1 and 42..44 stay -1.
TEST_F(Measuring, OddHardwareFieldsKeepEveryIndexInside) {
  struct Case {
    std::string first, step, offset, points;
  } cases[] = {{"360", "00", "00", "40"},
               {"360", "xx", "00", "40"},
               {"300", "10", "00", "80"},
               {"360", "10", "00", "90"},
               {"900", "10", "00", "05"}};
  for (const Case& c : cases) {
    std::string hw = halvanesim::Instrument().HardwareLine();
    hw.replace(16, 3, c.first);
    hw.replace(19, 2, c.step);
    hw.replace(27, 2, c.offset);
    hw.replace(29, 2, c.points);
    halvanesim::Options options;
    options.hardwareOverride = hw;
    Instrument(options);
    ui = plat::test::ScriptedUi();
    Connect();
    Calibrated('R', 'N', 'I');
    ASSERT_TRUE(family.Measure()) << c.first << c.step;
    const auto out = Fetch();
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], -1.0f);
    for (int slot = 42; slot < 45; ++slot) EXPECT_EQ(out[slot], -1.0f);
  }
}

// Before Initialize there is no status line, so even a stamped entry counts as uncalibrated. The
// record's aperture and specular are kept, and nothing is sent.
TEST_F(Measuring, BeforeInitializeNothingIsAdoptedAndNothingIsSent) {
  Configure();
  family.settings.SelectCondition('R', 'S', 'I');
  family.settings.entries[0].calibrated = 1;
  ui.Box(u"No");
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(family.settings.aperture, 'S');
  EXPECT_EQ(family.settings.specular, 'I');
  // Without a status line the condition cannot count as calibrated.
  EXPECT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0]->buttons, plat::Buttons::YesNoCancel);
  EXPECT_TRUE(sim.Commands().empty());
}

// ---------------------------------------------------------------- polling and queries

class Polling : public HalvaneRig {};

// Each poll queries the status. Once the instrument asks for a measurement, the poll measures and
// reports data. While that data waits unfetched, further polls send nothing, and pollBusy is
// cleared after the poll.
TEST_F(Polling, MeasuresWhenTheOperatorAskedAtTheInstrument) {
  Connect();
  Calibrated('R', 'N', 'I');
  EXPECT_FALSE(family.IsDataAvailable());
  EXPECT_EQ(sim.Commands().back(), "S   ");
  sim.StartMeasurementAtInstrument();
  EXPECT_TRUE(family.IsDataAvailable());
  const std::size_t heard = sim.Commands().size();
  EXPECT_TRUE(family.IsDataAvailable());  // waiting: no traffic
  EXPECT_EQ(sim.Commands().size(), heard);
  EXPECT_FALSE(family.pollBusy);
}

// After the operator turned down the calibration a poll offered, polling
// again does not ask again (a host polls ten times a second) until the
// instrument's state or the record changes, or the host measures itself.
TEST_F(Polling, ARefusalIsNotAskedAgainUntilTheStateChanges) {
  using Change = std::function<void()>;
  // After the first offer is refused, three more polls send only "S   " and show no box. Each case
  // then makes one change and polls once, counting calibration offers. Cases where the state or
  // record changed count one new offer; the host's own calibration leads to a measurement instead.
  struct Case {
    const char* what;
    Change change;
    int boxes;  // "needs to be calibrated" boxes at the next poll
    bool measured;
  } cases[] = {
      {"nothing changes", [] {}, 0, false},
      {"the port turned at the instrument",
       [this] { sim.TurnSpecularPort('E'); }, 1, false},
      {"the operator chose another condition",
       [this] { family.settings.SelectCondition('R', 'N', 'B'); }, 1, false},
      {"the host calibrated",
       [this] {
         ui.Box(u"OK").Box(u"OK").Box(u"OK");
         ASSERT_TRUE(family.Calibrate());
         sim.StartMeasurementAtInstrument();  // the calibration's readings took the request
       },
       0, true},
      {"the request was cancelled and made again",
       [this] {
         sim.CancelMeasurementAtInstrument();
         EXPECT_FALSE(family.IsDataAvailable());
         sim.StartMeasurementAtInstrument();
       },
       1, false},
      {"the host connected again", [this] { ASSERT_TRUE(family.Initialize('r')); }, 1, false},
      // Its configuration lookup is not acknowledged: no answer from the operator this time.
      {"the host measured",
       [this] {
         // The HC lookup fails unacknowledged, so Measure stops with its error box before any
         // offer. Still, a host measurement attempt is enough to ask again at the next poll.
         sim.options().fault = {halvanesim::FaultKind::kNoAcknowledge, 0, "HC  ", -1};
         ui.Box(u"OK");
         EXPECT_FALSE(family.Measure());
         sim.options().fault = {};
       },
       1, false},
  };
  for (const Case& c : cases) {
    halvanesim::Options options;
    options.configurations = {"RIN", "REN", "RIX"};
    Instrument(options);
    ui = plat::test::ScriptedUi();
    family.settings = HalvaneSettings::Defaults();
    family.dataAvailable = false;
    Connect();
    family.settings.SelectCondition('R', 'N', 'I');
    sim.StartMeasurementAtInstrument();
    ui.Box(u"No");
    EXPECT_FALSE(family.IsDataAvailable());
    ASSERT_EQ(ui.Boxes().size(), 1u) << c.what;
    const std::size_t heard = sim.Commands().size();
    for (int poll = 0; poll < 3; ++poll) EXPECT_FALSE(family.IsDataAvailable()) << c.what;
    EXPECT_EQ(ui.Boxes().size(), 1u) << c.what;
    EXPECT_EQ(std::vector<std::string>(sim.Commands().begin() + heard, sim.Commands().end()),
              std::vector<std::string>(3, "S   "))
        << c.what;

    // Resetting the UI before and after the change keeps the change's own boxes out of the count,
    // leaving only the next poll's.
    ui = plat::test::ScriptedUi();
    c.change();
    ui = plat::test::ScriptedUi();
    ui.Box(u"No");
    EXPECT_EQ(family.IsDataAvailable(), c.measured) << c.what;
    int asked = 0;
    for (const auto* box : ui.Boxes()) {
      asked += box->text.find(u"needs to be calibrated") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(asked, c.boxes) << c.what;
  }
}

// The aperture lever's box is shown once for a poll, and not again until the
// lever is back in position; then the poll measures.
TEST_F(Polling, TheLeverBoxIsShownOncePerPosition) {
  // The lever box shows once across four polls. When the lever is back, the next poll measures
  // without a new box.
  Connect();
  Calibrated('R', 'N', 'I');
  sim.options().leverOutOfPosition = true;
  sim.StartMeasurementAtInstrument();
  ui.Box(u"OK");
  for (int poll = 0; poll < 4; ++poll) EXPECT_FALSE(family.IsDataAvailable());
  ASSERT_EQ(ui.Boxes().size(), 1u) << ui.Report();
  EXPECT_EQ(ui.Boxes()[0]->text.substr(0, 30), u"Aperture is not set correctly.");
  sim.options().leverOutOfPosition = false;
  EXPECT_TRUE(family.IsDataAvailable());
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

// An instrument without a trigger is not queried by polling, even when a measurement was started
// at it.
TEST_F(Polling, InstrumentWithoutTriggerIsNeverAskedForAMeasurement) {
  halvanesim::Options options;
  options.trigger = false;
  Instrument(options);
  Connect();
  sim.StartMeasurementAtInstrument();
  const std::size_t heard = sim.Commands().size();
  EXPECT_FALSE(family.IsDataAvailable());
  EXPECT_EQ(sim.Commands().size(), heard);
}

// The string is mode, specular, aperture, with aperture 'N' written as 'L'. Three characters and a
// NUL are written; byte 4 keeps its 'x', so the buffer needs four bytes.
TEST_F(Polling, ConfigStringAndModel) {
  struct Case {
    char mode, specular, aperture;
    std::string text;
  } cases[] = {{'R', 'I', 'N', "RIL"}, {'T', 'E', 'X', "TEX"}, {'R', 'B', 'U', "RBU"}};
  for (const Case& c : cases) {
    family.settings.mode = c.mode;
    family.settings.specular = c.specular;
    family.settings.aperture = c.aperture;
    char out[8] = "xxxxxxx";
    EXPECT_EQ(family.GetConfigString(out), 3);
    EXPECT_EQ(std::string(out, 4), c.text + '\0');
    EXPECT_EQ(out[4], 'x');
  }
  EXPECT_EQ(family.ModelText(), u"Vantrel");
}

}  // namespace
