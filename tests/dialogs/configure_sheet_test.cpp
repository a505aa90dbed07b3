// The configuration sheet: page sets, start page, OK and Cancel, tab relabelling.
#include "dialogs/configure_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/serial_port.h"
#include "dialog_env.h"
#include "dialogs/comm_page.h"
#include "recording_logic.h"

namespace {

using dialogs_test::DialogEnv;
using dialogs_test::RecordingLogic;
namespace act = plat::test::act;

// Stand-ins for the families' own pages.
const form::DialogTemplate& PageTemplate(int id) {
  // Each template is a function-local static, so the reference handed to a page stays valid for as
  // long as the sheet uses it; only the status template carries a control (field 9010), the other
  // three are empty.
  static const form::DialogTemplate status{
      9003,
      u"Current Status",
      222,
      119,
      u"MS Sans Serif",
      8,
      {form::Control{9010, form::Kind::Field, u"", 10, 10, 100, 12, form::kNone, {}}}};
  static const form::DialogTemplate settings{1001, u"Settings", 389, 147, u"MS Sans Serif", 8, {}};
  static const form::DialogTemplate uv{6001, u"UV Setup", 300, 150, u"MS Sans Serif", 8, {}};
  static const form::DialogTemplate whiteTile{
      1007, u"White Tile Values", 414, 190, u"MS Sans Serif", 8, {}};
  // Ids other than 9003, 1001 and 6001 all fall to the white tile template, which is how 1007 in
  // the driver cases gets it.
  switch (id) {
    case 9003:
      return status;
    case 1001:
      return settings;
    case 6001:
      return uv;
    default:
      return whiteTile;
  }
}

// Every value here differs from what the tests later select (COM2 or COM1, 19200 or 115200, Odd,
// 5, 1.5), so a byte comparison of the whole record shows whether anything was written back; both
// copies include the terminating zero.
PortSettings StoredPort() {
  PortSettings p{};
  std::memcpy(p.portName, u"COM3", 5 * sizeof(char16_t));
  p.baudRate = 4800;
  p.parity = 'E';
  p.dataBits = '7';
  std::memcpy(p.stopBits, "2", 2);
  return p;
}

// Members are built in declaration order, so env and its context exist before serialPort is
// constructed from them.
struct SheetTest : ::testing::Test {
  DialogEnv env;
  PortSettings port = StoredPort();
  std::vector<std::string> log;
  CSerialPort serialPort{env.context};

  // The port list must be filled before OpenPort, because the stored record names COM3 and opening
  // it needs that port to exist.
  void SetUp() override {
    for (std::u16string_view name : {u"COM3", u"COM1", u"COM2"}) env.serial.AddPort(name);
  }
  void OpenPort() { ASSERT_TRUE(serialPort.Open(port)); }

  // The TVK62_124 sheet: communications page always, status page with the port open.
  std::unique_ptr<CConfigure> TvkSheet(int startPage) {
    // The tests expect the caption "TVK Configuration", so local string 7 supplies "Configuration"
    // in the built-in language.
    auto sheet = std::make_unique<CConfigure>(env.context, u"TVK " + env.texts.LoadLocalString(7),
                                              startPage, kTvkSheet);
    // The first argument of Add decides whether the page is shown; the status page's flag is read
    // from the port here, once, when the sheet is built.
    sheet->Add<CCommunicationSetupDlg>(true, env.context, port);
    sheet->Add<RecordingLogic>(serialPort.IsOpen(), PageTemplate(9003), "status", log);
    return sheet;
  }
};

// Start page 1 is asked for, but with a single shown tab the sheet reports 0 as its start page.
TEST_F(SheetTest, PortClosedShowsOnlyTheCommunicationsTab) {
  auto sheet = TvkSheet(1);
  env.ui.Sheet({act::Ok()});
  EXPECT_EQ(sheet->DoModal(), form::kIdOk);
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  const plat::test::Record& shown = env.ui.Log().at(0);
  EXPECT_EQ(shown.caption, u"TVK Configuration");
  EXPECT_EQ(shown.tabs, (std::vector<std::u16string>{u"Communication Setup"}));
  EXPECT_EQ(shown.startPage, 0);
  EXPECT_TRUE(log.empty());  // the status page object exists but was never shown
}

// The communications page is never visited, so OK never initialises or applies it, and the stored
// record keeps every byte; the status page sees init, validate and ok in that order.
TEST_F(SheetTest, PortOpenOpensOnTheStatusPageAndOkLeavesThePortAlone) {
  OpenPort();
  auto sheet = TvkSheet(1);
  const PortSettings before = port;
  env.ui.Sheet({act::Ok()});
  EXPECT_EQ(sheet->DoModal(), form::kIdOk);
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  const plat::test::Record& shown = env.ui.Log().at(0);
  EXPECT_EQ(shown.tabs, (std::vector<std::u16string>{u"Communication Setup", u"Current Status"}));
  EXPECT_EQ(shown.startPage, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"status:init", "status:validate", "status:ok"}));
  EXPECT_EQ(std::memcmp(&before, &port, sizeof port), 0);
}

// Visiting tab 0 initialises the communications page from the record, and OK then writes all of
// its selections back, changed or not, while the status page still receives its ok.
TEST_F(SheetTest, OkAppliesTheCommunicationsPageOnceItWasShown) {
  OpenPort();
  auto sheet = TvkSheet(1);
  env.ui.Sheet({act::Tab(0), act::Select(kPortList, u"COM2"), act::Select(kBaudList, u"19200"),
                act::Tab(1), act::Ok()});
  EXPECT_EQ(sheet->DoModal(), form::kIdOk);
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  EXPECT_EQ(std::u16string(port.portName), u"COM2");
  EXPECT_EQ(port.baudRate, 19200);
  EXPECT_EQ(port.parity, 'E');  // untouched selections write back what was stored
  EXPECT_EQ(log.back(), "status:ok");
}

// Cancel discards all five changed selections, so the record is byte for byte what it was.
TEST_F(SheetTest, CancelAfterChangingEveryComboLeavesThePortBlock) {
  auto sheet = TvkSheet(0);
  const PortSettings before = port;
  env.ui.Sheet({act::Select(kPortList, u"COM1"), act::Select(kBaudList, u"115200"),
                act::Select(kDataBitsList, u"5"), act::Select(kParityList, u"Odd"),
                act::Select(kStopBitsList, u"1.5"), act::Cancel()});
  EXPECT_EQ(sheet->DoModal(), form::kIdCancel);
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  EXPECT_EQ(std::memcmp(&before, &port, sizeof port), 0);
}

// Opening the port after the sheet exists adds no tab, because the status flag was taken at build
// time; the two scripted showings run one per DoModal.
TEST_F(SheetTest, PageSetIsFixedWhenBuiltAndEveryShowingStartsAfresh) {
  auto sheet = TvkSheet(1);  // port closed now
  OpenPort();
  env.ui.Sheet({act::Select(kPortList, u"COM1"), act::Ok()}).Sheet({act::Cancel()});
  EXPECT_EQ(sheet->DoModal(), form::kIdOk);
  EXPECT_EQ(sheet->DoModal(), form::kIdCancel);
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  const plat::test::Record& second = env.ui.Log().at(1);
  EXPECT_EQ(second.tabs.size(), 1u);
  // The second showing initialised the page again, from the record the first changed.
  EXPECT_EQ(second.Page(0)->SelectedText(kPortList), u"COM1");
}

// The language file relabels the status tab through [Dialog9003] and the communications tab and
// its control 1001 through [Dialog9001]; control 1002 has no key and keeps its built-in text.
TEST_F(SheetTest, TabsAreRelabelledFromTheLanguageFile) {
  OpenPort();
  env.UseGerman(
      u"TVK62_124",
      u"[Dialog9003]\nCaption=Zustand\n[Dialog9001]\nCaption=Verbindung\n1001=Anschluss:\n");
  auto sheet = TvkSheet(1);
  env.ui.Sheet({act::Capture(), act::Tab(0), act::Cancel()});
  sheet->DoModal();
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  const plat::test::Record& shown = env.ui.Log().at(0);
  EXPECT_EQ(shown.tabs, (std::vector<std::u16string>{u"Verbindung", u"Zustand"}));
  EXPECT_EQ(shown.Page(0)->Text(1001), u"Anschluss:");
  EXPECT_EQ(shown.Page(0)->Text(1002), u"Bits per second:");  // no key: built-in text
}

// The pages here are handed over as a ready-made list with their show flags, and although a copy
// of the German file is present under the other language's name, loading language 1033 leaves
// every built-in text in place.
TEST_F(SheetTest, BuiltInLanguageLeavesTabsAndControlsAlone) {
  OpenPort();
  // Files for English and German exist, but English is never read from a file.
  env.UseGerman(u"TVK62_124", u"[Dialog9003]\nCaption=Zustand\n[Dialog9001]\n1001=Anschluss:\n");
  std::filesystem::copy_file("TVK62_124.007", "TVK62_124.009");
  env.texts.LoadLanguage(u"TVK62_124", 1033);
  std::vector<PageEntry> pages;
  pages.push_back({std::make_unique<CCommunicationSetupDlg>(env.context, port), true});
  pages.push_back(
      {std::make_unique<RecordingLogic>(PageTemplate(9003), "status", log), serialPort.IsOpen()});
  CConfigure sheet(env.context, u"TVK Configuration", 0, kTvkSheet, std::move(pages));
  env.ui.Sheet({act::Cancel()});
  sheet.DoModal();
  const plat::test::Record& shown = env.ui.Log().at(0);
  EXPECT_EQ(shown.tabs, (std::vector<std::u16string>{u"Communication Setup", u"Current Status"}));
  EXPECT_EQ(shown.Page(0)->Text(1001), u"Communications Port:");
}

// The other drivers' page rules, with stand-in pages: which tabs appear.
TEST_F(SheetTest, PageConditionsOfEachDriver) {
  // Each case names a layout, the port state and a model string, and lists the tabs expected in
  // the built-in language.
  struct Case {
    const char* what;
    const SheetLayout* layout;
    bool portOpen;
    std::u16string_view model;
    std::vector<std::u16string> tabs;
  } cases[] = {
      {"Halvane closed",
       &kHalvaneSheet,
       false,
       u"Vantrel",
       {u"Communications Setup", u"White Tile Values"}},
      {"Halvane open",
       &kHalvaneSheet,
       true,
       u"Vantrel",
       {u"Communications Setup", u"White Tile Values", u"Settings"}},
      {"LumoVane base open",
       &kLumoVaneSheet,
       true,
       u"Lumo-Vane 3300",
       {u"Communications Setup", u"Settings"}},
      {"LumoVane A open",
       &kLumoVaneSheet,
       true,
       u"Lumo-Vane 3300A",
       {u"Communications Setup", u"Settings", u"UV Setup"}},
      {"LumoVane model compared with case",
       &kLumoVaneSheet,
       true,
       u"lumo-vane 3300a",
       {u"Communications Setup"}},
      {"LumoVane closed", &kLumoVaneSheet, false, u"Lumo-Vane 3300A", {u"Communications Setup"}},
  };
  // Every tab relabelled, so missing tabs are passed over without effect.
  env.UseGerman(u"DRIVER", u"[Dialog1003]\nCaption=Kommunikation\n");
  // Each case builds a fresh sheet asking for start page 2. The show flags below restate each
  // driver's rule: Halvane always shows the tile page and the settings page only when open;
  // LumoVane shows settings for either known model when open and UV only for the 3300A. The model
  // comparison is exact, so "lumo-vane 3300a" gets only the first tab.
  for (const Case& c : cases) {
    CConfigure sheet(env.context, u"Sheet", 2, *c.layout);
    sheet.Add<SetupDlg>(true, env.context, port, SetupDlg::kLumoVaneDefaultBaudItem);
    if (c.layout == &kHalvaneSheet) {
      sheet.Add<RecordingLogic>(true, PageTemplate(1007), "tile", log);
      sheet.Add<RecordingLogic>(c.portOpen, PageTemplate(1001), "settings", log);
    } else {
      const bool known = c.model == u"Lumo-Vane 3300" || c.model == u"Lumo-Vane 3300A";
      sheet.Add<RecordingLogic>(c.portOpen && known, PageTemplate(1001), "settings", log);
      sheet.Add<RecordingLogic>(c.portOpen && c.model == u"Lumo-Vane 3300A", PageTemplate(6001),
                                "uv", log);
    }
    env.ui.Sheet({act::Cancel()});
    sheet.DoModal();
    std::vector<std::u16string> expected = c.tabs;
    // Only the first page's caption has a key, so only tab 0 changes. The start page 2 holds only
    // with three tabs: "Halvane open" and "LumoVane A open" start at 2, every other case at 0.
    expected[0] = u"Kommunikation";
    EXPECT_EQ(env.ui.Log().back().tabs, expected) << c.what;
    EXPECT_EQ(env.ui.Log().back().startPage, c.tabs.size() > 2 ? 2 : 0) << c.what;
  }
  EXPECT_TRUE(env.ui.Consumed()) << env.ui.Report();
}

}  // namespace
