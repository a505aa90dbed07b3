// Tests of the standard message boxes.
#include "core/instrument_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "support/box_only_ui.h"
#include "support/scratch_dir.h"

namespace {

using test_support::ScratchDir;
using test_support::WriteBytes;

using RecordingUi = test_support::StrictBoxUi;

// A serial system with no ports: every open fails with a message and returns null, so no test
// reaches hardware.
class NoSerial : public plat::SerialSystem {
 public:
  std::unique_ptr<plat::SerialDevice> Open(std::u16string_view, std::string_view,
                                           const plat::SerialTimeouts&,
                                           std::u16string& error) override {
    error = u"no ports in this test";
    return nullptr;
  }
  int EnumeratePorts(std::vector<std::u16string>&) override { return 0; }
};

// A clock frozen at zero whose sleeps return at once, keeping these tests free of real time.
class StoppedClock : public plat::Clock {
 public:
  std::int64_t Now() override { return 0; }
  std::uint64_t MonotonicMs() override { return 0; }
  void SleepMs(int) override {}
};

// Built-in English under the ids the helpers look up: 12 for the error caption, 5 and 4 for the
// prompt's text and caption.
constexpr BuiltInString kTable[] = {
    {4, u"Calibration"}, {5, u"Place Black Trap On Port"}, {12, u"Instrument Error"}};

class BoxesTest : public testing::Test {
 protected:
  RecordingUi ui_;
  NoSerial serial_;
  StoppedClock clock_;
  Localisation texts_{kTable};
  // Declared last, so the four members it is built from are already constructed when it is
  // initialised.
  DriverContext context_{serial_, ui_, clock_, texts_};
};

TEST_F(BoxesTest, InstrumentErrorShowsTheMessageUnderStringTwelve) {
  ShowInstrumentError(context_, u"Data from instrument was incomplete");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, u"Data from instrument was incomplete");
  EXPECT_EQ(ui_.boxes[0].caption, u"Instrument Error");
  EXPECT_EQ(ui_.boxes[0].buttons, plat::Buttons::Ok);
  EXPECT_FALSE(ui_.boxes[0].hasOwner);
}

TEST_F(BoxesTest, InstrumentErrorCaptionFollowsTheLanguageFile) {
  ScratchDir dir;
  WriteBytes("TVK62_124.007", "\xEF\xBB\xBF[STRINGTABLE]\n12=Ger\xC3\xA4tefehler\n");
  // The 00C file has no string 12, so the second caption comes out empty rather than falling back
  // to the built-in English.
  WriteBytes("TVK62_124.00C", "[STRINGTABLE]\n3=Incomplet\n");  // no string 12
  texts_.LoadLanguage(u"TVK62_124", 1031);
  ShowInstrumentError(context_, u"x");
  texts_.LoadLanguage(u"TVK62_124", 1036);
  ShowInstrumentError(context_, u"x");
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[0].caption, u"Ger\u00e4tefehler");
  EXPECT_EQ(ui_.boxes[1].caption, u"");
}

TEST_F(BoxesTest, MessagePassesTextAndCaptionAndReturnsTheAnswer) {
  ui_.answer = form::kIdCancel;  // Escape on an OK box under some systems
  EXPECT_EQ(ShowMessage(context_, u"Calibration Succeeded", u"Vantrel"), form::kIdCancel);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, u"Calibration Succeeded");
  EXPECT_EQ(ui_.boxes[0].caption, u"Vantrel");
  EXPECT_EQ(ui_.boxes[0].buttons, plat::Buttons::Ok);
  EXPECT_FALSE(ui_.boxes[0].hasOwner);
}

// Only OK counts as consent; Cancel, Yes, No and a zero answer all give false, and each call shows
// exactly one OK/Cancel box without an owner.
TEST_F(BoxesTest, PromptIsTrueOnlyForOk) {
  struct Case {
    int answer;
    bool result;
  };
  for (const Case c : {Case{form::kIdOk, true}, Case{form::kIdCancel, false},
                       Case{form::kIdYes, false}, Case{form::kIdNo, false}, Case{0, false}}) {
    ui_.boxes.clear();
    ui_.answer = c.answer;
    // Both arguments are string ids, 5 for the text and 4 for the caption, as the assertions below
    // show.
    EXPECT_EQ(PromptOkCancel(context_, 5, 4), c.result) << c.answer;
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, u"Place Black Trap On Port");
    EXPECT_EQ(ui_.boxes[0].caption, u"Calibration");
    EXPECT_EQ(ui_.boxes[0].buttons, plat::Buttons::OkCancel);
    EXPECT_FALSE(ui_.boxes[0].hasOwner);
  }
}

}  // namespace
