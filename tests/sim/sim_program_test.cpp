// Tests of the command line and the settings file the simulator programs share.
#include "sim/common/sim_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/serial_port.h"
#include "sim/tvk/tvk_instrument.h"
#include "tvk/tvk_settings.h"

namespace {

using simprog::Operator;

// letter starts at '-' and on at true so a test can tell whether the program's own two options
// touched them.
struct Parsed {
  bool ok = false;
  simprog::CommonOptions common;
  tvksim::Options options;
  char letter = '-';
  bool on = true;
};

// Parses `args` with one program option of each kind: a one-letter value and a switch.
Parsed Parse(Operator op, std::vector<std::string> args) {
  // "sim" fills argv[0], the place a real command line keeps the program's name.
  args.insert(args.begin(), "sim");
  std::vector<char*> argv;
  // The pointers go into this function's copy of args, which lives until ParseCommandLine returns.
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  // Options the common parser does not take go to the callback, which returns true when it
  // consumed one; TakeSwitch's table entry sets p.on to false on "--off", and rest.Letter reads
  // the next argument into p.letter.
  p.ok = simprog::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), op, p.common,
                                   p.options, [&](std::string_view a, simprog::Args& rest) {
                                     if (simprog::TakeSwitch(a, {{"--off", &p.on, false}})) {
                                       return true;
                                     }
                                     if (a == "--letter") return rest.Letter(p.letter);
                                     return false;
                                   });
  return p;
}

TEST(SimProgram, AcceptsOrRejectsEachOption) {
  struct Case {
    Operator op;
    std::vector<std::string> args;
    bool ok;
  };
  const Operator T = Operator::kTrigger;
  const Operator C = Operator::kCommands;
  // "--trigger-after -1" is rejected although the default is negative, so a negative time, meaning
  // never, can only come from leaving the option out; the port name is accepted at 9 characters
  // and rejected at 10 or when empty.
  const Case cases[] = {
      {T, {}, true},
      // Each operator has its own stdin option, and only the trigger one a timer.
      {T, {"--stdin-trigger"}, true},
      {C, {"--stdin-trigger"}, false},
      {C, {"--stdin-commands"}, true},
      {T, {"--stdin-commands"}, false},
      {T, {"--trigger-after", "0"}, true},
      {T, {"--trigger-after", "-1"}, false},
      {T, {"--trigger-after", "2s"}, false},
      {C, {"--trigger-after", "1"}, false},
      // The host's port name fits the settings file's nine units.
      {T, {"--settings-port", "123456789"}, true},
      {T, {"--settings-port", "1234567890"}, false},
      {T, {"--settings-port", ""}, false},
      {T, {"--baud", "fast"}, false},
      {T, {"--seed", "-1"}, false},
      {T, {"--fault", "melt"}, false},
      {T, {"--fault-count", "two"}, false},
      {T, {"--processing-ms", "20ms"}, false},
      {T, {"--letter", "ab"}, false},
      {T, {"--unknown"}, false},
      // An option whose value is missing at the end of the line.
      {T, {"--baud"}, false},
      {T, {"--link"}, false},
      {T, {"--write-settings"}, false},
      {T, {"--trigger-after"}, false},
      {T, {"--seed"}, false},
      {T, {"--fault-command"}, false},
      {T, {"--letter"}, false},
  };
  // The joined arguments name the failing case in the message.
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(Parse(c.op, c.args).ok, c.ok) << line;
  }
}

TEST(SimProgram, ValuesLandInTheirOptions) {
  // Common and program options are mixed in one line, and 1.5 shows the trigger time takes
  // fractions.
  const Parsed p = Parse(Operator::kTrigger, {"--pace",
                                              "--letter",
                                              "q",
                                              "--verbose",
                                              "--trigger-after",
                                              "1.5",
                                              "--stdin-trigger",
                                              "--write-settings",
                                              "TVK.CAL",
                                              "--settings-port",
                                              "COM5",
                                              "--baud",
                                              "19200",
                                              "--link",
                                              "/tmp/line",
                                              "--seed",
                                              "7",
                                              "--fault",
                                              "silence",
                                              "--fault-command",
                                              "00",
                                              "--fault-count",
                                              "2",
                                              "--processing-ms",
                                              "20",
                                              "--off"});
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.common.pace);
  EXPECT_TRUE(p.common.verbose);
  EXPECT_TRUE(p.common.readStdin);
  EXPECT_DOUBLE_EQ(p.common.triggerAfter, 1.5);
  EXPECT_EQ(p.common.settingsPath, "TVK.CAL");
  EXPECT_EQ(p.common.settingsPort, "COM5");
  EXPECT_EQ(p.common.baud, 19200);
  EXPECT_EQ(p.common.linkPath, "/tmp/line");
  EXPECT_EQ(p.options.seed, 7u);
  EXPECT_EQ(p.options.fault.kind, tvksim::FaultKind::kSilence);
  EXPECT_EQ(p.options.fault.command, "00");
  EXPECT_EQ(p.options.fault.count, 2);
  EXPECT_EQ(p.options.processingMs, 20u);
  EXPECT_EQ(p.letter, 'q');
  EXPECT_FALSE(p.on);
}

TEST(SimProgram, DefaultsWithoutOptions) {
  // The commands operator with nothing given, to show what each field holds when no option sets
  // it.
  const Parsed p = Parse(Operator::kCommands, {});
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.common.pace);
  EXPECT_FALSE(p.common.readStdin);
  EXPECT_LT(p.common.triggerAfter, 0);  // never
  EXPECT_EQ(p.common.baud, 9600);
  EXPECT_TRUE(p.common.settingsPath.empty());
  EXPECT_TRUE(p.on);
}

// SettingsFile returns the raw bytes of one TVKSettings; copying them into a record lets the test
// read its fields.
TVKSettings Record(const std::string& bytes) {
  TVKSettings record;
  EXPECT_EQ(bytes.size(), sizeof record);
  std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}

TEST(SimProgram, SettingsFileSetsTheLineAndKeepsTheRest) {
  TVKSettings settings = TVKSettings::Defaults();
  // A non-default calibration time makes the tail comparison show that fields past the port block
  // are kept, not reset to defaults.
  settings.lastCalibrationTime = 1234;
  const TVKSettings record = Record(simprog::SettingsFile(settings, "COM5", 19200));
  EXPECT_EQ(std::u16string(record.port.portName), u"COM5");
  // SerialModeString turns the port block into the same mode text the wire trace prints.
  EXPECT_EQ(SerialModeString(record.port), "baud=19200 parity=N data=8 stop=1");
  // Everything after the line's block as it was given.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&record) + sizeof(PortSettings),
                        reinterpret_cast<const char*>(&settings) + sizeof(PortSettings),
                        sizeof record - sizeof(PortSettings)),
            0);
}

TEST(SimProgram, SettingsFileCutsALongPortNameAtNineUnits) {
  const TVKSettings record =
      Record(simprog::SettingsFile(TVKSettings::Defaults(), "pts/123456789", 9600));
  // "pts/123456789" has 13 units; the first nine, "pts/12345", are kept, whereas the command line
  // rejects a --settings-port longer than nine.
  EXPECT_EQ(std::u16string(record.port.portName), u"pts/12345");
}

}  // namespace
