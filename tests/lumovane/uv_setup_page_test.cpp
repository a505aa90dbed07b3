// Tests of the A variant's UV setup page and its whiteness search, with the
// simulated fluorescent white on the port, the scripted operator and virtual time.
//
// Whiteness values, targets and whole searches below were worked out apart
// from the driver by tests/lumovane/uv_reference.py, which reads the shipped
// data/IlluminantObserver.dat itself, rebuilds the simulator's spectrum and
// runs the search as described; the command that printed each number is given
// beside it.
#include "lumovane/uv_setup_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/export_layer.h"
#include "core/text.h"
#include "dialogs/configure_sheet.h"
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

TEST(Whiteness, IsTheCieFormulaForD65TenDegrees) {
  // The white point itself scores its Y; bluer (smaller x, y) scores higher.
  EXPECT_DOUBLE_EQ(lumovane::Whiteness(90.0, 0.3138, 0.331), 90.0);
  EXPECT_NEAR(lumovane::Whiteness(90.0, 0.3038, 0.321), 90.0 + 8.0 + 17.0, 1e-9);
  EXPECT_NEAR(lumovane::Whiteness(80.0, 0.3238, 0.331), 80.0 - 8.0, 1e-9);
  EXPECT_NEAR(lumovane::Whiteness(80.0, 0.3138, 0.341), 80.0 - 17.0, 1e-9);
}

// Every branch of the step rule, worked by hand: slope m (0.002 W on the
// first pass, else (W - Wprev) / s), raw step (T - W) / m + 0.5 cut toward
// zero, kept within 0..1020; a step of 0 turns fine (-1 while W <= T, else
// +1); a fine pass goes back unless the neighbour is nearer the target.
TEST(UvStepRule, NextStepFromEachKindOfPass) {
  struct Case {
    lumovane::UvPass pass;  // P, W, previous W, s, fine, n
    double target;
    int step;
    bool fine;
    std::optional<double> slope;
  };
  const std::optional<double> none;
  const Case cases[] = {
      // First pass: m = 0.002 * 100 = 0.2; 20 / 0.2 + 0.5 = 100.5.
      {{500, 100.0, 0.0, 0, false, 0}, 120, 100, false, 0.2},
      // First pass, target below: -10 / 0.2 + 0.5 = -49.5.
      {{500, 100.0, 0.0, 0, false, 0}, 90, -49, false, 0.2},
      // Secant: m = 10 / 100; 10 / 0.1 + 0.5 = 100.5.
      {{600, 110.0, 100.0, 100, false, 1}, 120, 100, false, 0.1},
      // Secant after a step down: m = -5 / -100; 25 / 0.05 + 0.5 = 500.5.
      {{400, 95.0, 100.0, -100, false, 1}, 120, 500, false, 0.05},
      // Falling response: m = -10 / 100; 30 / -0.1 + 0.5 = -299.5.
      {{600, 90.0, 100.0, 100, false, 1}, 120, -299, false, -0.1},
      // 200.5 from 1000 is kept to the top: 20.
      {{1000, 100.0, 90.0, 100, false, 1}, 120, 20, false, 0.1},
      // -99.5 from 30 is kept to 0: -30.
      {{30, 100.0, 110.0, -100, false, 1}, 90, -30, false, 0.1},
      // At the top already, target above: the step is kept to 0, so fine, and down.
      {{1020, 139.0, 135.0, 20, false, 2}, 150, -1, true, 0.2},
      // 0.01 / 0.1 + 0.5 = 0.6 cuts to 0; the target is above: fine, down.
      {{500, 119.5, 118.5, 10, false, 2}, 119.51, -1, true, 0.1},
      // -0.02 / 0.1 + 0.5 = 0.3 cuts to 0; the target is below: fine, up.
      {{500, 120.25, 119.25, 10, false, 2}, 120.23, 1, true, 0.1},
      // -0.1 / 0.1 + 0.5 = -0.5 cuts toward zero (not down to -1): fine, up.
      {{500, 120.0, 119.0, 10, false, 2}, 119.9, 1, true, 0.1},
      // The target met exactly counts as above: fine, down.
      {{500, 120.0, 119.0, 10, false, 2}, 120, -1, true, 0.1},
      // Fine: the neighbour is farther (0.25 against 0.125): back.
      {{499, 119.75, 119.875, -1, true, 3}, 120, 1, true, none},
      // Fine: the neighbour is nearer (0.0625 against 0.125): it is kept.
      {{499, 119.9375, 119.875, -1, true, 3}, 120, 0, true, none},
      // Fine: as near as before (0.25 both): kept.
      {{501, 120.25, 119.75, 1, true, 4}, 120, 0, true, none},
      // The same index twice: slope 0 ends the search.
      {{600, 100.0, 100.0, 50, false, 2}, 120, 0, false, 0.0},
      // A first index of 0: slope 0 ends it too.
      {{500, 0.0, 0.0, 0, false, 0}, 120, 0, false, 0.0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    const lumovane::UvStep next = lumovane::NextUvStep(c.pass, c.target);
    EXPECT_EQ(next.step, c.step);
    EXPECT_EQ(next.fine, c.fine);
    ASSERT_EQ(next.slope.has_value(), c.slope.has_value());
    if (c.slope) {
      EXPECT_NEAR(*next.slope, *c.slope, 1e-12);
    }
  }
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

  // Only the commands starting with `prefix`, in order.
  std::vector<std::string> Sent(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : sim.Commands()) {
      if (c.starts_with(prefix)) out.push_back(c);
    }
    return out;
  }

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

// A whole search, command by command, on a sample whose whiteness falls as
// the filter position rises (the direction the fine step assumes): the first
// jump goes the wrong way, the secant turns it, and the fine pass keeps the
// nearer neighbour. Worked out by `uv_reference.py search 1 -3000 500 66`:
//   UV00000 at 500 W=52.936792 m=0.105874   next  123
//   UV01123 at 623 W=45.965737 m=-0.056675  next -352
//   UV00352 at 271 W=67.625870 m=-0.061534  next   26
//   UV01026 at 297 W=65.839360 m=-0.068712  next   -1
//   UV00001 at 296 W=65.907645 m=-0.068286  next   -1 (fine)
//   UV00001 at 295 W=65.975864              next    0 (nearer than 296: kept)
TEST_F(UvPage, GoldenSearchOnAFallingResponse) {
  lumovanesim::Options o;
  o.uvGain = -3000;
  Open(o);
  family().settings.specularSelection = 'B';
  RunSearch(66);
  // After the page's opening "K": the port to excluded, the calibration
  // state, the start position; then each pass moves, measures (status,
  // calibration state, the reference flash when due, the reading) and reads
  // the position back; at the end the port goes back to included.
  const std::vector<std::string> expected = {
      "E1",      "D", "K",                 //
      "UV00000", "S", "D", "L", "M", "K",  // first pass: a fresh record flashes
      "UV01123", "S", "D", "M", "K",       //
      "UV00352", "S", "D", "M", "K",       //
      "UV01026", "S", "D", "M", "K",       //
      "UV00001", "S", "D", "M", "K",       //
      "UV00001", "S", "D", "L", "M", "K",  // the fifth measurement since the flash
      "E0",                                //
  };
  EXPECT_EQ(CommandsFrom(1), expected) << ui.Report();
  EXPECT_EQ(sim.UvPosition(), 295);
  EXPECT_EQ(PageLogic().lastMoves(), 6);
  const auto& v = *SheetRecord().PageAtClose(2);
  EXPECT_EQ(v.Text(Page::kPositionField), u"295");
  EXPECT_EQ(v.Text(Page::kIndexField), u"65.97586");
  EXPECT_EQ(v.Text(Page::kSlopeField), u"-0.06829");  // the last slope computed
  EXPECT_EQ(sim.Port(), '0');
  EXPECT_EQ(family().settings.specularSelection, 'B');
  EXPECT_EQ(family().settings.uvTargetIndex, 66.0);
}

// The index shown after one pass is the whiteness of the sample at 500 as the
// shipped tables give it (`uv_reference.py whiteness SEED GAIN 500`); a
// target near it ends the search after the fine step there and back.
TEST_F(UvPage, IndexIsTheWhitenessOfTheShippedTables) {
  struct Case {
    std::uint32_t seed;
    int gain;
    std::u16string index;  // W at 500
  };
  const Case cases[] = {
      {1, 3000, u"119.97213"},  // 119.972132
      {3, 3000, u"124.48976"},  // 124.489764
      {1, -3000, u"52.93679"},  // 52.936792
      {1, 0, u"88.18971"},      // 88.189707: the flat 88 % white alone
  };
  for (const Case& c : cases) {
    lumovanesim::Options o;
    o.seed = c.seed;
    o.uvGain = c.gain;
    Open(o);
    // Cancel right after the first measurement: the fields show that pass.
    for (int i = 0; i < 2000 + 1; ++i) ui.AtPump([](plat::test::ScriptedUi&) {});
    ui.AtPump([](plat::test::ScriptedUi& u) { u.OpenModeless()->Click(form::kIdCancel); });
    RunSearch(100);
    EXPECT_EQ(sim.Measurements(), 1) << c.seed << "/" << c.gain;
    EXPECT_EQ(SheetRecord().PageAtClose(2)->Text(Page::kIndexField), c.index)
        << c.seed << "/" << c.gain;
  }
}

TEST_F(UvPage, SearchEndsWhereTheReferenceSearchEnds) {
  struct Case {
    std::uint32_t seed;
    int gain;
    int target;
    std::vector<std::string> moves;  // uv_reference.py search SEED GAIN 500 TARGET
    int end;
  };
  const Case cases[] = {
      // Rising responses: the fine step tries the neighbour away from the
      // target and comes back.
      {1,
       3000,
       100,
       {"UV00000", "UV00082", "UV00315", "UV01061", "UV00007", "UV01001", "UV00001"},
       157},
      {1, 3000, 121, {"UV00000", "UV01004", "UV01018", "UV01001", "UV00001"}, 522},
      {3,
       3000,
       137,
       {"UV00000", "UV01050", "UV01247", "UV01074", "UV01025", "UV01002", "UV01001", "UV00001"},
       898},
      {1, 3000, 120, {"UV00000", "UV00001", "UV01001"}, 500},
      // Falling responses.
      {1,
       -3000,
       42,
       {"UV00000", "UV00102", "UV01280", "UV01018", "UV01002", "UV01001", "UV00001"},
       698},
      {2,
       -3000,
       63,
       {"UV00000", "UV01130", "UV00370", "UV01047", "UV00006", "UV00001", "UV00001"},
       299},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::to_string(c.seed) + "/" + std::to_string(c.gain) + "/" + std::to_string(c.target);
    lumovanesim::Options o;
    o.seed = c.seed;
    o.uvGain = c.gain;
    Open(o);
    RunSearch(c.target);
    EXPECT_EQ(Sent("UV0"), c.moves) << label;
    EXPECT_EQ(sim.UvPosition(), c.end) << label;
    EXPECT_EQ(static_cast<std::size_t>(sim.Measurements()), c.moves.size()) << label;
    EXPECT_EQ(PageLogic().lastMoves(), static_cast<int>(c.moves.size())) << label;
    const auto progress = ProgressWindows();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(progress.back()->hasOwner);
    EXPECT_EQ(progress.back()->caption, u"Lumo-Vane 3300A UV Calibration");
    EXPECT_EQ(progress.back()->closed.size(), 1u) << label;
    EXPECT_EQ(SheetRecord().PageAtClose(2)->Text(Page::kPositionField), text::FromInt(c.end))
        << label;
    // Nothing stored on the instrument; the target goes to the record with OK.
    EXPECT_EQ(Count("W0"), 0u) << label;
    EXPECT_EQ(family().settings.uvTargetIndex, c.target) << label;
  }
}

TEST_F(UvPage, TargetBeyondEitherEndIsReportedOutOfRange) {
  struct Case {
    int gain;
    int target;
    std::vector<std::string> moves;
    int end;
  };
  const Case cases[] = {
      // uv_reference.py search 1 3000 500 154: 15 above the 139.39 at 1020.
      {3000, 154, {"UV00000", "UV01142", "UV01378"}, 1020},
      // uv_reference.py search 1 3000 500 73: 15 below the 88.19 at 0.
      {3000, 73, {"UV00000", "UV00195", "UV00305"}, 0},
      // uv_reference.py search 1 -3000 500 1: from 10 the secant asks for
      // 1229 steps up, kept to 1010: more than one command carries.
      {-3000, 1, {"UV00000", "UV00490"}, 10},
  };
  for (const Case& c : cases) {
    lumovanesim::Options o;
    o.uvGain = c.gain;
    Open(o);
    const std::size_t before = ui.Boxes().size();
    RunSearch(c.target);
    EXPECT_EQ(Sent("UV0"), c.moves) << c.target;
    EXPECT_EQ(sim.UvPosition(), c.end) << c.target;
    std::size_t outOfRange = 0;
    const auto boxes = BoxTexts();
    for (auto box = boxes.begin() + static_cast<std::ptrdiff_t>(before); box != boxes.end();
         ++box) {
      if (*box == u"Targeted UV value is out of instrument's range | Instrument Error")
        ++outOfRange;
    }
    EXPECT_EQ(outOfRange, 1u) << c.target << ui.Report();
    // The search ended after its last measurement (and the port went back).
    EXPECT_EQ(CommandsFrom(CommandsFrom().size() - 2), (std::vector<std::string>{"K", "E0"}))
        << c.target;
    EXPECT_EQ(ProgressWindows().back()->closed.size(), 1u);
  }
}

// The instrument with a sample of flat reflectance 60 + cbrt(P - 300) percent
// at filter position P (the simulator answers everything else and counts the
// readings): a response the secant estimate keeps overshooting.
class CubeRootSample : public plat::test::LinePeer {
 public:
  explicit CubeRootSample(lumovanesim::Instrument& sim) : sim_(sim), inner_(sim) {}
  void OnReceive(const std::uint8_t* data, std::size_t size, plat::test::LineEnd& line) override {
    if (std::string_view(reinterpret_cast<const char*>(data), size) != "M\r") {
      inner_.OnReceive(data, size, line);
      return;
    }
    (void)sim_.Receive("M\r");
    char value[32];
    std::snprintf(value, sizeof value, "%.2f", 60.0 + std::cbrt(sim_.UvPosition() - 300.0));
    std::string reply = sim_.StatusLine() + "\r\n";
    for (int i = 0; i < 40; ++i) reply += std::string(value) + (i < 39 ? "," : "\r\n>");
    line.Send(reply);
  }

 private:
  lumovanesim::Instrument& sim_;
  lumovanesim::LinePeer inner_;
};

// A search that has not met its target after 11 moves ends there.
// uv_reference.py cuberoot 61:
//   UV00000 at 500 W=66.039705  next  -37    UV00195 at 161 W=55.009706  next  130
//   UV00037 at 463 W=65.649706  next -440    UV01130 at 291 W=58.109705  next  121
//   UV00440 at  23 W=53.669706  next  269    UV01121 at 412 W=65.009706  next  -69
//   UV01269 at 292 W=58.189707  next  167    UV00069 at 343 W=63.689707  next -140
//   UV01167 at 459 W=65.609705  next -103    UV00140 at 203 W=55.599706  next   93
//   UV00103 at 356 W=64.019708  next -195    (m = 0.057785715; the 93 is not moved)
TEST_F(UvPage, SearchEndsAfterElevenMoves) {
  Open();
  CubeRootSample sample(sim);
  line.SetPeer(&sample);
  RunSearch(61);
  EXPECT_EQ(Sent("UV0"), (std::vector<std::string>{"UV00000", "UV00037", "UV00440", "UV01269",
                                                   "UV01167", "UV00103", "UV00195", "UV01130",
                                                   "UV01121", "UV00069", "UV00140"}))
      << ui.Report();
  EXPECT_EQ(sim.Measurements(), 11);
  EXPECT_EQ(sim.UvPosition(), 203);
  const auto& v = *SheetRecord().PageAtClose(2);
  EXPECT_EQ(v.Text(Page::kIndexField), u"55.59971");
  EXPECT_EQ(v.Text(Page::kSlopeField), u"0.05779");
  // No out-of-range box: the search simply stopped.
  for (const auto& box : BoxTexts()) EXPECT_EQ(box.find(u"out of instrument's range"), box.npos);
  line.SetPeer(&peer);
}

TEST_F(UvPage, FlatResponseEndsTheSearchWithoutDividingByZero) {
  lumovanesim::Options o;
  o.uvGain = 0;
  Open(o);
  // uv_reference.py search 1 0 500 98: W = 88.189707 everywhere; the first
  // pass jumps by (98 - 88.19) / 0.176379 + 0.5 = 56.1, the second finds the
  // same index: the slope is 0.
  RunSearch(98);
  EXPECT_EQ(Sent("UV0"), (std::vector<std::string>{"UV00000", "UV01056"})) << ui.Report();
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
    // uv_reference.py whiteness 1 3000 900: 135.763181.
    RunSearch(136);
    EXPECT_EQ(sim.Measurements(), c.measurements) << c.waits;
    EXPECT_EQ(Count("UV0"), static_cast<std::size_t>(c.measurements + 1)) << c.waits;
    // The wait stopped at the Cancel: no settling after it.
    EXPECT_EQ(ui.Pumps() - pumps, c.waits + 1) << c.waits;
    EXPECT_EQ(ProgressWindows().back()->closed.size(), 1u);
    // The port went back to included all the same.
    EXPECT_EQ(sim.Port(), '0') << c.waits;
    EXPECT_EQ(CommandsFrom().back(), "E0") << c.waits;
  }
}

TEST_F(UvPage, SearchWaitsTwoSecondsAndKeepsTheWindowsAlive) {
  Open();
  const std::uint64_t start = clock.MonotonicMs();
  const int pumps = ui.Pumps();
  // uv_reference.py whiteness 1 3000 700: 128.661135.
  RunSearch(129);
  const auto moves = static_cast<int>(Count("UV0"));
  EXPECT_GE(moves, 3);
  EXPECT_GE(clock.MonotonicMs() - start, static_cast<std::uint64_t>(2000 * moves));
  EXPECT_EQ(ui.Pumps() - pumps, 2000 * moves);
}

// The search's readings of the fluorescent white are no sample: whatever the
// host had waiting (a spectrum or nothing) is what it finds during the search
// and after it, and the port and the operator's specular choice are as before.
TEST_F(UvPage, SearchLeavesTheHostsSpectrumPortAndChoiceAsItFoundThem) {
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting);
    Open();
    family().settings.specularSelection = 'B';
    family().results.fill(-1.0f);
    family().results[2] = 12.5f;  // a sample the host has not fetched yet
    family().dataAvailable = waiting;
    const auto before = family().results;
    // The host polls in the settling wait of the second pass, after the first reading.
    std::vector<bool> polled;
    for (int i = 0; i < 2000 + 10; ++i) ui.AtPump([](plat::test::ScriptedUi&) {});
    ui.AtPump([&](plat::test::ScriptedUi&) {
      polled.push_back(family().dataAvailable);
      polled.push_back(family().results == before);
    });
    // uv_reference.py search 1 3000 500 121: five passes.
    RunSearch(121);
    EXPECT_EQ(sim.Measurements(), 5);
    EXPECT_EQ(polled, (std::vector<bool>{waiting, true}));
    EXPECT_EQ(family().dataAvailable, waiting);
    EXPECT_EQ(family().results, before);
    EXPECT_EQ(family().settings.specularSelection, 'B');
    EXPECT_EQ(sim.Port(), '0');
    std::array<float, kSpectrumSlots> out{};
    EXPECT_EQ(family().GetReflectances(out.data()), waiting);
  }
}

// However the search ends, the port goes back to where it stood.
TEST_F(UvPage, PortGoesBackHoweverTheSearchEnds) {
  struct Case {
    const char* what;
    char port;  // where the port stood
    bool calibrated;
    std::vector<std::u16string_view> boxes;  // answers beyond OK
    std::function<void(lumovanesim::Instrument&)> spoil;
    std::vector<std::string> ends;  // the last commands
  };
  const Case cases[] = {
      {"sample placement declined", '0', true, {u"Cancel"}, nullptr, {"E1", "D", "E0"}},
      {"calibration declined", '0', false, {u"No"}, nullptr, {"E1", "D", "E0"}},
      {"measurement failed",
       '0',
       true,
       {u"OK"},
       [](lumovanesim::Instrument& i) {
         i.SetFault({.kind = lumovanesim::FaultKind::kSilence, .command = "M", .count = 1});
       },
       {"UV00000", "S", "D", "L", "M", "E0"}},
      {"already at excluded: nothing to put back", '1', true, {u"Cancel"}, nullptr, {"D"}},
      // The port moved, but its reply was lost: the stored line still says
      // "included", and the port is sent back all the same.
      {"the move's reply lost",
       '0',
       true,
       {},
       [](lumovanesim::Instrument& i) {
         i.SetFault({.kind = lumovanesim::FaultKind::kSilence, .command = "E1", .count = 1});
       },
       {"E1", "E0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lumovanesim::Options o;
    o.port = c.port;
    o.fluorescentWhite = true;
    o.calibrated = c.calibrated;
    UseAVariant(o);
    OpenPort();
    family().settings.specularSelection = c.port == '0' ? 'B' : 'E';
    if (c.spoil) c.spoil(sim);
    ShowPage({act::Type(Page::kTarget, u"120"), act::Click(Page::kCalibrate), act::Ok()}, c.boxes);
    const auto sent = CommandsFrom();
    ASSERT_GE(sent.size(), c.ends.size());
    EXPECT_EQ(std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(c.ends.size()),
                                       sent.end()),
              c.ends)
        << ui.Report();
    EXPECT_EQ(sim.Port(), c.port);
    EXPECT_EQ(family().settings.specularSelection, c.port == '0' ? 'B' : 'E');
  }
}

// After the search the host's next measurement is the operator's choice: both rows.
TEST_F(UvPage, NextMeasurementAfterTheSearchKeepsBoth) {
  Open();
  family().settings.specularSelection = 'B';
  RunSearch(121);  // five measurements: the next one flashes first
  const std::size_t from = sim.Commands().size();
  ASSERT_TRUE(family().Measure()) << ui.Report();
  EXPECT_EQ(std::vector<std::string>(sim.Commands().begin() + static_cast<std::ptrdiff_t>(from),
                                     sim.Commands().end()),
            (std::vector<std::string>{"S", "D", "L", "M", "E1", "M", "E0"}));
  std::array<float, kSpectrumSlots> out{};
  ASSERT_TRUE(family().GetReflectances(out.data()));
  EXPECT_NE(out[2], -1.0f);
  EXPECT_NE(out[45 + 2], -1.0f);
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
