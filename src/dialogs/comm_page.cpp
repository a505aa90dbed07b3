// The communications page: its two dialog resources and its handlers.
#include "dialogs/comm_page.h"

#include <string>
#include <vector>

#include "core/localisation.h"
#include "core/text.h"
#include "platform/serial.h"

namespace {

using form::Control;
using form::Kind;

struct Row {
  int labelId;
  std::u16string_view label;
  int comboId;
  std::int16_t y;       // the combo's top; its label stands two units lower
  std::int16_t listCy;  // the combo's height including its drop-down list
  std::uint32_t style;
  std::vector<std::u16string_view> items;
};

// Labels at x = 7, 98 wide; combos at x = 111, 48 wide.
form::DialogTemplate MakeTemplate(int dialogId, std::u16string_view caption, std::int16_t cx,
                                  std::int16_t cy, const std::vector<Row>& rows) {
  form::DialogTemplate t;
  t.id = dialogId;
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  for (const Row& r : rows) {
    t.controls.push_back(Control{r.labelId,
                                 Kind::Label,
                                 r.label,
                                 7,
                                 static_cast<std::int16_t>(r.y + 2),
                                 98,
                                 8,
                                 form::kNone,
                                 {}});
    t.controls.push_back(Control{r.comboId, Kind::Combo, u"", 111, r.y, 48, r.listCy,
                                 form::kDropList | form::kGroup | r.style, r.items});
  }
  return t;
}

const std::vector<std::u16string_view> kBaudItems = {
    u"110",   u"300",   u"1200",   u"2400",   u"4800",   u"9600",  u"19200",
    u"38400", u"57600", u"115200", u"230400", u"460800", u"921600"};
const std::vector<std::u16string_view> kDataBitsItems = {u"5", u"6", u"7", u"8"};
const std::vector<std::u16string_view> kParityItems = {u"Even", u"Odd", u"None"};
const std::vector<std::u16string_view> kStopBitsItems = {u"1", u"1.5", u"2"};

constexpr int kDataBitsDefaultItem = 3;  // "8"
constexpr int kParityDefaultItem = 2;    // "None"
constexpr int kStopBitsDefaultItem = 0;  // "1"
constexpr char kParityCodes[] = {'E', 'O', 'N'};

// Selects the first item that begins with `stored`, ignoring case; none when
// nothing begins with it. An empty stored value matches nothing, so a blank
// field stays blank instead of taking the first item.
void SelectByPrefix(form::Form& form, int id, std::u16string_view stored) {
  int match = -1;
  if (!stored.empty()) {
    const int n = form.ItemCount(id);
    for (int i = 0; i < n && match < 0; ++i) {
      if (text::StartsWithNoCase(form.ItemText(id, i), stored)) match = i;
    }
  }
  form.Select(id, match);
}

// Stored single-byte text up to its first zero byte; the field need not hold one.
std::u16string StoredText(const char* field, std::size_t size) {
  std::u16string out;
  for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(field[i])));
  }
  return out;
}

// A bit-rate item as a number; false for text that is not one.
bool ParseRate(std::u16string_view s, std::int32_t& value) {
  if (s.empty() || s.size() > 9) return false;
  std::int32_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  value = v;
  return true;
}

}  // namespace

const form::DialogTemplate& SetupDlgTemplate() {
  static const form::DialogTemplate t =
      MakeTemplate(1003, u"Communications Setup", 203, 140,
                   {
                       {1033, u"Communications Port:", kPortList, 17, 63, form::kSorted, {}},
                       {1034, u"Bits per second", kBaudList, 36, 87, form::kNone, kBaudItems},
                       {1035, u"Data bits:", kDataBitsList, 55, 60, form::kSorted, kDataBitsItems},
                       {1036, u"Parity", kParityList, 74, 41, form::kNone, kParityItems},
                       {1037, u"Stop bits", kStopBitsList, 93, 49, form::kNone, kStopBitsItems},
                   });
  return t;
}

const form::DialogTemplate& CommunicationSetupDlgTemplate() {
  static const form::DialogTemplate t =
      MakeTemplate(9001, u"Communication Setup", 222, 119,
                   {
                       {1001, u"Communications Port:", kPortList, 9, 63, form::kSorted, {}},
                       {1002, u"Bits per second:", kBaudList, 28, 87, form::kNone, kBaudItems},
                       {1003, u"Data bits:", kDataBitsList, 47, 60, form::kSorted, kDataBitsItems},
                       {1004, u"Parity:", kParityList, 66, 41, form::kNone, kParityItems},
                       {1005, u"Stop bits:", kStopBitsList, 85, 49, form::kNone, kStopBitsItems},
                   });
  return t;
}

CommunicationsPage::CommunicationsPage(DriverContext& context, PortSettings& port,
                                       const form::DialogTemplate& dialogTemplate,
                                       int defaultBaudItem)
    : context_(context),
      port_(port),
      template_(dialogTemplate),
      defaultBaudItem_(defaultBaudItem) {}

void CommunicationsPage::OnInit(form::Form& form) {
  context_.texts.LocalizeDialog(template_.id, form);

  // The port list is built afresh at every showing.
  form.ResetItems(kPortList);
  std::vector<std::u16string> names;
  context_.serial.EnumeratePorts(names);
  for (const std::u16string& name : names) {
    // A name the record cannot hold whole would be stored cut, naming
    // another port (ttyXRUSB10 as ttyXRUSB1): such ports are not offered.
    if (name.size() >= std::size(port_.portName)) continue;
    form.AddItem(kPortList, name);
  }

  const std::u16string portName = PortName(port_);
  if (portName.empty()) {
    form.Select(kPortList, 0);
    form.Select(kBaudList, defaultBaudItem_);
    form.Select(kDataBitsList, kDataBitsDefaultItem);
    form.Select(kParityList, kParityDefaultItem);
    form.Select(kStopBitsList, kStopBitsDefaultItem);
    return;
  }
  SelectByPrefix(form, kPortList, portName);
  SelectByPrefix(form, kBaudList, text::FromInt(port_.baudRate));
  SelectByPrefix(form, kDataBitsList, StoredText(&port_.dataBits, 1));
  SelectByPrefix(form, kParityList, StoredText(&port_.parity, 1));
  // stopBits may fill all four bytes without a terminating zero.
  SelectByPrefix(form, kStopBitsList, StoredText(port_.stopBits, sizeof port_.stopBits));
}

void CommunicationsPage::OnOk(form::Form& form) {
  if (const int sel = form.Selection(kPortList); sel >= 0) {
    // Cut to the field's 9 units; the field always stays terminated.
    text::CopyToField(form.ItemText(kPortList, sel), port_.portName, std::size(port_.portName));
  }
  if (const int sel = form.Selection(kBaudList); sel >= 0) {
    std::int32_t rate = 0;
    if (ParseRate(form.ItemText(kBaudList, sel), rate)) port_.baudRate = rate;
  }
  if (const int sel = form.Selection(kDataBitsList); sel >= 0) {
    const std::u16string bits = form.ItemText(kDataBitsList, sel);
    if (!bits.empty() && bits[0] < 0x80) port_.dataBits = static_cast<char>(bits[0]);
  }
  if (const int sel = form.Selection(kParityList); sel >= 0 && sel < 3) {
    port_.parity = kParityCodes[sel];
  }
  if (const int sel = form.Selection(kStopBitsList); sel >= 0) {
    const std::u16string stop = form.ItemText(kStopBitsList, sel);
    // At most three characters and the terminating zero; the bytes after it
    // keep what they held, as with any text copy into a record field.
    std::size_t i = 0;
    for (; i < stop.size() && i + 1 < sizeof port_.stopBits; ++i) {
      port_.stopBits[i] = stop[i] < 0x100 ? static_cast<char>(stop[i]) : '?';
    }
    port_.stopBits[i] = '\0';
  }
}
