// Tests of CLumoVaneFamily: the exchange, the status line, connecting, the
// specular port, calibration, measuring, polling and the settings record.
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/export_layer.h"
#include "core/instrument_error.h"
#include "core/text.h"
#include "lumovane_test_rig.h"

namespace {

using namespace std::string_literals;
namespace act = plat::test::act;

// This is the error message when a reply is absent, cut short or lacks its prompt. As a box it
// shows with the caption "Instrument Error".
const std::u16string kIncomplete = u"Data from instrument was incomplete";

// A peer that answers every write with a fixed text.
class FixedReply : public plat::test::LinePeer {
 public:
  // The peer ignores what was written and sends the same bytes every time, so exact byte sequences
  // can be fed to the reader.
  explicit FixedReply(std::string text) : text_(std::move(text)) {}
  void OnReceive(const std::uint8_t*, std::size_t, plat::test::LineEnd& line) override {
    line.Send(text_);
  }

 private:
  std::string text_;
};

// ---------------------------------------------------------------- settings record

class Record : public LumoVaneRig {};

// The only non-zero bytes of a fresh record are 15 at offset 132 and 5 at offset 136. The loop
// checks every byte of the struct, padding included.
TEST_F(Record, FreshRecordIs15And5AndZeroElsewhere) {
  const LumoVaneSettings fresh = family().settings;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&fresh);
  for (std::size_t i = 0; i < sizeof fresh; ++i) {
    const std::uint8_t expected = i == 132 ? 15 : i == 136 ? 5 : 0;
    EXPECT_EQ(bytes[i], expected) << "byte " << i;
  }
}

// The file is the raw 248-byte record. lastFlashTime sits little-endian at offset 140,
// uvTargetIndex as a double at 152, the last byte of whitenessCalculator at 239, then
// specularSelection and uvSelection at 240 and 241.
TEST_F(Record, FileHoldsEveryFieldByteForByte) {
  Configure();
  family().settings.uvTargetIndex = 1.5;
  family().settings.lastFlashTime = 0x01020304;
  family().settings.specularSelection = 'B';
  family().settings.uvSelection = 3;
  family().settings.whitenessCalculator[79] = 0xA5;  // carried as it is
  ASSERT_TRUE(family().SaveSettings());
  const std::string bytes = test_support::ReadBytes("Lumo-Vane 3300.CAL");
  ASSERT_EQ(bytes.size(), 248u);
  EXPECT_EQ(bytes.substr(140, 4), "\x04\x03\x02\x01"s);
  EXPECT_EQ(bytes.substr(152, 8), "\x00\x00\x00\x00\x00\x00\xF8\x3F"s);  // 1.5 little-endian
  EXPECT_EQ(bytes[239], '\xA5');
  EXPECT_EQ(bytes[240], 'B');
  EXPECT_EQ(bytes[241], '\x03');

  // A second family loads the same file by its baseName. memcmp over the whole record shows that
  // every byte comes back unchanged.
  CLumoVaneFamily other(context);
  ASSERT_TRUE(LoadFromFile(other.settings, other.baseName));
  EXPECT_EQ(std::memcmp(&other.settings, &family().settings, sizeof(LumoVaneSettings)), 0);
}

// ---------------------------------------------------------------- exchange

class Exchange : public LumoVaneRig {};

// SendCommand returns the byte count. The reply keeps the raw text through the prompt, with a NUL
// right after it, while the status line keeps only the first line through its carriage return. The
// line is purged before the write, and the wait passed becomes the total read timeout.
TEST_F(Exchange, StatusReplyIsStoredWithItsCarriageReturn) {
  lumovanesim::Options options;
  options.port = '0';
  Instrument(options);
  OpenPort();
  CLumoVaneFamily::ReplyBuffer reply{};
  const int count = family().SendCommand("S\r", 2000, reply);
  EXPECT_EQ(std::string(reply.data(), static_cast<std::size_t>(count)), "0000100\r\n>");
  EXPECT_EQ(reply[static_cast<std::size_t>(count)], '\0');
  EXPECT_EQ(family().status.Line(), u"0000100\r");
  EXPECT_EQ(line.WrittenText(), "S\r");
  EXPECT_EQ(line.Events().front(), plat::test::LineEvent::Purge);
  EXPECT_EQ(line.Timeouts().readTotalConstant, 2000u);
}

// The replies to R and K leave the stored status line alone, but the reply to T1 replaces it.
TEST_F(Exchange, RepliesToRAndKNeverReplaceTheStatusLine) {
  OpenPort();
  const std::u16string before = family().status.Line();
  CLumoVaneFamily::ReplyBuffer reply{};
  family().SendCommand("R\r", 2000, reply);
  family().SendCommand("K\r", 10000, reply);
  EXPECT_EQ(family().status.Line(), before);
  family().SendCommand("T1\r", 5000, reply);
  EXPECT_EQ(family().status.Line(), u"0010100\r");
}

// For S a reply ends at a '>' that follows a line feed; for R the '>' alone ends it. A '>' at byte
// 501 falls past the 500 bytes kept, and that reply is incomplete. A failed reply leaves "old" in
// place. A long first line is stored cut to 99 characters, without its "\r".
TEST_F(Exchange, RepliesAsTheyArriveOnTheLine) {
  struct Case {
    std::string text;
    std::string command;
    bool complete;
    std::u16string status;  // the status line afterwards
  };
  const std::string noPrompt500(500, '1');
  const std::vector<Case> cases = {
      {"1100100\r\n>", "S\r", true, u"1100100\r"},
      {"1101100\r\nab>cd", "S\r", true, u"1101100\r"},  // a '>' before the end completes it
      {std::string(499, '1') + ">", "R\r", true, u"old"},
      {noPrompt500 + ">", "S\r", false, u"old"},  // the '>' lies past the 500 bytes kept
      {"1100100\r\n", "S\r", false, u"old"},
      {"1100100>", "S\r", false, u"old"},  // a prompt without a line feed brings no status line
      {"3L>", "R\r", true, u"old"},        // identification needs no line feed
      {std::string(150, '0') + "\r\n>", "S\r", true, std::u16string(99, u'0')},
  };
  OpenPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    FixedReply fixed(c.text);
    line.SetPeer(&fixed);
    family().status.Store("old");
    CLumoVaneFamily::ReplyBuffer reply{};
    if (c.complete) {
      EXPECT_NO_THROW(family().SendCommand(c.command, 2000, reply));
    } else {
      try {
        family().SendCommand(c.command, 2000, reply);
        ADD_FAILURE() << "no error";
      } catch (const InstrumentException& error) {
        EXPECT_EQ(error.message, kIncomplete);
      }
    }
    EXPECT_EQ(family().status.Line(), c.status);
    // Byte 500 stays NUL even when all 500 bytes were filled.
    EXPECT_EQ(reply[500], '\0');
    line.SetPeer(&peer);  // the local peer ends with this round
  }
}

// Each fault raises the exception. The following refresh fails and empties the status line, and an
// empty line reads as reflectance. The port is closed so the next round can open it again.
TEST_F(Exchange, FaultsOfTheInstrumentRaiseTheError) {
  for (const auto kind : {lumovanesim::FaultKind::kSilence, lumovanesim::FaultKind::kNoPrompt,
                          lumovanesim::FaultKind::kGarbage, lumovanesim::FaultKind::kCut}) {
    lumovanesim::Options options;
    options.fault.kind = kind;
    options.fault.cutAt = 4;
    Instrument(options);
    OpenPort();
    CLumoVaneFamily::ReplyBuffer reply{};
    EXPECT_THROW(family().SendCommand("S\r", 2000, reply), InstrumentException);
    EXPECT_FALSE(family().status.Refresh());
    EXPECT_EQ(family().status.Line(), u"") << "a failed refresh empties the line";
    EXPECT_TRUE(family().IsReflectance());
    family().port.Close();
  }
}

// The D query clears the status line first. With no answer the instrument counts as not
// calibrated, and the empty line makes a transmittance instrument read as reflectance.
TEST_F(Exchange, CalibrationStateQueryStartsFromAnEmptyStatusLine) {
  lumovanesim::Options options;
  options.transmittance = true;
  Instrument(options);
  OpenPort();
  ASSERT_FALSE(family().IsReflectance());
  // No answer to "D\r": not calibrated, and no status line left either.
  sim.SetFault({.kind = lumovanesim::FaultKind::kSilence, .command = "D", .count = -1});
  EXPECT_FALSE(family().status.IsCalibrated());
  EXPECT_EQ(family().status.Line(), u"");
  EXPECT_TRUE(family().IsReflectance());
}

TEST_F(Exchange, EachCommandWaitsItsOwnTimePerByte) {
  UseAVariant();
  OpenPort();
  family().settings.lastFlashTime = static_cast<std::int32_t>(clock.Now());
  ui.Box(u"OK").Box(u"OK");
  ASSERT_TRUE(family().Calibrate());
  family().settings.specularSelection = 'I';
  ASSERT_TRUE(family().Measure());
  family().settings.measurementsSinceFlash = 99;
  ASSERT_TRUE(family().Measure());
  std::vector<std::pair<std::string, std::uint32_t>> sent;
  const auto& writes = line.Writes();
  const auto& waits = line.TimeoutLog();
  ASSERT_EQ(writes.size(), waits.size());
  for (std::size_t i = 0; i < writes.size(); ++i) {
    sent.emplace_back(std::string(writes[i].begin(), writes[i].end()), waits[i].readTotalConstant);
  }
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"S\r", 2000},  {"I\r", 20000}, {"E1\r", 5000}, {"I\r", 20000}, {"C\r", 20000},
      {"E0\r", 5000}, {"C\r", 20000}, {"S\r", 2000},  {"D\r", 2000},  {"M\r", 10000},
      {"S\r", 2000},  {"D\r", 2000},  {"L\r", 5000},  {"M\r", 10000},
  };
  EXPECT_EQ(sent, expected);
}

// ---------------------------------------------------------------- connecting

class Connect : public LumoVaneRig {};

struct ModelCase {
  bool aVariant;
  char letter;
  bool accepted;
};

// Each parameter gives the model, the letter reported in the serial number and whether Initialize
// accepts it.
class ModelLetter : public LumoVaneRig, public testing::WithParamInterface<ModelCase> {};

// The base model refuses 'A', the A variant refuses 'L', and both accept 'Q'. The letter becomes
// the serial number's second character. Refusal brings no message, and the port stays open either
// way.
TEST_P(ModelLetter, DecidesSilentlyAndLeavesThePortOpen) {
  const ModelCase c = GetParam();
  lumovanesim::Options options;
  options.serialDigits = "81234";
  if (c.aVariant) {
    UseAVariant(options);
  } else {
    UseBaseModel(options);
  }
  sim.options().modelLetter = c.letter;
  Configure();
  EXPECT_EQ(family().Initialize(), c.accepted);
  EXPECT_TRUE(family().port.IsOpen());
  EXPECT_EQ(SerialNumber(), u"8"s + static_cast<char16_t>(c.letter) + u"1234");
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "R"}));
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
}

INSTANTIATE_TEST_SUITE_P(Letters, ModelLetter,
                         testing::Values(ModelCase{false, 'L', true}, ModelCase{false, 'A', false},
                                         ModelCase{false, 'Q', true}, ModelCase{true, 'A', true},
                                         ModelCase{true, 'L', false}, ModelCase{true, 'Q', true}));

// The two bytes "7>" are copied into the serial number, prompt included, followed by one
// terminator. The remaining 48 characters of the field keep their old value.
TEST_F(Connect, ShortIdentificationReplyGivesAShortSerialNumber) {
  OpenPort();
  FixedReply shortReply("7>");
  line.SetPeer(&shortReply);
  std::fill(std::begin(family().settings.serialNumber), std::end(family().settings.serialNumber),
            u'x');
  EXPECT_EQ(family().IdentifyInstrument(), Identification::kRight);
  EXPECT_EQ(SerialNumber(), u"7>");
  // The rest of the field stays as it was, as after a full six-character reply.
  EXPECT_EQ(std::u16string(family().settings.serialNumber + 2, 48),
            std::u16string(1, u'\0') + std::u16string(47, u'x'));
  family().port.Close();
}

// With no answer, Initialize shows one dialog (id 1011), captioned with the model name and holding
// the message in control 1065. Cancel leaves the port closed.
TEST_F(Connect, NoAnswerClosesThePortAndOffersTheConfigurePrompt) {
  lumovanesim::Options options;
  options.fault.kind = lumovanesim::FaultKind::kSilence;
  Instrument(options);
  Configure();
  ui.Dialog({act::Cancel()});
  EXPECT_FALSE(family().Initialize());
  ASSERT_EQ(ui.Log().size(), 1u) << ui.Report();
  EXPECT_EQ(ui.Log()[0].kind, plat::test::Shown::Dialog);
  EXPECT_EQ(ui.Log()[0].caption, u"Lumo-Vane 3300");
  EXPECT_EQ(ui.Log()[0].opened.at(0).dialogId, 1011);
  EXPECT_NE(ui.Log()[0].opened.at(0).Text(1065).find(u"The instrument is not responding."),
            std::u16string::npos)
      << ui.Report();
  EXPECT_FALSE(family().port.IsOpen());
}

// Clicking 1066 in the error dialog opens a sheet captioned "Configuration" with the one tab
// "Communications Setup". The message text is checked with its spelling as it stands.
TEST_F(Connect, PortThatDoesNotOpenPromptsWithString26AndTheSheetIsTitledConfiguration) {
  Configure();
  serial.FailOpen(u"COM5", u"Access is denied.");
  ui.Dialog({act::Click(1066)}).Sheet({act::Cancel()});
  EXPECT_FALSE(family().Initialize());
  ASSERT_EQ(ui.Windows().size(), 2u) << ui.Report();
  EXPECT_NE(ui.Windows()[0]->opened.at(0).Text(1065).find(u"Can not open commnuications port."),
            std::u16string::npos)
      << ui.Report();
  EXPECT_EQ(ui.Windows()[1]->caption, u"Configuration");
  EXPECT_EQ(ui.Windows()[1]->tabs, std::vector<std::u16string>{u"Communications Setup"});
}

// Initialize lets the exception escape. The export wrapper catches it, returns 0 and shows the
// message as an "Instrument Error" box.
TEST_F(Connect, FailedIdentificationLeavesInitializeAndTheExportShowsIt) {
  lumovanesim::Options options;
  options.fault.kind = lumovanesim::FaultKind::kSilence;
  options.fault.command.assign(1, 'R');  // assign: GCC 12 -O3 warns falsely on = "R"
  Instrument(options);
  Configure();
  EXPECT_THROW(family().Initialize(), InstrumentException);
  ExportTable table;
  table.baseLiteral = kLumoVaneLanguageBase;
  EXPECT_EQ(exports::Initialize(family(), table), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{kIncomplete + u" | Instrument Error"});
}

// ---------------------------------------------------------------- specular port

class SpecularPort : public LumoVaneRig {};

// The A variant sends E1 or E0 only when the port is not already in place. The base model prompts
// once and then sends S to check the port. When the port is already in place, nothing is sent and
// no prompt appears.
TEST_F(SpecularPort, AVariantMovesByCommandBaseModelByTheOperator) {
  struct Case {
    bool aVariant;
    char from;
    bool toIncluded;
    std::vector<std::string> sent;
    int prompts;
  };
  const std::vector<Case> cases = {
      {true, '0', false, {"E1"}, 0}, {true, '1', true, {"E0"}, 0}, {true, '0', true, {}, 0},
      {false, '0', false, {"S"}, 1}, {false, '1', true, {"S"}, 1}, {false, '1', false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.aVariant) + c.from + std::to_string(c.toIncluded));
    lumovanesim::Options options;
    options.port = c.from;
    if (c.aVariant) {
      UseAVariant(options);
    } else {
      UseBaseModel(options);
    }
    OpenPort();
    // The prompt count is reset so each case counts only its own prompts.
    operatorUi.portPrompts = 0;
    EXPECT_TRUE(c.toIncluded ? family().MoveToSpecularIncluded()
                             : family().MoveToSpecularExcluded());
    EXPECT_EQ(CommandsFrom(), c.sent);
    EXPECT_EQ(operatorUi.portPrompts, c.prompts);
    EXPECT_EQ(family().status.GetSpecular(), c.toIncluded ? 'I' : 'E');
    family().port.Close();
  }
}

// Each round is one OK box and one S. Five rounds have at least four waits of
// kPortPromptIntervalMs between them, on the rig's clock.
TEST_F(SpecularPort, PromptRepeatsUntilThePortMovedAtMostOncePerSecond) {
  OpenPort();
  operatorUi.movesOnPrompt = 5;  // answers at once, moves the port only at the fifth prompt
  const std::uint64_t start = clock.MonotonicMs();
  EXPECT_TRUE(family().MoveToSpecularExcluded());
  EXPECT_EQ(operatorUi.portPrompts, 5);
  EXPECT_EQ(CommandsFrom(), std::vector<std::string>(5, "S"));
  EXPECT_GE(clock.MonotonicMs() - start, 4u * CLumoVaneFamily::kPortPromptIntervalMs);
  for (const auto* box : ui.Boxes()) {
    EXPECT_EQ(box->text, u"Please manually position port for Specular Component Excluded");
    EXPECT_EQ(box->buttons, plat::Buttons::Ok);
  }
}

// A refresh that fails at once still waits out the interval before the next prompt. So four S
// commands take at least three intervals.
TEST_F(SpecularPort, FailingRefreshDoesNotFloodTheLine) {
  OpenPort();
  operatorUi.movesOnPrompt = 4;
  // The instrument answers garbage three times: each refresh fails at once.
  sim.SetFault({.kind = lumovanesim::FaultKind::kGarbage, .command = "S", .count = 3});
  const std::uint64_t start = clock.MonotonicMs();
  EXPECT_TRUE(family().MoveToSpecularExcluded());
  EXPECT_EQ(CommandsFrom(), std::vector<std::string>(4, "S"));
  EXPECT_GE(clock.MonotonicMs() - start, 3u * CLumoVaneFamily::kPortPromptIntervalMs);
}

// When the operator cannot answer, the prompt fails with its own text as the error. The port is
// still checked once first.
TEST_F(SpecularPort, OperatorWhoCannotAnswerEndsThePromptAsAFailure) {
  OpenPort();
  operatorUi.movesOnPrompt = 0;
  ui.OperatorLeaves();  // as a console whose input has ended
  try {
    family().MoveToSpecularExcluded();
    ADD_FAILURE() << "no error";
  } catch (const InstrumentException& error) {
    EXPECT_EQ(error.message, u"Please manually position port for Specular Component Excluded");
  }
  // One prompt and one look at the port: it might have been moved all the same.
  EXPECT_EQ(operatorUi.portPrompts, 1);
  EXPECT_EQ(CommandsFrom(), std::vector<std::string>{"S"});
}

// After 30 unanswered rounds the move fails, each round costing one prompt and one S. The 29 gaps
// between rounds take at least 29 s.
TEST_F(SpecularPort, PortThatNeverArrivesEndsThePromptAfter30Rounds) {
  // An operator who answers every prompt, a port (or its sensor) that never moves.
  lumovanesim::Options options;
  options.port = '1';
  Instrument(options);
  OpenPort();
  operatorUi.movesOnPrompt = 0;
  const std::uint64_t start = clock.MonotonicMs();
  try {
    family().MoveToSpecularIncluded();
    ADD_FAILURE() << "no error";
  } catch (const InstrumentException& error) {
    EXPECT_EQ(error.message, u"Please manually position port for Specular Component Included");
  }
  EXPECT_EQ(operatorUi.portPrompts, 30);
  EXPECT_EQ(CommandsFrom(), std::vector<std::string>(30, "S"));
  EXPECT_GE(clock.MonotonicMs() - start, 29u * 1000u);
}

// A port that arrives at the 30th prompt is found by that round's check, and the move succeeds.
TEST_F(SpecularPort, PortArrivingAtTheLastRoundStillCounts) {
  OpenPort();
  operatorUi.movesOnPrompt = 30;
  EXPECT_TRUE(family().MoveToSpecularExcluded());
  EXPECT_EQ(operatorUi.portPrompts, 30);
  EXPECT_EQ(sim.Port(), '1');
}

// With nobody to move the port, the prompt box (caption "Move Specular Position") is followed by
// an "Instrument Error" box with the same text, and the operation returns false. AnswerOkBoxes
// answers the OK-only boxes. lastFlashTime is set to now, so no flash command is sent.
TEST_F(SpecularPort, OperationsEndWithTheFailureBoxWhenNobodyMovesThePort) {
  struct Case {
    const char* what;
    std::function<bool(CLumoVaneFamily&)> run;
    int placements;  // OK/Cancel prompts answered OK
    std::vector<std::u16string> boxes;
    std::vector<std::string> sent;
  };
  const std::u16string excluded = u"Please manually position port for Specular Component Excluded";
  const Case cases[] = {
      {"Calibrate",
       [](CLumoVaneFamily& f) { return f.Calibrate(); },
       1,
       {u"Place Black Trap On Port | Calibration", excluded + u" | Move Specular Position",
        excluded + u" | Instrument Error"},
       {"S", "I", "S"}},
      {"Measure both",
       [](CLumoVaneFamily& f) {
         f.settings.specularSelection = 'B';
         return f.Measure();
       },
       0,
       {excluded + u" | Move Specular Position", excluded + u" | Instrument Error"},
       {"S", "D", "M", "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lumovanesim::Options options;
    options.calibrated = true;
    Instrument(options);
    OpenPort();
    family().settings.lastFlashTime = static_cast<std::int32_t>(clock.Now());
    operatorUi.movesOnPrompt = 0;
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
    ui.OperatorLeaves();
    for (int i = 0; i < c.placements; ++i) ui.Box(u"OK");
    EXPECT_FALSE(c.run(family()));
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(CommandsFrom(), c.sent);
    family().port.Close();
  }
}

// ---------------------------------------------------------------- calibration

class Calibration : public LumoVaneRig {};

TEST_F(Calibration, BaseModelInReflectanceReadsAtBothPortPositions) {
  OpenPort();
  clock.SetNow(1'750'000'000);
  family().settings.measurementsSinceFlash = 4;
  ui.Box(u"OK").Box(u"OK");
  EXPECT_TRUE(family().Calibrate());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::u16string>{
                u"Place Black Trap On Port | Calibration",
                u"Please manually position port for Specular Component Excluded | Move Specular "
                u"Position",
                u"Place White Tile on Port | Calibration",
                u"Please manually position port for Specular Component Included | Move Specular "
                u"Position",
                u"Calibration Succeeded | Lumo-Vane 3300"}));
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "I", "S", "I", "C", "S", "C"}));
  EXPECT_EQ(sim.Port(), '0');
  EXPECT_EQ(family().settings.lastCalibrationTime, family().settings.lastFlashTime);
  EXPECT_GE(family().settings.lastCalibrationTime, 1'750'000'000);
  EXPECT_EQ(family().settings.measurementsSinceFlash, 0);
  EXPECT_TRUE(family().status.IsCalibrated());
  EXPECT_FALSE(std::filesystem::exists("Lumo-Vane 3300.CAL"));
}

// Cancel at a placement prompt ends Calibrate with true. At the black trap nothing is sent; at the
// white tile the two black readings already went out.
TEST_F(Calibration, CancelAtAPlacementPromptIsTrueAndSendsNothingMore) {
  struct Case {
    std::vector<std::u16string> answers;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {{u"Cancel"}, {}},
      {{u"OK", u"Cancel"}, {"S", "I", "S", "I"}},
  };
  for (const Case& c : cases) {
    Instrument({});
    OpenPort();
    for (const auto& answer : c.answers) ui.Box(answer);
    EXPECT_TRUE(family().Calibrate());
    EXPECT_EQ(CommandsFrom(), c.sent);
    EXPECT_TRUE(ui.Consumed()) << ui.Report();
    family().port.Close();
  }
}

TEST_F(Calibration, FailuresAndTheirMessages) {
  struct Case {
    const char* what;
    std::function<void(lumovanesim::Options&)> setUp;
    int okCancelAnswers;
    std::vector<std::u16string> boxes;
  };
  const std::u16string aperture =
      u"Aperture is not set correctly.  Check that the switch or lever is firmly pressed to the "
      u"desired setting.  | Instrument Error";
  const std::vector<Case> cases = {
      {"black rejected",
       [](auto& o) { o.acceptBlack = false; },
       1,
       {u"Place Black Trap On Port | Calibration", u"Invalid black trap | Calibration Error"}},
      {"white rejected",
       [](auto& o) { o.acceptWhite = false; },
       2,
       {u"Place Black Trap On Port | Calibration",
        u"Please manually position port for Specular Component Excluded | Move Specular Position",
        u"Place White Tile on Port | Calibration", u"Invalid white tile | Calibration Error",
        u"Calibration Failed | Lumo-Vane 3300"}},
      {"aperture out of position",
       [](auto& o) { o.apertureDigit = '7'; },
       1,
       {u"Place Black Trap On Port | Calibration", aperture}},
      {"silent instrument",
       [](auto& o) { o.fault = {.kind = lumovanesim::FaultKind::kSilence, .command = "I"}; },
       1,
       {u"Place Black Trap On Port | Calibration", kIncomplete + u" | Instrument Error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lumovanesim::Options options;
    c.setUp(options);
    Instrument(options);
    OpenPort();
    for (int i = 0; i < c.okCancelAnswers; ++i) ui.Box(u"OK");
    const std::size_t before = ui.Boxes().size();
    EXPECT_FALSE(family().Calibrate());
    std::vector<std::u16string> boxes = BoxTexts();
    // Only the boxes of this round are compared.
    boxes.erase(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(boxes, c.boxes);
    family().port.Close();
  }
}

// Transmittance shows no black trap prompt. The operator moves the port from excluded to included,
// and B is the only reading.
TEST_F(Calibration, TransmittanceSkipsTheBlackTrapAndReadsTheReferenceAtIncluded) {
  lumovanesim::Options options;
  options.transmittance = true;
  options.port = '1';
  Instrument(options);
  OpenPort();
  ui.Box(u"OK");
  EXPECT_TRUE(family().Calibrate());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::u16string>{
                u"Unblock Lens And Place White Tile On Port | Calibration",
                u"Please manually position port for Specular Component Included | Move Specular "
                u"Position",
                u"Calibration Succeeded | Lumo-Vane 3300"}));
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "B"}));
}

// ---------------------------------------------------------------- measuring

class Measuring : public LumoVaneRig {
 protected:
  // Calibrates the instrument's current condition without the driver.
  void CalibrateInstrument() {
    // The calibration sequence goes straight to the simulator. For models other than A, the port
    // is then set back to the option's position.
    for (const char* command : {"I\r", "C\r", "E1\r", "I\r", "C\r", "E0\r"}) sim.Receive(command);
    if (sim.options().modelLetter != 'A') sim.MovePort(sim.options().port);
  }
  // Slots are filled with 7 first, so any value the call leaves unwritten would show. The 90
  // values are two rows of 45 slots.
  std::array<float, 90> Fetch() {
    std::array<float, 90> out{};
    out.fill(7.0f);
    EXPECT_TRUE(family().GetReflectances(out.data()));
    return out;
  }
  // Slots 2 to 41 (360 to 750 nm) must hold the simulator's spectrum divided by 100; every other
  // slot must be -1.
  void ExpectRow(const std::array<float, 90>& out, std::size_t row, int measurement, char port) {
    const auto expected = sim.Spectrum(measurement, port);
    for (std::size_t slot = 0; slot < 45; ++slot) {
      SCOPED_TRACE(slot);
      const float value = out[row * 45 + slot];
      if (slot >= 2 && slot <= 41) {
        EXPECT_FLOAT_EQ(value, static_cast<float>(expected[slot - 2] / 100.0));
      } else {
        EXPECT_EQ(value, -1.0f);
      }
    }
  }
  void ExpectRowUnmeasured(const std::array<float, 90>& out, std::size_t row) {
    for (std::size_t slot = 0; slot < 45; ++slot) EXPECT_EQ(out[row * 45 + slot], -1.0f) << slot;
  }
};

// "Both" on the A variant reads at included (row 0), moves with E1, reads at excluded (row 1) and
// returns with E0. A second fetch fails, so each spectrum is handed over once.
TEST_F(Measuring, BothOnTheAVariantFillsBothRowsAndReturnsTheport) {
  UseAVariant();
  CalibrateInstrument();
  OpenPort();
  family().settings.specularSelection = 'B';
  family().settings.lastFlashTime = static_cast<std::int32_t>(clock.Now());
  EXPECT_TRUE(family().Measure());
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "D", "M", "E1", "M", "E0"}));
  EXPECT_EQ(family().settings.measurementsSinceFlash, 1);
  const auto out = Fetch();
  ExpectRow(out, 0, 1, '0');
  ExpectRow(out, 1, 2, '1');
  std::array<float, 90> again{};
  EXPECT_FALSE(family().GetReflectances(again.data()));
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
}

// With the port at excluded, the selection 'B' is rewritten to 'E' and only row 1 is read.
TEST_F(Measuring, PortAtExcludedTurnsBothIntoExcludedAndFillsRow1Only) {
  lumovanesim::Options options;
  options.port = '1';
  Instrument(options);
  CalibrateInstrument();
  OpenPort();
  family().settings.specularSelection = 'B';
  family().settings.lastFlashTime = static_cast<std::int32_t>(clock.Now());
  EXPECT_TRUE(family().Measure());
  EXPECT_EQ(family().settings.specularSelection, 'E');
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "D", "M"}));
  const auto out = Fetch();
  ExpectRowUnmeasured(out, 0);
  ExpectRow(out, 1, 1, '1');
}

// A flash (L) happens when sinceFlash reaches the count or the age reaches minutes × 60: 899 s <
// 900 means no flash, 900 means a flash, and 0 in either setting means a flash every time. The
// largest minute value must not wrap into due. After a flash the counter is 1 and lastFlashTime is
// now; otherwise the counter goes up by one.
TEST_F(Measuring, ReferenceFlashByCountOrByMinutes) {
  struct Case {
    const char* what;
    std::int32_t minutes, measurements, sinceFlash;
    std::int64_t ageSeconds;
    bool flashes;
  };
  const std::vector<Case> cases = {
      {"nothing due", 15, 5, 4, 899, false},
      {"count reached", 15, 5, 5, 0, true},
      {"minutes reached", 15, 5, 0, 900, true},
      {"measurements 0", 15, 0, 0, 0, true},
      {"minutes 0", 0, 5, 0, 0, true},
      {"largest interval never overflows into due", std::numeric_limits<std::int32_t>::max(), 5, 0,
       100, false},
  };
  UseAVariant();
  CalibrateInstrument();
  OpenPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    family().settings.flashIntervalMinutes = c.minutes;
    family().settings.flashIntervalMeasurements = c.measurements;
    family().settings.measurementsSinceFlash = c.sinceFlash;
    family().settings.lastFlashTime = static_cast<std::int32_t>(clock.Now() - c.ageSeconds);
    const int flashes = sim.Flashes();
    ASSERT_TRUE(family().Measure());
    EXPECT_EQ(sim.Flashes() - flashes, c.flashes ? 1 : 0);
    EXPECT_EQ(family().settings.measurementsSinceFlash, c.flashes ? 1 : c.sinceFlash + 1);
    if (c.flashes) {
      EXPECT_EQ(family().settings.lastFlashTime, clock.Now());
    }
  }
}

// An uncalibrated instrument brings a Yes/No/Cancel box. No and Cancel end without a measurement.
// Yes calibrates (the two OKs) and then asks for the sample with an empty caption; Cancel there
// also ends without one. dataAvailable follows the result.
TEST_F(Measuring, NotCalibratedOffersCalibration) {
  struct Case {
    std::vector<std::u16string> answers;
    bool measured;
  };
  const std::vector<Case> cases = {
      {{u"No"}, false},
      {{u"Cancel"}, false},
      {{u"Yes", u"OK", u"OK", u"Cancel"}, false},  // sample placement declined
      {{u"Yes", u"OK", u"OK", u"OK"}, true},
  };
  for (const Case& c : cases) {
    UseAVariant();
    OpenPort();
    for (const auto& answer : c.answers) ui.Box(answer);
    const std::size_t before = ui.Boxes().size();
    EXPECT_EQ(family().Measure(), c.measured);
    const auto boxes = ui.Boxes();
    ASSERT_GT(boxes.size(), before);
    EXPECT_EQ(boxes[before]->text,
              u"The Current instrument condition needs to be calibrated before you can "
              u"measure.\nWould you like to calibrate?");
    EXPECT_EQ(boxes[before]->caption, u"Calibration Error");
    EXPECT_EQ(boxes[before]->buttons, plat::Buttons::YesNoCancel);
    if (c.answers.size() == 4) {
      EXPECT_EQ(boxes.back()->text, u"Position Sample To be measured on port");
      EXPECT_EQ(boxes.back()->caption, u"");
    }
    EXPECT_EQ(family().dataAvailable, c.measured);
    family().port.Close();
  }
}

// A reply to E1 cut at byte 5 fails the second half. Row 0 stays stored and available, and row 1
// stays unmeasured.
TEST_F(Measuring, ErrorShowsItsTextAndKeepsTheSpectrumAlreadyStored) {
  UseAVariant();
  CalibrateInstrument();
  OpenPort();
  family().settings.specularSelection = 'B';
  sim.SetFault({.kind = lumovanesim::FaultKind::kCut, .cutAt = 5, .command = "E1"});
  EXPECT_FALSE(family().Measure());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{kIncomplete + u" | Instrument Error"});
  EXPECT_TRUE(family().dataAvailable);
  const auto out = Fetch();
  ExpectRow(out, 0, 1, '0');
  ExpectRowUnmeasured(out, 1);
}

// A line that never opened, or an instrument that stopped answering, gives an
// empty status line: that is the communication error, not an aperture out of
// position, and the operator's specular choice is not touched.
TEST_F(Measuring, DeadOrNeverOpenedLineIsACommunicationFailure) {
  // Both entry points stop after the status query. The box shows the incomplete-data message,
  // selection 'B' is kept and nothing is marked available.
  struct Case {
    const char* what;
    bool opened;
    bool calibrate;
    std::vector<std::u16string> boxes;
  };
  const std::u16string failure = kIncomplete + u" | Instrument Error";
  const Case cases[] = {
      {"measure, never initialised", false, false, {failure}},
      {"measure, instrument gone", true, false, {failure}},
      {"calibrate, never initialised",
       false,
       true,
       {u"Place Black Trap On Port | Calibration", failure}},
      {"calibrate, instrument gone",
       true,
       true,
       {u"Place Black Trap On Port | Calibration", failure}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instrument({});
    family().status.Clear();
    if (c.opened) {
      OpenPort();
      sim.SetFault({.kind = lumovanesim::FaultKind::kSilence, .command = "", .count = -1});
    }
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
    family().settings.specularSelection = 'B';
    if (c.calibrate) ui.Box(u"OK");
    EXPECT_FALSE(c.calibrate ? family().Calibrate() : family().Measure());
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(family().settings.specularSelection, 'B');
    EXPECT_FALSE(family().dataAvailable);
    // Only the status query went out.
    EXPECT_EQ(CommandsFrom(),
              c.opened ? std::vector<std::string>{"S"} : std::vector<std::string>{});
    family().port.Close();
  }
}

// A host polling from the message loop of the base model's port prompt,
// between the two readings of "both", finds nothing to fetch (neither half of
// the new spectrum nor the old one it overwrites); afterwards it gets both rows.
TEST_F(Measuring, SpectrumIsOfferedOnlyWhenBothRowsAreIn) {
  // Data waiting from an earlier measurement is not offered either. The pump runs in the prompt's
  // loop before the port moves at the second prompt.
  for (const bool earlierWaiting : {false, true}) {
    SCOPED_TRACE(earlierWaiting);
    Instrument({});
    CalibrateInstrument();
    OpenPort();
    family().settings.specularSelection = 'B';
    family().settings.lastFlashTime = static_cast<std::int32_t>(clock.Now());
    family().dataAvailable = earlierWaiting;
    operatorUi.portPrompts = 0;
    // The second prompt is where the port moves, so the pump runs between the two readings.
    operatorUi.movesOnPrompt = 2;  // the port moves at the second prompt: the loop pumps before it
    std::vector<bool> polls;
    ui.AtPump([&](plat::test::ScriptedUi&) {
      polls.push_back(family().IsDataAvailable());
      std::array<float, 90> out{};
      polls.push_back(family().GetReflectances(out.data()));
    });
    EXPECT_TRUE(family().Measure());
    EXPECT_EQ(polls, (std::vector<bool>{false, false}));
    const auto out = Fetch();
    ExpectRow(out, 0, sim.Measurements() - 1, '0');
    ExpectRow(out, 1, sim.Measurements(), '1');
    family().port.Close();
  }
}

// Aperture digit '?' stops the measurement after the status query, with one "Instrument Error"
// box.
TEST_F(Measuring, ApertureOutOfPositionRefusesBeforeAnyReading) {
  lumovanesim::Options options;
  options.apertureDigit = '?';
  Instrument(options);
  OpenPort();
  EXPECT_FALSE(family().Measure());
  EXPECT_EQ(CommandsFrom(), std::vector<std::string>{"S"});
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0]->caption, u"Instrument Error");
}

// Transmittance reads at included: the operator moves the port there (S), the reading runs (D, M),
// then the port goes back to excluded (S). The selection becomes 'E', and only row 0 is filled.
TEST_F(Measuring, TransmittanceAtExcludedReadsAtIncludedAndGoesBack) {
  lumovanesim::Options options;
  options.transmittance = true;
  options.port = '1';
  Instrument(options);
  sim.Receive("B\r");
  OpenPort();
  family().settings.lastFlashTime = static_cast<std::int32_t>(clock.Now());
  EXPECT_TRUE(family().Measure());
  EXPECT_EQ(family().settings.specularSelection, 'E');
  EXPECT_EQ(CommandsFrom(), (std::vector<std::string>{"S", "S", "D", "M", "S"}));
  EXPECT_EQ(operatorUi.portPrompts, 2);
  EXPECT_EQ(sim.Port(), '1');
  const auto out = Fetch();
  ExpectRow(out, 0, 1, '0');
  ExpectRowUnmeasured(out, 1);
}

// With no data waiting, a poll sends one S. With data waiting, it answers true without traffic.
// While pollBusy is set, it answers false without traffic.
TEST_F(Measuring, PollOnlyRefreshesTheStatus) {
  OpenPort();
  EXPECT_FALSE(family().IsDataAvailable());
  EXPECT_EQ(CommandsFrom(), std::vector<std::string>{"S"});
  EXPECT_FALSE(family().pollBusy);
  family().dataAvailable = true;
  line.ClearLog();
  EXPECT_TRUE(family().IsDataAvailable());
  family().dataAvailable = false;
  family().pollBusy = true;
  EXPECT_FALSE(family().IsDataAvailable());
  EXPECT_TRUE(line.Writes().empty());
}

// The export writes three letters and a NUL and returns 3; the byte after the NUL keeps its 'x'.
// Traced from the cases: lens digits 0, 1, 3 and 9 give L, M, V and '?'. The middle letter follows
// the selection, except that 'I' with the port at '1' gives 'E' and transmittance 'E' with the
// port at '0' gives 'I'.
TEST_F(Measuring, ConfigStringAfterAFreshStatus) {
  struct Case {
    char lens;
    bool transmittance;
    char port;
    char selection;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {'0', false, '0', 'B', "RBL"},
      {'1', false, '1', 'I', "REM"},
      {'3', true, '0', 'E', "TIV"},
      {'9', false, '0', 'I', "RI?"},
  };
  for (const Case& c : cases) {
    lumovanesim::Options options;
    options.lensDigit = c.lens;
    options.transmittance = c.transmittance;
    options.port = c.port;
    Instrument(options);
    OpenPort();
    family().settings.specularSelection = c.selection;
    char config[8];
    std::fill(std::begin(config), std::end(config), 'x');
    EXPECT_EQ(exports::GetConfigString(family(), config), 3);
    EXPECT_EQ(std::string(config, 5), c.expected + "\0x"s);
    EXPECT_EQ(CommandsFrom(), std::vector<std::string>{"S"});
    family().port.Close();
  }
}

// The export answers 0 for a transmittance instrument from the status line already stored, with no
// write.
TEST_F(Measuring, IsReflectanceReadsTheStoredLineWithoutTraffic) {
  lumovanesim::Options options;
  options.transmittance = true;
  Instrument(options);
  OpenPort();
  ExportTable table;
  EXPECT_EQ(exports::IsReflectance(family(), table), 0);
  EXPECT_TRUE(line.Writes().empty());
}

}  // namespace
