// The communications page: resources, preselection, OK handler, relabelling.
#include "dialogs/comm_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "dialog_env.h"
#include "dialogs/configure_sheet.h"

namespace {

using dialogs_test::DialogEnv;
namespace act = plat::test::act;

// Builds a record from zero so that every byte not set stays zero. At most nine name units are
// copied, so the name always keeps a terminating zero. The stop-bits text is copied into its four
// bytes without adding a zero: "1.5" fills three bytes and the fourth stays zero, while a
// four-character text fills all four.
PortSettings Port(std::u16string_view name, std::int32_t baud, char parity, char data,
                  std::string_view stop) {
  PortSettings p{};
  for (std::size_t i = 0; i < name.size() && i < 9; ++i) p.portName[i] = name[i];
  p.baudRate = baud;
  p.parity = parity;
  p.dataBits = data;
  std::memcpy(p.stopBits, stop.data(), std::min<std::size_t>(stop.size(), 4));
  return p;
}

// Each test gets a fresh environment and an all-zero port record. Ports sets the names that the
// fake serial enumeration reports to the page.
struct PageTest : ::testing::Test {
  DialogEnv env;
  PortSettings port{};

  void Ports(std::vector<std::u16string> names) { env.serial.SetEnumeration(std::move(names)); }
};

// Both communication dialogs put their five combo and label pairs at the same x positions and
// widths; only the rows' y positions differ. Each label sits 2 units below its combo's top. listCy
// is the combo's height, which the table sets per row. Both baud lists hold 13 rates, and the two
// "Bits per second" labels differ only by a trailing colon.
TEST(CommPageResources, LayoutOfBothDialogs) {
  struct Row {
    int combo, label, y, listCy;
  };
  struct Case {
    const form::DialogTemplate* t;
    int id, cx, cy;
    std::u16string_view caption;
    std::vector<Row> rows;
  } cases[] = {
      {&SetupDlgTemplate(),
       1003,
       203,
       140,
       u"Communications Setup",
       {{1011, 1033, 17, 63},
        {1014, 1034, 36, 87},
        {1015, 1035, 55, 60},
        {1016, 1036, 74, 41},
        {1017, 1037, 93, 49}}},
      {&CommunicationSetupDlgTemplate(),
       9001,
       222,
       119,
       u"Communication Setup",
       {{1011, 1001, 9, 63},
        {1014, 1002, 28, 87},
        {1015, 1003, 47, 60},
        {1016, 1004, 66, 41},
        {1017, 1005, 85, 49}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t->id, c.id);
    EXPECT_EQ(c.t->cx, c.cx);
    EXPECT_EQ(c.t->cy, c.cy);
    EXPECT_EQ(c.t->caption, c.caption);
    EXPECT_EQ(c.t->font, u"MS Sans Serif");
    EXPECT_EQ(c.t->pointSize, 8);
    for (const Row& r : c.rows) {
      const form::Control* combo = c.t->Find(r.combo);
      const form::Control* label = c.t->Find(r.label);
      ASSERT_NE(combo, nullptr);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(combo->kind, form::Kind::Combo);
      EXPECT_TRUE(combo->style & form::kDropList);
      EXPECT_EQ(combo->x, 111);
      EXPECT_EQ(combo->y, r.y);
      EXPECT_EQ(combo->cx, 48);
      EXPECT_EQ(combo->cy, r.listCy);
      // Only the port and data-bits lists are sorted. The parity list keeps its resource order
      // (Even, Odd, None), as the relabelling test shows.
      const bool sorted = r.combo == kPortList || r.combo == kDataBitsList;
      EXPECT_EQ((combo->style & form::kSorted) != 0, sorted) << r.combo;
      EXPECT_EQ(label->x, 7);
      EXPECT_EQ(label->y, r.y + 2);
      EXPECT_EQ(label->cx, 98);
    }
    EXPECT_EQ(c.t->Find(kBaudList)->items.size(), 13u);
  }
  EXPECT_EQ(SetupDlgTemplate().Find(1034)->text, u"Bits per second");
  EXPECT_EQ(CommunicationSetupDlgTemplate().Find(1002)->text, u"Bits per second:");
}

// A zeroed record counts as a first configuration. Each page then preselects the first port and
// its driver's default baud item, and OK writes those choices into the record. The three drivers
// differ only in template and default rate (19200 for Halvane450, 9600 for the other two).
TEST_F(PageTest, PortsAreSortedAndAFirstConfigurationTakesEachDriversDefaults) {
  Ports({u"COM1", u"COM2", u"COM10"});
  struct Case {
    const char* driver;
    int defaultBaudItem;
    const form::DialogTemplate* t;
    std::u16string_view rate;
    std::int32_t baud;
  } cases[] = {
      {"Halvane450", SetupDlg::kHalvaneDefaultBaudItem, &SetupDlgTemplate(), u"19200", 19200},
      {"LumoVane3300", SetupDlg::kLumoVaneDefaultBaudItem, &SetupDlgTemplate(), u"9600", 9600},
      {"TVK62_124", CCommunicationSetupDlg::kDefaultBaudItem, &CommunicationSetupDlgTemplate(),
       u"9600", 9600},
  };
  for (const Case& c : cases) {
    // The record is reset before each case so every driver starts from a first configuration
    // rather than from the previous case's result.
    port = PortSettings{};
    CConfigure sheet(env.context, u"Test", 0, kTvkSheet);
    sheet.Add<CommunicationsPage>(true, env.context, port, *c.t, c.defaultBaudItem);
    env.ui.Sheet({act::Ok()});
    ASSERT_EQ(sheet.DoModal(), form::kIdOk);
    const plat::test::WindowView& v = *env.ui.Log().back().Page(0);
    // The sort is by text, so "COM10" comes before "COM2".
    EXPECT_EQ(v.Items(kPortList), (std::vector<std::u16string>{u"COM1", u"COM10", u"COM2"}));
    EXPECT_EQ(v.SelectedText(kPortList), u"COM1") << c.driver;
    EXPECT_EQ(v.SelectedText(kBaudList), c.rate) << c.driver;
    EXPECT_EQ(v.SelectedText(kDataBitsList), u"8") << c.driver;
    EXPECT_EQ(v.SelectedText(kParityList), u"None") << c.driver;
    EXPECT_EQ(v.SelectedText(kStopBitsList), u"1") << c.driver;
    EXPECT_EQ(std::u16string(port.portName), u"COM1") << c.driver;
    EXPECT_EQ(port.baudRate, c.baud) << c.driver;
    EXPECT_EQ(port.parity, 'N') << c.driver;
    EXPECT_EQ(port.dataBits, '8') << c.driver;
    EXPECT_STREQ(port.stopBits, "1") << c.driver;
  }
  EXPECT_TRUE(env.ui.Consumed()) << env.ui.Report();
}

// Each stored value selects the first item whose text begins with it, ignoring case. "COM1"
// selects "COM10", "com2" selects "COM2" and 'n' selects "None". In the last case nothing matches,
// so every list is left without a selection and shows empty text.
TEST_F(PageTest, StoredValuesSelectTheFirstItemBeginningWithThem) {
  Ports({u"COM10", u"COM2"});
  struct Case {
    PortSettings stored;
    std::u16string_view port, rate, data, parity, stop;
  } cases[] = {
      {Port(u"COM1", 115200, 'E', '7', "1.5"), u"COM10", u"115200", u"7", u"Even", u"1.5"},
      {Port(u"com2", 110, 'O', '5', "1"), u"COM2", u"110", u"5", u"Odd", u"1"},
      {Port(u"COM2", 1200, 'n', '8', "2"), u"COM2", u"1200", u"8", u"None", u"2"},
      {Port(u"COM7", 14400, 'X', '9', "3"), u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    port = c.stored;
    CConfigure sheet(env.context, u"Test", 0, kTvkSheet);
    sheet.Add<CCommunicationSetupDlg>(true, env.context, port);
    env.ui.Sheet({act::Ok()});
    ASSERT_EQ(sheet.DoModal(), form::kIdOk);
    const plat::test::WindowView& v = *env.ui.Log().back().Page(0);
    const std::string what = std::to_string(c.stored.baudRate);
    EXPECT_EQ(v.SelectedText(kPortList), c.port) << what;
    EXPECT_EQ(v.SelectedText(kBaudList), c.rate) << what;
    EXPECT_EQ(v.SelectedText(kDataBitsList), c.data) << what;
    EXPECT_EQ(v.SelectedText(kParityList), c.parity) << what;
    EXPECT_EQ(v.SelectedText(kStopBitsList), c.stop) << what;
    // OK writes back what is shown; lists without a selection keep the stored value.
    PortSettings expected = c.stored;
    // OK changes only what differs from the stored text. In the first case "COM1" becomes "COM10"
    // and in the second "com2" becomes "COM2". The lower-case 'n' becomes 'N'. In the unmatched
    // case the record stays exactly as stored.
    if (!c.port.empty()) text::CopyToField(c.port, expected.portName, 10);
    if (c.stored.parity == 'n') expected.parity = 'N';
    EXPECT_EQ(std::memcmp(&expected, &port, sizeof port), 0) << what;
  }
  EXPECT_TRUE(env.ui.Consumed()) << env.ui.Report();
}

TEST_F(PageTest, EverySelectionIsWrittenOnOk) {
  Ports({u"COM1", u"COM4"});
  port = Port(u"COM1", 9600, 'N', '8', "1");
  CConfigure sheet(env.context, u"Test", 0, kTvkSheet);
  sheet.Add<SetupDlg>(true, env.context, port, SetupDlg::kHalvaneDefaultBaudItem);
  // Index 12 is the last of the 13 rates; the expected record shows that it is 921600. "com4"
  // selects COM4 regardless of case.
  env.ui.Sheet({act::Select(kPortList, u"com4"), act::Select(kBaudList, 12),
                act::Select(kDataBitsList, u"6"), act::Select(kParityList, u"Odd"),
                act::Select(kStopBitsList, u"2"), act::Ok()});
  ASSERT_EQ(sheet.DoModal(), form::kIdOk);
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  const PortSettings expected = Port(u"COM4", 921600, 'O', '6', "2");
  EXPECT_EQ(std::memcmp(&expected, &port, sizeof port), 0);
}

// With no ports to offer, the list has no selection and the name stays empty. The other fields
// still receive the defaults; baud, for example, becomes 9600.
TEST_F(PageTest, NoPortsLeavesThePortNameEmpty) {
  Ports({});
  CConfigure sheet(env.context, u"Test", 0, kTvkSheet);
  sheet.Add<CCommunicationSetupDlg>(true, env.context, port);
  env.ui.Sheet({act::Ok()});
  ASSERT_EQ(sheet.DoModal(), form::kIdOk);
  EXPECT_EQ(env.ui.Log().back().Page(0)->Selection(kPortList), -1);
  EXPECT_EQ(port.portName[0], u'\0');
  EXPECT_EQ(port.baudRate, 9600);
}

// The record holds ten name units, and one of them is kept for the zero. "ttyXRUSB10" is ten units
// long and the third name is longer still, so only "ttyXRUSB1" is listed.
TEST_F(PageTest, PortNamesTooLongForTheRecordAreNotOffered) {
  // Nine units fit; ten would be stored cut into another port's name.
  Ports({u"ttyXRUSB10", u"ttyXRUSB1", u"ttyUSB_serial_0123"});
  port.baudRate = 777;  // a value after the name that must survive
  CConfigure sheet(env.context, u"Test", 0, kTvkSheet);
  sheet.Add<CCommunicationSetupDlg>(true, env.context, port);
  env.ui.Sheet({act::Ok()});
  ASSERT_EQ(sheet.DoModal(), form::kIdOk);
  EXPECT_EQ(env.ui.Log().back().Page(0)->Items(kPortList),
            (std::vector<std::u16string>{u"ttyXRUSB1"}));
  EXPECT_EQ(std::u16string(port.portName), u"ttyXRUSB1");
  // The tenth unit stays zero, so the name remains terminated inside its field.
  EXPECT_EQ(port.portName[9], u'\0');
}

// A shorter choice overwrites only its own text and one zero. "ttyUSB12" replaced by "COM1" leaves
// "B12" and its zero in units 5 to 8. Stop bits "1.5" replaced by "1" gives the bytes '1', 0, '5',
// 0.
TEST_F(PageTest, ShorterChoicesWriteTextAndZeroAndKeepTheBytesAfter) {
  Ports({u"COM1", u"ttyUSB12"});
  port = Port(u"ttyUSB12", 9600, 'N', '8', "1.5");
  env.ui.Sheet({act::Select(kPortList, u"COM1"), act::Select(kStopBitsList, u"1"), act::Ok()});
  CConfigure sheet(env.context, u"Test", 0, kTvkSheet);
  sheet.Add<CCommunicationSetupDlg>(true, env.context, port);
  ASSERT_EQ(sheet.DoModal(), form::kIdOk);
  ASSERT_TRUE(env.ui.Consumed()) << env.ui.Report();
  EXPECT_EQ(std::u16string(port.portName, 9), std::u16string(u"COM1\0B12\0", 9));
  EXPECT_EQ(std::string(port.stopBits, 4), std::string("1\0"
                                                       "5\0",
                                                       4));
}

// "1.55" fills all four bytes and has no zero. It is read only within those bytes and matches no
// item. OK therefore writes nothing, and the whole record stays the same byte for byte, padding
// included.
TEST_F(PageTest, UnterminatedStopBitsAreReadWithinTheirFourBytes) {
  Ports({u"COM1"});
  port = Port(u"COM1", 9600, 'N', '8', "1.5");
  port.stopBits[3] = '5';  // "1.55" with no terminating zero
  port.padding[0] = 'X';
  const PortSettings before = port;
  CConfigure sheet(env.context, u"Test", 0, kTvkSheet);
  sheet.Add<CCommunicationSetupDlg>(true, env.context, port);
  env.ui.Sheet({act::Ok()});
  ASSERT_EQ(sheet.DoModal(), form::kIdOk);
  EXPECT_EQ(env.ui.Log().back().Page(0)->Selection(kStopBitsList), -1);
  EXPECT_EQ(std::memcmp(&before, &port, sizeof port), 0);
}

// The [Dialog1003] section renames the tab caption and controls by their ids. Controls the file
// does not list, such as 1037, keep the resource text. List items are never translated.
TEST_F(PageTest, ControlsAreRelabelledFromTheLanguageFile) {
  Ports({u"COM1"});
  env.UseGerman(u"HALVANE",
                u"[Dialog1003]\nCaption=Schnittstelle\n1033=Anschluss:\n1036=Parit\u00e4t\n");
  CConfigure sheet(env.context, u"Test", 0, kHalvaneSheet);
  sheet.Add<SetupDlg>(true, env.context, port, SetupDlg::kHalvaneDefaultBaudItem);
  env.ui.Sheet({act::Cancel()});
  sheet.DoModal();
  const plat::test::Record& shown = env.ui.Log().back();
  EXPECT_EQ(shown.tabs.at(0), u"Schnittstelle");
  EXPECT_EQ(shown.Page(0)->Text(1033), u"Anschluss:");
  EXPECT_EQ(shown.Page(0)->Text(1036), u"Parit\u00e4t");
  EXPECT_EQ(shown.Page(0)->Text(1037), u"Stop bits");
  EXPECT_EQ(shown.Page(0)->Items(kParityList),
            (std::vector<std::u16string>{u"Even", u"Odd", u"None"}));
}

}  // namespace
