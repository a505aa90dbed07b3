// Tests of the A variant's UV setup page and its whiteness search, with the
// simulated fluorescent white on the port, the scripted operator and virtual time.
#include "lumovane/uv_setup_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/text.h"
#include "dialogs/configure_sheet.h"
#include "lumovane/illuminant_observer.h"
#include "lumovane_test_rig.h"

namespace {

namespace act = plat::test::act;
using form::Event;
using Page = lumovane::UVSetupDlg;

std::u16string Format(const char* format, double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, value);
  return text::Widen(buffer);
}

TEST(UvMoveCommands, CarryAtMostThreeDigitsEach) {
  struct Case {
    int steps;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {0, {"UV00000\r"}},
      {1, {"UV01001\r"}},
      {-7, {"UV00007\r"}},
      {999, {"UV01999\r"}},
      {-999, {"UV00999\r"}},
      {-1000, {"UV00999\r", "UV00001\r"}},
      {-1020, {"UV00999\r", "UV00021\r"}},
      {2100, {"UV01999\r", "UV01999\r", "UV01102\r"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lumovane::UvMoveCommands(c.steps), c.commands) << c.steps;
}

TEST(Whiteness, IsTheCieFormulaForD65TenDegrees) {
  // The white point itself scores its Y; bluer (smaller x, y) scores higher.
  EXPECT_DOUBLE_EQ(lumovane::Whiteness(90.0, 0.3138, 0.331), 90.0);
  EXPECT_NEAR(lumovane::Whiteness(90.0, 0.3038, 0.321), 90.0 + 8.0 + 17.0, 1e-9);
}

class UvPage : public LumoVaneRig {
 protected:
  UvPage() {
    std::filesystem::copy_file(DRIVERS_DATA_DIR "/IlluminantObserver.dat",
                               scratch.Path() / "IlluminantObserver.dat");
  }

  // The A variant with the fluorescent white on the port, calibrated, port open.
  void Open(lumovanesim::Options options = {}) {
    options.fluorescentWhite = true;
    options.calibrated = true;
    UseAVariant(options);
    OpenPort();
  }

  // Shows the sheet on the UV page (tab 2) with `actions`; the sheet stays
  // for looking at its pages.
  // `boxes`: the answers to the boxes the page shows that need more than OK.
  int ShowPage(std::vector<plat::test::Action> actions,
               std::vector<std::u16string_view> boxes = {}) {
    ui.Sheet(std::move(actions));
    for (const auto answer : boxes) ui.Box(answer);
    sheet_ = family().BuildSheet(u"Lumo-Vane 3300A Configuration", 2);
    return sheet_->DoModal();
  }
  Page& PageLogic() { return dynamic_cast<Page&>(sheet_->Page(2)); }
  const plat::test::Record& SheetRecord() {
    const auto windows = ui.Windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      if ((*it)->kind == plat::test::Shown::Sheet) return **it;
    }
    ADD_FAILURE() << "no sheet: " << ui.Report();
    return *ui.Windows().at(0);
  }
  std::vector<const plat::test::Record*> ProgressWindows() const {
    std::vector<const plat::test::Record*> out;
    for (const auto& r : ui.Log()) {
      if (r.kind == plat::test::Shown::Modeless) out.push_back(&r);
    }
    return out;
  }

  // One UV calibration to `target` (typed into the edit), the sample placed when asked.
  void RunSearch(int target, std::vector<plat::test::Action> before = {}) {
    std::vector<plat::test::Action> actions = std::move(before);
    actions.push_back(act::Type(Page::kTarget, text::FromInt(target)));
    actions.push_back(act::Click(Page::kCalibrate));
    actions.push_back(act::Ok());
    // "Position fluorescent sample on port " is answered OK.
    EXPECT_EQ(ShowPage(std::move(actions), {u"OK"}), form::kIdOk) << ui.Report();
  }

  // The whiteness the sample shows at a filter position, computed apart from
  // the driver: the simulator's spectrum weighted with the shipped tables.
  double WhitenessAt(int position) { return SampleWhiteness(sim.options(), position, ui); }

  std::size_t Count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const std::string& c : sim.Commands()) n += c.starts_with(prefix) ? 1 : 0;
    return n;
  }

  std::unique_ptr<CConfigure> sheet_;
};

TEST_F(UvPage, ShownOnlyForTheAVariantWithThePortOpen) {
  Open();
  EXPECT_EQ(ShowPage({act::Ok()}), form::kIdOk);
  EXPECT_EQ(SheetRecord().tabs,
            (std::vector<std::u16string>{u"Communications Setup", u"Settings", u"UV Setup"}));
  family().port.Close();
  ui.Sheet({act::Ok()});
  family().BuildSheet(u"Lumo-Vane 3300A Configuration", 0)->DoModal();
  EXPECT_EQ(ui.Windows().back()->tabs, (std::vector<std::u16string>{u"Communications Setup"}));
  UseBaseModel();
  OpenPort();
  ui.Sheet({act::Ok()});
  family().BuildSheet(u"Lumo-Vane 3300 Configuration", 0)->DoModal();
  EXPECT_EQ(ui.Windows().back()->tabs,
            (std::vector<std::u16string>{u"Communications Setup", u"Settings"}));
}

TEST_F(UvPage, OpensWithTheStoredSettingPositionAndTarget) {
  Open();
  sim.Receive("UM02000\r");  // at stored setting 2 (600)
  family().status.Refresh();
  family().settings.uvSelection = 3;
  family().settings.uvTargetIndex = 123.25;
  EXPECT_EQ(ShowPage({act::Ok()}), form::kIdOk);
  const auto& v = *SheetRecord().Page(2);
  EXPECT_EQ(v.Items(Page::kSettings),
            (std::vector<std::u16string>{u"D65", u"User Adjusted 1", u"User Adjusted 2"}));
  EXPECT_EQ(v.Selection(Page::kSettings), 2);
  EXPECT_EQ(v.Find(Page::kPositionBar)->scrollPos, 600);
  EXPECT_EQ(v.Text(Page::kPositionField), u"600");
  EXPECT_EQ(v.Text(Page::kPercentField), Format("%.4f", 600 * 0.1001));
  EXPECT_EQ(v.Text(Page::kTarget), u"123.2500");
  EXPECT_EQ(family().settings.uvTargetIndex, 123.25);
  EXPECT_EQ(family().settings.uvSelection, 3);
}


TEST_F(UvPage, AHugeStoredTargetIsShownInFull) {
  Open();
  family().settings.uvTargetIndex = 1e300;  // from a settings file written elsewhere
  EXPECT_EQ(ShowPage({act::Ok()}), form::kIdOk);
  EXPECT_EQ(SheetRecord().Page(2)->Text(Page::kTarget), Format("%.4f", 1e300));
  EXPECT_EQ(family().settings.uvTargetIndex, 1e300);
}
TEST_F(UvPage, NoSelectionWhenTheFilterIsNotAtAStoredSetting) {
  Open();
  family().settings.uvSelection = 2;
  ShowPage({act::Ok()});
  EXPECT_EQ(SheetRecord().Page(2)->Selection(Page::kSettings), -1);
  EXPECT_EQ(family().settings.uvSelection, 2);  // OK with nothing selected leaves it
}

TEST_F(UvPage, ScrollRequestsMoveTheFilterAsTabled) {
  struct Case {
    Event request;
    int start;
    int thumb;
    std::vector<std::string> sent;
    int end;
  };
  const Case cases[] = {
      {Event::ScrollLineLeft, 500, 0, {"UV00001", "K"}, 499},
      {Event::ScrollLineRight, 500, 0, {"UV01001", "K"}, 501},
      {Event::ScrollPageLeft, 500, 0, {"UV00010", "K"}, 490},
      {Event::ScrollPageRight, 500, 0, {"UV01010", "K"}, 510},
      {Event::ScrollThumbPosition, 0, 999, {"K", "UV01999", "K"}, 999},
      {Event::ScrollThumbPosition, 500, 495, {"K", "UV00005", "K"}, 495},
      {Event::ScrollThumbPosition, 1010, 0, {"K", "UV00999", "UV00011", "K"}, 0},
      {Event::Scroll, 500, 0, {"K"}, 500},
  };
  for (const Case& c : cases) {
    lumovanesim::Options o;
    o.uvPosition = c.start;
    Open(o);
    ShowPage({act::Scroll(Page::kPositionBar, c.request, c.thumb), act::Capture(), act::Ok()});
    const std::string label = std::to_string(static_cast<int>(c.request)) + "@" +
                              std::to_string(c.start) + "->" + std::to_string(c.thumb);
    // After the opening refresh ("K").
    EXPECT_EQ(CommandsFrom(1), c.sent) << label;
    EXPECT_EQ(sim.UvPosition(), c.end) << label;
    const auto& v = SheetRecord().opened.back();
    EXPECT_EQ(v.Find(Page::kPositionBar)->scrollPos, c.end) << label;
    EXPECT_EQ(v.Text(Page::kPositionField), text::FromInt(c.end)) << label;
    EXPECT_EQ(v.Text(Page::kPercentField), Format("%.4f", c.end * 0.1001)) << label;
  }
}

TEST_F(UvPage, DraggingShowsTheThumbWithoutMovingTheFilter) {
  Open();
  ShowPage(
      {act::Scroll(Page::kPositionBar, Event::ScrollThumbTrack, 700), act::Capture(), act::Ok()});
  EXPECT_EQ(CommandsFrom(1), std::vector<std::string>{});
  EXPECT_EQ(sim.UvPosition(), 500);
  const auto& v = SheetRecord().opened.back();
  EXPECT_EQ(v.Text(Page::kPositionField), u"700");
  EXPECT_EQ(v.Text(Page::kPercentField), Format("%.4f", 700 * 0.1001));
  EXPECT_EQ(v.Text(Page::kIndexField), u"");
}

TEST_F(UvPage, RecallAndStoreActOnTheSelectedSetting) {
  struct Case {
    int entry;
    std::string recall;
    std::string store;
    int position;
  };
  const Case cases[] = {
      {0, "UM00000", "W00", 200}, {1, "UM01000", "W01", 400}, {2, "UM02000", "W02", 600}};
  for (const Case& c : cases) {
    Open();
    ShowPage({act::Select(Page::kSettings, c.entry), act::Capture(), act::Click(Page::kStore),
              act::Ok()});
    EXPECT_EQ(CommandsFrom(1), (std::vector<std::string>{c.recall, "K", c.store})) << c.entry;
    EXPECT_EQ(SheetRecord().opened.back().Text(Page::kPositionField), text::FromInt(c.position));
    EXPECT_EQ(family().settings.uvSelection, c.entry + 1);
  }
  // Store with nothing selected sends nothing.
  Open();
  ShowPage({act::Click(Page::kStore), act::Ok()});
  EXPECT_EQ(CommandsFrom(1), std::vector<std::string>{});
}

TEST_F(UvPage, TargetIsCheckedWhenTheEditLosesTheFocus) {
  struct Case {
    std::u16string typed;
    bool refused;
    double kept;
  };
  const Case cases[] = {
      {u"0", true, 0.0},  {u"301", true, 301.0}, {u"300", false, 300.0},
      {u"1", false, 1.0}, {u"", true, 0.0},
  };
  for (const Case& c : cases) {
    Open();
    family().settings.uvTargetIndex = 50.0;
    const std::size_t before = ui.Boxes().size();
    const int result = ShowPage({act::Type(Page::kTarget, c.typed), act::Focus(Page::kStore),
                                 act::Click(Page::kStore), act::Ok()});
    const auto boxes = BoxTexts();
    const std::vector<std::u16string> shown(boxes.begin() + static_cast<std::ptrdiff_t>(before),
                                            boxes.end());
    const std::string label = text::ToUtf8(c.typed);
    if (c.refused) {
      // The focus went back each time, so the store click and the sheet's OK never happened.
      ASSERT_FALSE(shown.empty()) << label << ui.Report();
      for (const auto& box : shown) {
        EXPECT_EQ(box, u"Target UV value must be greater than 0 and no more than 300 | ") << label;
      }
      EXPECT_EQ(result, form::kIdCancel) << label;
      EXPECT_EQ(family().settings.uvTargetIndex, 50.0) << label;
    } else {
      EXPECT_TRUE(shown.empty()) << label << ui.Report();
      EXPECT_EQ(result, form::kIdOk) << label;
      EXPECT_EQ(family().settings.uvTargetIndex, c.kept) << label;
    }
    // The value is kept by the page either way.
    EXPECT_EQ(PageLogic().target(), c.kept) << label;
  }
}

TEST_F(UvPage, HandlerFailuresAreShownOnThePage) {
  Open();
  const lumovanesim::Fault silentK{lumovanesim::FaultKind::kSilence, 0, "K", -1};
  const int result = ShowPage({act::Call([&](form::Form&) { sim.SetFault(silentK); }),
                               act::Scroll(Page::kPositionBar, Event::ScrollLineRight),
                               act::Select(Page::kSettings, 1), act::Ok()});
  EXPECT_EQ(result, form::kIdOk) << ui.Report();
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"Data from instrument was incomplete | Instrument Error",
                            u"Data from instrument was incomplete | Instrument Error"}));
  EXPECT_EQ(sim.UvPosition(), 400);
}

TEST_F(UvPage, SearchReachesTargetsAcrossTheRange) {
  for (const std::uint32_t seed : {1u, 3u}) {
    for (const int position : {150, 520, 900}) {
      lumovanesim::Options o;
      o.seed = seed;
      Open(o);
      const int target = static_cast<int>(std::lround(WhitenessAt(position)));
      RunSearch(target);
      const std::string label = std::to_string(seed) + "/" + std::to_string(target);
      const int end = sim.UvPosition();
      // Where the sample's whiteness crosses the target: the search ends within
      // a step or two of it (the fine pass keeps the better of two neighbours).
      int crossing = 0;
      while (crossing < lumovane::kUvTravelTop && WhitenessAt(crossing + 1) <= target) ++crossing;
      EXPECT_LE(std::abs(end - crossing), 2) << label << " ended at " << end;
      EXPECT_LE(Count("UV0"), 11u) << label;
      EXPECT_EQ(static_cast<std::size_t>(sim.Measurements()), Count("UV0")) << label;
      EXPECT_EQ(PageLogic().lastMoves(), static_cast<int>(Count("UV0"))) << label;
      // The first move brings the filter to 500.
      const auto sent = CommandsFrom();
      const auto firstMove = std::find_if(
          sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("UV0"); });
      ASSERT_NE(firstMove, sent.end()) << label;
      EXPECT_EQ(*firstMove, "UV00000") << label;
      const auto progress = ProgressWindows();
      ASSERT_FALSE(progress.empty());
      EXPECT_TRUE(progress.back()->hasOwner);
      EXPECT_EQ(progress.back()->caption, u"Lumo-Vane 3300A UV Calibration");
      EXPECT_EQ(progress.back()->closed.size(), 1u) << label;
      const auto& v = *SheetRecord().PageAtClose(2);
      EXPECT_EQ(v.Text(Page::kPositionField), text::FromInt(end)) << label;
      EXPECT_FALSE(v.Text(Page::kIndexField).empty()) << label;
      // Nothing stored on the instrument; the target goes to the record with OK.
      EXPECT_EQ(Count("W0"), 0u) << label;
      EXPECT_EQ(family().settings.uvTargetIndex, target) << label;
    }
  }
}

TEST_F(UvPage, TargetBeyondEitherEndIsReportedOutOfRange) {
  struct Case {
    int over;  // how far beyond the end the target lies
    int end;
  };
  for (const Case& c : {Case{+15, 1020}, Case{-15, 0}}) {
    Open();
    const int target = static_cast<int>(std::lround(WhitenessAt(c.end))) + c.over;
    const std::size_t before = ui.Boxes().size();
    RunSearch(target);
    EXPECT_EQ(sim.UvPosition(), c.end) << c.end;
    std::size_t outOfRange = 0;
    const auto boxes = BoxTexts();
    for (auto box = boxes.begin() + static_cast<std::ptrdiff_t>(before); box != boxes.end();
         ++box) {
      if (*box == u"Targeted UV value is out of instrument's range | Instrument Error")
        ++outOfRange;
    }
    EXPECT_EQ(outOfRange, 1u) << c.end << ui.Report();
    // The search ended after measuring at the end of the travel.
    EXPECT_EQ(sim.Commands().back(), "K") << c.end;
    EXPECT_LE(Count("UV0"), 3u) << c.end;
    EXPECT_EQ(ProgressWindows().back()->closed.size(), 1u);
  }
}

TEST_F(UvPage, FlatResponseEndsTheSearchWithoutDividingByZero) {
  lumovanesim::Options o;
  o.uvGain = 0;
  Open(o);
  const int target = static_cast<int>(std::lround(WhitenessAt(500))) + 10;
  RunSearch(target);
  // One move to 500, one secant jump, then the same index twice: the slope is 0.
  EXPECT_EQ(Count("UV0"), 2u) << ui.Report();
  EXPECT_EQ(sim.Measurements(), 2);
  EXPECT_EQ(SheetRecord().PageAtClose(2)->Text(Page::kSlopeField), u"0.00000");
  EXPECT_EQ(ProgressWindows().back()->closed.size(), 1u);
}

TEST_F(UvPage, CancelDuringSettlingEndsBeforeTheNextMeasurement) {
  struct Case {
    int waits;  // settling waits before Cancel
    int measurements;
  };
  for (const Case& c : {Case{0, 0}, Case{1500, 0}, Case{2000 + 700, 1}}) {
    Open();
    for (int i = 0; i < c.waits; ++i) ui.AtPump([](plat::test::ScriptedUi&) {});
    ui.AtPump([](plat::test::ScriptedUi& u) {
      ASSERT_NE(u.OpenModeless(), nullptr);
      u.OpenModeless()->Click(form::kIdCancel);
    });
    const int pumps = ui.Pumps();
    RunSearch(static_cast<int>(std::lround(WhitenessAt(900))));
    EXPECT_EQ(sim.Measurements(), c.measurements) << c.waits;
    EXPECT_EQ(Count("UV0"), static_cast<std::size_t>(c.measurements + 1)) << c.waits;
    // The wait stopped at the Cancel: no settling after it.
    EXPECT_EQ(ui.Pumps() - pumps, c.waits + 1) << c.waits;
    EXPECT_EQ(ProgressWindows().back()->closed.size(), 1u);
  }
}

TEST_F(UvPage, SearchWaitsTwoSecondsAndKeepsTheWindowsAlive) {
  Open();
  const std::uint64_t start = clock.MonotonicMs();
  const int pumps = ui.Pumps();
  RunSearch(static_cast<int>(std::lround(WhitenessAt(700))));
  const auto moves = static_cast<int>(Count("UV0"));
  EXPECT_GE(clock.MonotonicMs() - start, static_cast<std::uint64_t>(2000 * moves));
  EXPECT_GE(ui.Pumps() - pumps, 2000 * moves);
}

TEST_F(UvPage, InstrumentFailureDuringTheSearchIsShownAndClosesTheWindow) {
  Open();
  const lumovanesim::Fault silentK{lumovanesim::FaultKind::kSilence, 0, "K", -1};
  RunSearch(120, {act::Call([&](form::Form&) { sim.SetFault(silentK); })});
  EXPECT_EQ(BoxTexts().back(), u"Data from instrument was incomplete | Instrument Error");
  ASSERT_EQ(ProgressWindows().size(), 1u);
  EXPECT_EQ(ProgressWindows().back()->closed.size(), 1u);
  EXPECT_EQ(Count("UV0"), 0u);
}

TEST_F(UvPage, SampleNotPlacedStartsNothing) {
  Open();
  ShowPage({act::Type(Page::kTarget, u"120"), act::Click(Page::kCalibrate), act::Ok()},
           {u"Cancel"});
  EXPECT_TRUE(ProgressWindows().empty());
  EXPECT_EQ(Count("UV0"), 0u);
}

}  // namespace
