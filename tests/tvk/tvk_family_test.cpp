// Tests of CTVK62Family: the exchange, connecting, calibration, measuring and polling.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/export_layer.h"
#include "core/instrument_error.h"
#include "core/text.h"
#include "tvk_test_rig.h"

namespace {

using namespace std::string_literals;
namespace act = plat::test::act;

// The message every unusable or missing reply produces in these tests.
const std::u16string kIncomplete = u"Data from instrument was incomplete";

// Turns written bytes into a string, so that comparisons show readable text.
std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------- settings record

class Record : public TvkRig {};

// First checks the defaults of a new family, then writes a configured record to TVK.CAL and loads
// it into a second family byte for byte.
TEST_F(Record, NewFamilyHasTheDefaultsAndTheFileKeepsEveryByte) {
  EXPECT_EQ(family.settings.flashIntervalMinutes, 15);
  EXPECT_EQ(family.settings.flashIntervalMeasurements, 5);
  EXPECT_EQ(family.settings.lastFlashTime, 0);
  EXPECT_EQ(family.settings.lastCalibrationTime, 0);
  EXPECT_EQ(family.settings.measurementsSinceFlash, 0);
  EXPECT_FALSE(IsConfigured(family.settings));

  // 19200 is 0x4B00, so offset 20 holds 00 4B 00 00 in little-endian order. The port name "COM5"
  // fills the first 8 bytes as UTF-16.
  Configure(19200);
  family.settings.lastCalibrationTime = 0x01020304;
  family.settings.measurementsSinceFlash = -3;
  family.settings.reserved[3] = 0x5A;  // carried as it is, whatever it holds
  text::CopyToField(u"624117", family.settings.serialNumber, 50);
  ASSERT_TRUE(family.SaveSettings());
  std::ifstream file("TVK.CAL", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bytes.size(), 156u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("C\0O\0M\0"
                                            "5\0",
                                            8));
  EXPECT_EQ(bytes.substr(20, 4), std::string("\x00\x4B\x00\x00", 4));  // 19200 LE
  // lastCalibrationTime 0x01020304 lands at offset 144 in little-endian order.
  EXPECT_EQ(bytes.substr(144, 4), std::string("\x04\x03\x02\x01", 4));
  // reserved[3] lands in byte 155, the record's last byte.
  EXPECT_EQ(bytes[155], '\x5A');

  // memcmp over the whole struct, padding included, so every byte must survive the file round
  // trip.
  CTVK62Family other(context);
  ASSERT_TRUE(LoadFromFile(other.settings, u"TVK"));
  EXPECT_EQ(std::memcmp(&other.settings, &family.settings, sizeof(TVKSettings)), 0);
}

// ---------------------------------------------------------------- exchange

class Exchange : public TvkRig {};

// A single write carries 240 0xFF bytes followed by the 5-byte frame ";00\r\n", 245 bytes in all.
// A purge comes first, the read wait is the one passed in, and the reply keeps its ':' and CRLF
// and is terminated with '\0' after `count` bytes.
TEST_F(Exchange, OneWriteOfTheExactFramePurgeFirstWaitPerByte) {
  OpenPort();
  line.ClearLog();
  CTVK62Family::ReplyBuffer reply{};
  const int count = family.SendCommand("00", 2000, reply);
  EXPECT_EQ(std::string(reply.data(), count), ":0B1200345603\r\n");
  EXPECT_EQ(reply[static_cast<std::size_t>(count)], '\0');
  ASSERT_EQ(line.Writes().size(), 1u);
  EXPECT_EQ(line.Writes()[0].size(), 245u);
  EXPECT_EQ(Text(line.Writes()[0]), std::string(240, '\xFF') + ";00\r\n");
  ASSERT_GE(line.Events().size(), 2u);
  EXPECT_EQ(line.Events()[0], plat::test::LineEvent::Purge);
  EXPECT_EQ(line.Timeouts().readTotalConstant, 2000u);
}

// The port is reopened for each rate so the new rate applies. The run is rate / 40 bytes: 460800 /
// 40 = 11520, giving a 11525-byte write, and 921600 gives 23040 + 5.
TEST_F(Exchange, AtTheFastestRatesTheWholeRunGoesOut) {
  for (const std::int32_t rate : {460800, 921600}) {
    Configure(rate);
    family.port.Close();
    ASSERT_TRUE(family.port.Open(family.settings.port));
    line.ClearLog();
    CTVK62Family::ReplyBuffer reply{};
    family.SendCommand("07", 1000, reply);
    ASSERT_EQ(line.Writes().size(), 1u);
    EXPECT_EQ(line.Writes()[0].size(), static_cast<std::size_t>(rate / 40) + 5) << rate;
    // The simulator sees a run of the same length as the one written.
    EXPECT_EQ(sim.Runs().back(), static_cast<std::size_t>(rate / 40));
  }
}

// Every fault kind throws InstrumentException with kIncomplete as the message and the command
// exactly as sent, leading space included. The port is closed so the next OpenPort starts fresh.
TEST_F(Exchange, UnusableRepliesRaiseTheErrorWithTheCommand) {
  struct Case {
    tvksim::FaultKind kind;
    std::size_t cut;
  };
  for (const Case c : {Case{tvksim::FaultKind::kSilence, 0}, Case{tvksim::FaultKind::kNoColon, 0},
                       Case{tvksim::FaultKind::kGarbage, 0}, Case{tvksim::FaultKind::kCut, 0}}) {
    tvksim::Options options;
    options.fault.kind = c.kind;
    Instrument(options);
    OpenPort();
    CTVK62Family::ReplyBuffer reply{};
    try {
      family.SendCommand(" 43", 500, reply);
      ADD_FAILURE() << "no error for fault " << static_cast<int>(c.kind);
    } catch (const InstrumentException& error) {
      EXPECT_EQ(error.message, kIncomplete);
      EXPECT_EQ(error.command, u" 43");
    }
    family.port.Close();
  }
}

// Cut after 5 bytes, the reply is still accepted because it starts with ':'. The count is 5 and
// the text is terminated.
TEST_F(Exchange, ReplyCutBeforeItsLineEndIsValidWhenItHasAColon) {
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kCut;
  options.fault.cutAt = 5;
  Instrument(options);
  OpenPort();
  CTVK62Family::ReplyBuffer reply{};
  EXPECT_EQ(family.SendCommand(" 43", 500, reply), 5);
  EXPECT_EQ(std::string(reply.data()), ":43 1");
}

// A peer that answers every frame with a fixed text.
class FixedReply : public plat::test::LinePeer {
 public:
  // Sends the same text whatever frame arrives.
  explicit FixedReply(std::string text) : text_(std::move(text)) {}
  void OnReceive(const std::uint8_t*, std::size_t, plat::test::LineEnd& line) override {
    line.Send(text_);
  }

 private:
  std::string text_;
};

// The buffer holds all 500 bytes and puts the terminator at index 500.
TEST_F(Exchange, ReplyOf500BytesWithoutLineEndIsKeptWhole) {
  FixedReply peer500(":" + std::string(499, '7'));
  line.SetPeer(&peer500);
  OpenPort();
  CTVK62Family::ReplyBuffer reply{};
  EXPECT_EQ(family.SendCommand("07", 1000, reply), 500);
  EXPECT_EQ(reply[500], '\0');
  family.port.Close();  // while the local peer still lives
}

// The ':' comes after byte 600, past the 500-byte limit, so the first command throws. The bytes
// left on the line are purged, so the next reply, ":1201\r\n" (7 bytes), is read on its own.
TEST_F(Exchange, LongerReplyIsCutAndTheRestPurgedBeforeTheNextCommand) {
  FixedReply longPeer(std::string(600, 'x') + ":\r\n");
  line.SetPeer(&longPeer);
  OpenPort();
  CTVK62Family::ReplyBuffer reply{};
  EXPECT_THROW(family.SendCommand("07", 1000, reply), InstrumentException);  // ':' lies past 500
  FixedReply good(":1201\r\n");
  line.SetPeer(&good);
  EXPECT_EQ(family.SendCommand("07", 1000, reply), 7);
  EXPECT_GT(line.PurgedBytes(), 0u);
  family.port.Close();  // while the local peers still live
}

// The first " 43" is answered 3000 ms late. After the clock moves 5000 ms that reply is waiting on
// the line, and the purge before "07" drops it, so "07" reads its own ":1200\r\n".
TEST_F(Exchange, LateReplyDoesNotAnswerTheNextCommand) {
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kLate;
  options.fault.lateMs = 3000;  // beyond the 500 ms wait of " 43"
  options.fault.command = " 43";
  options.fault.count = 1;
  Instrument(options);
  OpenPort();
  CTVK62Family::ReplyBuffer reply{};
  EXPECT_THROW(family.SendCommand(" 43", 500, reply), InstrumentException);
  clock.AdvanceMs(5000);  // the late identification has arrived by now
  const int count = family.SendCommand("07", 1000, reply);
  EXPECT_EQ(std::string(reply.data(), count), ":1200\r\n");
}

// SyncParameters always reads "00", and sends "1612013456" only when the instrument reports that
// the values were not written back. In both runs the simulator ends up written back.
TEST_F(Exchange, WriteBackOnlyWhenTheInstrumentAsksForIt) {
  for (const bool writtenBack : {false, true}) {
    tvksim::Options options;
    options.writtenBack = writtenBack;
    Instrument(options);
    OpenPort();
    family.SyncParameters();
    const std::vector<std::string> expected =
        writtenBack ? std::vector<std::string>{"00"} : std::vector<std::string>{"00", "1612013456"};
    EXPECT_EQ(sim.Commands(), expected);
    EXPECT_TRUE(sim.WrittenBack());
    family.port.Close();
  }
}

// On a closed port SendCommand throws, and Measure returns false after one box. BoxTexts joins
// each box's text and caption with " | ".
TEST_F(Exchange, OperationsOnAClosedPortFailLikeASilentInstrument) {
  CTVK62Family::ReplyBuffer reply{};
  EXPECT_THROW(family.SendCommand("07", 1000, reply), InstrumentException);
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{kIncomplete + u" | Instrument Error"});
}

// The read waits in the order they were set on the line.
std::vector<std::uint32_t> Waits(const plat::test::LineEnd& line) {
  std::vector<std::uint32_t> waits;
  for (const auto& t : line.TimeoutLog()) waits.push_back(t.readTotalConstant);
  return waits;
}

// readyAfterPolls = 1 makes Measure stop after "07", and the later poll collects the spectrum.
// "07" waits 1000 ms inside Calibrate and Measure but 10000 ms inside IsDataAvailable.
TEST_F(Exchange, EachCommandWaitsItsOwnTimePerByte) {
  tvksim::Options options;
  options.readyAfterPolls = 1;
  Instrument(options);
  OpenPort();
  struct Step {
    std::function<void()> run;
    std::vector<std::string> commands;
    std::vector<std::uint32_t> waits;
  };
  const std::vector<Step> steps = {
      {[&] {
         ui.Box(u"OK").Box(u"OK");
         family.Calibrate();
       },
       {"00", "1612013456", "21", "07"},
       {2000, 2000, 20000, 1000}},
      {[&] { family.Measure(); }, {"00", "220900", "07"}, {2000, 10000, 1000}},
      {[&] { family.IsDataAvailable(); }, {"07", " 5 9 0"}, {10000, 10000}},
  };
  for (const Step& step : steps) {
    // The simulator's command log keeps growing across steps, while the line log is cleared each
    // time, so commands are sliced from the count taken before the step.
    const std::size_t before = sim.Commands().size();
    line.ClearLog();
    step.run();
    EXPECT_EQ(std::vector<std::string>(sim.Commands().begin() + before, sim.Commands().end()),
              step.commands);
    EXPECT_EQ(Waits(line), step.waits);
  }
}

// ---------------------------------------------------------------- connecting

class Connect : public TvkRig {};

// Initialize sends "00", "1612013456" and " 43", keeps the port open, stores model and serial, and
// shows nothing.
TEST_F(Connect, IdentifiesAndKeepsThePortOpen) {
  tvksim::Options options;
  options.serialNumber = 123456;
  Instrument(options);
  Configure();
  // A longer serial number from before: its tail after the new text's zero stays.
  text::CopyToField(u"987654321", family.settings.serialNumber, 50);
  EXPECT_TRUE(family.Initialize());
  EXPECT_TRUE(family.port.IsOpen());
  EXPECT_EQ(family.reportedModel, u"TVK62");
  EXPECT_EQ(SerialNumber(), u"123456");
  // "987654321" filled indexes 0 to 8 with '\0' at 9. The new "123456" writes indexes 0 to 5 and
  // '\0' at 6, so '2' and '1' at 7 and 8 and the old '\0' at 9 remain.
  const std::u16string tail(family.settings.serialNumber + 6, 4);
  EXPECT_EQ(tail, (std::u16string{u'\0', u'2', u'1', u'\0'}));
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"00", "1612013456", " 43"}));
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
}

// Bytes 0xE9 and 0xFF become U+00E9 and U+00FF, one unit each. GetModel writes them back as single
// bytes and returns 5.
TEST_F(Connect, EachModelCodeBecomesOneUnitAndOneHostByte) {
  tvksim::Options options;
  options.model = "TVK\xE9\xFF";
  Instrument(options);
  Configure();
  EXPECT_TRUE(family.Initialize());
  EXPECT_EQ(family.reportedModel, u"TVK\u00E9\u00FF");
  char model[50];
  std::fill(std::begin(model), std::end(model), 'x');
  ExportTable table;
  // The limit of 20 is above the model's 5 characters. The 'x' fill proves that the terminator is
  // written at index 5.
  table.modelLimit = 20;
  EXPECT_EQ(exports::GetModel(family, table, model), 5);
  EXPECT_EQ(std::string(model, 6), "TVK\xE9\xFF\0"s);
}

class WrongModel : public TvkRig, public testing::WithParamInterface<std::string> {};

TEST_P(WrongModel, IsRefusedAndThePortClosed) {
  tvksim::Options options;
  options.model = GetParam();
  Instrument(options);
  ui.Box(u"OK");
  Configure();
  // The refusal shows one OK box naming the expected model and closes the port. reportedModel
  // still holds the refused text, widened.
  EXPECT_FALSE(family.Initialize());
  EXPECT_FALSE(family.port.IsOpen());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{
                            u"The wrong instrument is connected for this driver. | TVK62/124"});
  EXPECT_EQ(BoxButtons(), std::vector<plat::Buttons>{plat::Buttons::Ok});
  EXPECT_EQ(family.reportedModel, text::Widen(GetParam()));
}

// Models refused for different reasons: lower case, another name, too short, and one letter's
// case.
INSTANTIATE_TEST_SUITE_P(Models, WrongModel, testing::Values("tvk62", "LV3300", "TV", "TVk"));

// The first nine " 43" get no answer and the tenth is answered. That is still a success, and no
// window is shown.
TEST_F(Connect, IdentificationOnTheTenthAttemptIsAccepted) {
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kSilence;
  options.fault.command = " 43";
  options.fault.count = 9;
  Instrument(options);
  Configure();
  EXPECT_TRUE(family.Initialize());
  EXPECT_EQ(std::count(sim.Commands().begin(), sim.Commands().end(), " 43"), 10);
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
}

struct SilentCase {
  std::string command;
  int count;
};

class NoAnswer : public TvkRig, public testing::WithParamInterface<SilentCase> {};

// Silence ends at the configuration sheet with no message box. Cancel makes Initialize return
// false.
TEST_P(NoAnswer, GoesBackToTheSheetWithoutAMessage) {
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kSilence;
  options.fault.command = GetParam().command;
  options.fault.count = GetParam().count;
  Instrument(options);
  ui.Sheet({act::Cancel()});
  Configure();
  EXPECT_FALSE(family.Initialize());
  ASSERT_EQ(ui.Log().size(), 1u) << ui.Report();
  EXPECT_EQ(ui.Log()[0].kind, plat::test::Shown::Sheet);
  EXPECT_EQ(ui.Log()[0].caption, u"TVK Configuration");
  // Built before the loop opened the port: the communications page only.
  EXPECT_EQ(ui.Log()[0].tabs, std::vector<std::u16string>{u"Communication Setup"});
}

// The parameter read, or all ten identification attempts.
INSTANTIATE_TEST_SUITE_P(Silence, NoAnswer,
                         testing::Values(SilentCase{"00", -1}, SilentCase{" 43", 10}));

// The first "00" gets no answer. OK on the sheet saves a record of exactly sizeof(TVKSettings) and
// retries, so the port is opened twice.
TEST_F(Connect, AfterNoAnswerTheSheetsOkSavesAndTriesAgain) {
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kSilence;
  options.fault.command = "00";
  options.fault.count = 1;
  Instrument(options);
  ui.Sheet({act::Ok()});
  Configure();
  EXPECT_TRUE(family.Initialize());
  EXPECT_TRUE(ui.Consumed()) << ui.Report();
  EXPECT_EQ(std::filesystem::file_size("TVK.CAL"), sizeof(TVKSettings));
  EXPECT_EQ(line.Opens(), 2);
}

// A second Initialize closes and reopens the port and clears pollBusy, without showing the sheet.
TEST_F(Connect, SecondInitializeReopensAndIdentifiesWithoutTheSheet) {
  Configure();
  ASSERT_TRUE(family.Initialize());
  family.pollBusy = true;  // left over from an interrupted poll
  EXPECT_TRUE(family.Initialize());
  EXPECT_FALSE(family.pollBusy);
  EXPECT_EQ(line.Opens(), 2);
  EXPECT_EQ(line.Closes(), 1);
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
}

// With no settings file the sheet is shown before any port is tried. Cancel leaves the file
// absent.
TEST_F(Connect, NoSettingsFileShowsTheSheetAndCancelWritesNothing) {
  ui.Sheet({act::Cancel()});
  EXPECT_FALSE(family.Initialize());
  ASSERT_EQ(ui.Log().size(), 1u) << ui.Report();
  EXPECT_EQ(ui.Log()[0].tabs, std::vector<std::u16string>{u"Communication Setup"});
  EXPECT_FALSE(std::filesystem::exists("TVK.CAL"));
  EXPECT_TRUE(serial.Attempts().empty());
}

// The open failure box is answered OK, then the TVK prompt is cancelled, and the port stays
// closed.
TEST_F(Connect, PortThatDoesNotOpenOffersTheConfigurePrompt) {
  Configure();
  serial.FailOpen(u"COM5", u"Access is denied.");
  ui.Box(u"OK").Dialog({act::Cancel()});
  EXPECT_FALSE(family.Initialize());
  ASSERT_EQ(ui.Log().size(), 2u) << ui.Report();
  EXPECT_EQ(ui.Log()[0].caption, u"Error Opening port");
  EXPECT_EQ(ui.Log()[1].kind, plat::test::Shown::Dialog);
  EXPECT_EQ(ui.Log()[1].caption, u"TVK");
  // TVK's own prompt (dialog 9004, Configure is button 1001) with string 28.
  ASSERT_EQ(ui.Log()[1].opened.size(), 1u);
  const plat::test::WindowView& prompt = ui.Log()[1].opened[0];
  EXPECT_EQ(prompt.dialogId, 9004);
  EXPECT_EQ(prompt.Text(1001), u"Configure");
  EXPECT_EQ(prompt.Text(1065),
            u"The instrument is not responding.  Make sure the instrument is connected and "
            u"powered on or check communications port settings.");
  EXPECT_FALSE(family.port.IsOpen());
}

// The serial text keeps a minus sign as given, and a reply too short to carry that value gives
// "0".
TEST_F(Connect, SerialNumberText) {
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {":43 1 84 86 75 0 0 0 0 0 0 0 1 2 3 4 5 6 7 8 123456 0\r\n", u"123456"},
      {":43 1 84 86 75 0 0 0 0 0 0 0 1 2 3 4 5 6 7 8 -17 0\r\n", u"-17"},
      {":43 1 84 86 75\r\n", u"0"},
  };
  for (const auto& [reply, expected] : cases) {
    family.ReadIdentification(reply);
    EXPECT_EQ(SerialNumber(), expected) << reply;
  }
}

// ---------------------------------------------------------------- calibration

class Calibration : public TvkRig {};

// The prompt offers OK and Cancel. On success both times are set to at least the clock's now and
// equal to each other, the count is reset, and no file is written.
TEST_F(Calibration, AcceptedSetsTheTimesInMemoryOnly) {
  OpenPort();
  family.settings.measurementsSinceFlash = 7;
  clock.SetNow(1'750'000'000);
  ui.Box(u"OK").Box(u"OK");
  EXPECT_TRUE(family.Calibrate());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{u"Place Instrument on White Reference | "
                                                     u"Calibration",
                                                     u"Calibration Succeeded | TVK"}));
  EXPECT_EQ(ui.Boxes()[0]->buttons, plat::Buttons::OkCancel);
  EXPECT_GE(family.settings.lastCalibrationTime, 1'750'000'000);
  EXPECT_EQ(family.settings.lastFlashTime, family.settings.lastCalibrationTime);
  EXPECT_EQ(family.settings.measurementsSinceFlash, 0);
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"00", "1612013456", "21", "07"}));
  EXPECT_FALSE(std::filesystem::exists("TVK.CAL"));
}

// Rejection shows three boxes, the last two OK-only, and leaves the count and the calibration time
// as they were.
TEST_F(Calibration, RejectedShowsInvalidWhiteThenFailed) {
  tvksim::Options options;
  options.acceptCalibration = false;
  Instrument(options);
  OpenPort();
  family.settings.measurementsSinceFlash = 7;
  ui.Box(u"OK").Box(u"OK").Box(u"OK");
  EXPECT_FALSE(family.Calibrate());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::u16string>{u"Place Instrument on White Reference | Calibration",
                                         u"Invalid white tile | Calibration Error",
                                         u"Calibration Failed | TVK"}));
  EXPECT_EQ(BoxButtons(), (std::vector<plat::Buttons>{plat::Buttons::OkCancel, plat::Buttons::Ok,
                                                      plat::Buttons::Ok}));
  EXPECT_EQ(family.settings.measurementsSinceFlash, 7);
  EXPECT_EQ(family.settings.lastCalibrationTime, 0);
}

// Cancel at the prompt means no command is sent.
TEST_F(Calibration, CancelledPromptSendsNothing) {
  OpenPort();
  ui.Box(u"Cancel");
  EXPECT_FALSE(family.Calibrate());
  EXPECT_TRUE(sim.Commands().empty());
}

// With "21" silent, the error box replaces both the success box and the failure box.
TEST_F(Calibration, InstrumentErrorShowsOnlyTheErrorBox) {
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kSilence;
  options.fault.command = "21";
  Instrument(options);
  OpenPort();
  ui.Box(u"OK").Box(u"OK");
  EXPECT_FALSE(family.Calibrate());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::u16string>{u"Place Instrument on White Reference | Calibration",
                                         kIncomplete + u" | Instrument Error"}));
  // "21" waits 20 s for its reply.
  EXPECT_EQ(line.Timeouts().readTotalConstant, 20000u);
}

// ---------------------------------------------------------------- measuring

class Measuring : public TvkRig {
 protected:
  // The -7 fill proves that every one of the 90 slots is written: slots 4 to 39 get the spectrum,
  // the rest 0.
  void ExpectSpectrumOf(int measurement) {
    std::array<float, 90> out{};
    out.fill(-7.0f);
    ASSERT_TRUE(family.GetReflectances(out.data()));
    const auto expected = sim.Spectrum(measurement);
    for (std::size_t slot = 0; slot < out.size(); ++slot) {
      SCOPED_TRACE(slot);
      if (slot >= 4 && slot <= 39) {
        // Compared exactly. For example 4512 gives 4512 / 10000.0 × 100.0 = 45.12, taken in double
        // and then cast to float.
        EXPECT_EQ(out[slot], static_cast<float>(expected[slot - 4] / 10000.0 * 100.0));
      } else {
        EXPECT_EQ(out[slot], 0.0f);
      }
    }
    // Handed over once.
    std::array<float, 90> again{};
    again.fill(-7.0f);
    // A second call returns false and writes nothing, so slot 4 keeps -7.
    EXPECT_FALSE(family.GetReflectances(again.data()));
    EXPECT_EQ(again[4], -7.0f);
  }
};

TEST_F(Measuring, MeasureReadsTheSpectrumIntoSlots4To39) {
  tvksim::Options options;
  options.seed = 11;
  Instrument(options);
  OpenPort();
  EXPECT_TRUE(family.Measure());
  EXPECT_TRUE(family.dataAvailable);
  EXPECT_FALSE(family.pollBusy);
  EXPECT_EQ(sim.Commands(),
            (std::vector<std::string>{"00", "1612013456", "220900", "07", " 5 9 0"}));
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
  ExpectSpectrumOf(1);
}

// When "07" reports no data, Measure returns false without any box, and the next poll fetches the
// spectrum with a 10000 ms wait.
TEST_F(Measuring, NoDataYetReturnsSilentlyAndThePollCollects) {
  tvksim::Options options;
  options.readyAfterPolls = 1;
  Instrument(options);
  OpenPort();
  EXPECT_FALSE(family.Measure());
  EXPECT_FALSE(family.dataAvailable);
  EXPECT_FALSE(family.pollBusy);
  EXPECT_TRUE(ui.Log().empty());
  EXPECT_TRUE(family.IsDataAvailable());
  EXPECT_EQ(std::vector<std::string>(sim.Commands().end() - 2, sim.Commands().end()),
            (std::vector<std::string>{"07", " 5 9 0"}));
  EXPECT_EQ(line.TimeoutLog().back().readTotalConstant, 10000u);
  ExpectSpectrumOf(1);
}

TEST_F(Measuring, ErrorLeavesTheWaitingSpectrumUntouched) {
  OpenPort();
  ASSERT_TRUE(family.Measure());
  // Copy of the waiting spectrum, compared after the failed measurement.
  const auto before = family.results;
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kNoColon;
  options.fault.command = " 5 9 0";
  options.seed = 99;
  Instrument(options);
  ui.Box(u"OK");
  EXPECT_FALSE(family.Measure());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{kIncomplete + u" | Instrument Error"});
  EXPECT_EQ(family.results, before);
  EXPECT_TRUE(family.dataAvailable);
  EXPECT_FALSE(family.pollBusy);
}

// With a spectrum waiting the poll returns true without traffic. With no data and pollBusy set it
// returns false, also without traffic.
TEST_F(Measuring, PollWithASpectrumWaitingSendsNothing) {
  OpenPort();
  ASSERT_TRUE(family.Measure());
  line.ClearLog();
  EXPECT_TRUE(family.IsDataAvailable());
  EXPECT_TRUE(line.Writes().empty());
  family.dataAvailable = false;
  family.pollBusy = true;  // a poll nested in another call's window
  EXPECT_FALSE(family.IsDataAvailable());
  EXPECT_TRUE(line.Writes().empty());
}

// The first poll sends only "07" and finds nothing. After a measurement started at the instrument,
// the next poll collects it.
TEST_F(Measuring, PollCollectsAMeasurementStartedAtTheInstrument) {
  OpenPort();
  EXPECT_FALSE(family.IsDataAvailable());
  EXPECT_EQ(sim.Commands(), std::vector<std::string>{"07"});
  sim.StartMeasurementAtInstrument();
  EXPECT_TRUE(family.IsDataAvailable());
  EXPECT_FALSE(family.pollBusy);
  ExpectSpectrumOf(1);
}

struct PollCase {
  std::string command;
  int count;
  std::vector<std::string> sent;
  std::vector<std::u16string> boxes;
  bool available;
};

class PollFailure : public TvkRig, public testing::WithParamInterface<PollCase> {};

// A single bad "07" is retried silently and the spectrum still arrives. A second failure, or a
// failed " 5 9 0", shows one OK box captioned with the command; the leading space of " 5 9 0"
// gives two spaces after "|".
TEST_P(PollFailure, OneSilentRetryThenTheFailedCommandAsCaption) {
  const PollCase& c = GetParam();
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kGarbage;
  options.fault.command = c.command;
  options.fault.count = c.count;
  Instrument(options);
  sim.StartMeasurementAtInstrument();
  ui.AnswerOkBoxes(true);
  OpenPort();
  EXPECT_EQ(family.IsDataAvailable(), c.available);
  EXPECT_EQ(sim.Commands(), c.sent);
  EXPECT_EQ(BoxTexts(), c.boxes);
  EXPECT_EQ(BoxButtons(), std::vector<plat::Buttons>(c.boxes.size(), plat::Buttons::Ok));
  EXPECT_FALSE(family.pollBusy);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PollFailure,
    testing::Values(PollCase{"07", 1, {"07", "07", " 5 9 0"}, {}, true},
                    PollCase{"07", 2, {"07", "07"}, {kIncomplete + u" | 07"}, false},
                    PollCase{" 5 9 0", 1, {"07", " 5 9 0"}, {kIncomplete + u" |  5 9 0"}, false}));

// The host's timer re-entering the driver from a message box's message loop.
class ReenteringUi : public plat::Ui {
 public:
  // Runs the hook before every message box and forwards all other calls unchanged, so the test can
  // call into the driver while a box is up.
  ReenteringUi(plat::Ui& inner, std::function<void()> hook) : inner_(inner), hook_(hook) {}
  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 plat::Buttons buttons) override {
    hook_();
    return inner_.MessageBox(owner, text, caption, buttons);
  }
  int RunModal(form::DialogLogic& dialog, form::Form* owner) override {
    return inner_.RunModal(dialog, owner);
  }
  int RunSheet(form::SheetLogic& sheet) override { return inner_.RunSheet(sheet); }
  std::unique_ptr<plat::Modeless> ShowModeless(form::DialogLogic& dialog) override {
    return inner_.ShowModeless(dialog);
  }
  bool OpenFiles(form::Form* owner, const plat::OpenFileOptions& options,
                 std::vector<std::u16string>& paths) override {
    return inner_.OpenFiles(owner, options, paths);
  }
  void SetWaitCursor(bool busy) override { inner_.SetWaitCursor(busy); }
  void PumpMessages() override { inner_.PumpMessages(); }

 private:
  plat::Ui& inner_;
  std::function<void()> hook_;
};

// A second family whose UI wraps every message box with a nested IsDataAvailable. Both nested
// polls return false and send no command.
TEST_F(Measuring, PollFromInsideAnErrorBoxReturnsAtOnceWithoutTraffic) {
  tvksim::Options options;
  options.fault.kind = tvksim::FaultKind::kSilence;
  options.fault.command = " 5 9 0";
  Instrument(options);
  std::vector<int> nested;
  std::vector<std::size_t> nestedTraffic;
  // Set after the family is built, because the hook needs a family that is itself built from the
  // context holding the hook.
  CTVK62Family* target = nullptr;
  ReenteringUi reentering(ui, [&] {
    const std::size_t before = sim.Commands().size();
    nested.push_back(target->IsDataAvailable() ? 1 : 0);
    nestedTraffic.push_back(sim.Commands().size() - before);
  });
  // Shares the rig's serial, clock and texts; only the UI is wrapped.
  DriverContext reenteringContext{serial, reentering, clock, texts};
  CTVK62Family measuring(reenteringContext);
  target = &measuring;
  Configure();
  // Copies the configured settings so that this family opens the same port.
  measuring.settings = family.settings;
  ASSERT_TRUE(measuring.port.Open(measuring.settings.port));
  ui.AnswerOkBoxes(true);

  EXPECT_FALSE(measuring.Measure());  // error box during the measurement
  sim.StartMeasurementAtInstrument();
  EXPECT_FALSE(measuring.IsDataAvailable());  // error box during the poll
  EXPECT_EQ(nested, (std::vector<int>{0, 0}));
  EXPECT_EQ(nestedTraffic, (std::vector<std::size_t>{0, 0}));  // the nested polls sent nothing
  EXPECT_FALSE(measuring.pollBusy);
  measuring.port.Close();
}

// "R 45/0" plus its terminator is 7 bytes. The 'x' at index 7 shows that nothing past them is
// written, and ModelText is empty before any identification.
TEST_F(Measuring, ConfigStringIsSevenBytes) {
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(family.GetConfigString(buffer), 7);
  EXPECT_EQ(std::string(buffer, 8), "R 45/0\0x"s);
  EXPECT_TRUE(family.ModelText().empty());
}

}  // namespace
