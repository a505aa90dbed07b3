// The shell tests' tiny instrument family.
#include "test_family.h"

#include <cstdlib>
#include <cstring>

#include "core/instrument_error.h"
#include "core/text.h"
#include "platform/ui.h"

namespace {

// Ids are what LoadLocalString looks up: 3 marks an incomplete reply, 9 and 8 are the calibration
// prompt and its caption, and 10 reports success.
constexpr BuiltInString kStrings[] = {
    {3, u"Data from instrument was incomplete"},
    {7, u"Configuration"},
    {8, u"Calibration"},
    {9, u"Place Instrument on White Reference"},
    {10, u"Calibration Succeeded"},
    {12, u"Instrument Error"},
    {26, u"Can not open commnuications port.  Check Communications port settings."},
    {27, u"The wrong instrument is connected for this driver."},
    {28,
     u"The instrument is not responding.  Make sure the instrument is connected and powered "
     u"on or check communications port settings."},
};

// Reply lines end in CR; a longer reply than this is garbage.
constexpr int kReplyLimit = 64;
// The wait passed to each reply read in Transact.
constexpr int kReplyWaitMs = 500;

// Pages with no controls; the id is the key LocalizeDialog uses.
const form::DialogTemplate kCommPage{
    .id = 9901, .caption = u"Communication Setup", .cx = 200, .cy = 100, .controls = {}};
const form::DialogTemplate kStatusPage{
    .id = 9902, .caption = u"Current Status", .cx = 200, .cy = 100, .controls = {}};

// Shows a fixed template and localises it when the page opens.
class TemplatePage : public form::DialogLogic {
 public:
  TemplatePage(DriverContext& context, const form::DialogTemplate& dialog)
      : context_(context), template_(dialog) {}
  const form::DialogTemplate& Template() const override { return template_; }
  void OnInit(form::Form& form) override { context_.texts.LocalizeDialog(template_.id, form); }

 private:
  DriverContext& context_;
  // Held by reference, so the template must outlive the page; both templates here are
  // namespace-scope constants.
  const form::DialogTemplate& template_;
};

}  // namespace

// An empty name leaves the record all zero (not configured); otherwise it is 9600 baud with no
// parity, 8 data bits and 1 stop bit, stored as characters.
TestSettings TestDefaults(std::u16string_view portName) {
  TestSettings record{};
  if (!portName.empty()) {
    text::CopyToField(portName, record.port.portName, std::size(record.port.portName));
    record.port.baudRate = 9600;
    record.port.parity = 'N';
    record.port.dataBits = '8';
    record.port.stopBits[0] = '1';
  }
  return record;
}

std::span<const BuiltInString> TestBuiltInStrings() {
  return kStrings;
}

TestSheet::TestSheet(DriverContext& context, std::u16string caption, int startPage, bool portOpen)
    : context_(context), caption_(std::move(caption)), startPage_(startPage) {
  // Page 0 is always the communications page; the status page is added only when the port is open,
  // so PageCount is 1 or 2.
  pages_.push_back(std::make_unique<TemplatePage>(context, kCommPage));
  if (portOpen) pages_.push_back(std::make_unique<TemplatePage>(context, kStatusPage));
}

int TestSheet::DoModal() {
  return context_.ui.RunSheet(*this);
}

CTestFamily::CTestFamily(DriverContext& context, const TestSettings& defaults)
    : FamilyBase(context, u"TESTDRV", defaults) {}

bool CTestFamily::Initialize() {
  return ConnectFamily(*this, rules);
}

std::unique_ptr<TestSheet> CTestFamily::BuildSheet(const std::u16string& title, int startPage) {
  // The port state is read now, so the sheet's pages are fixed while it is shown.
  return std::make_unique<TestSheet>(context, title, startPage, port.IsOpen());
}

std::string CTestFamily::Transact(const std::string& command) {
  const std::string frame = command + "\r";
  // Purging first drops stale bytes, so the reply read next belongs to this command.
  port.Purge();
  port.Write(frame.data(), frame.size());
  std::uint8_t reply[kReplyLimit];
  // Reads up to 64 bytes, stopping at CR; "OK\r" gives count 3 and returns "OK".
  const int count = port.Read(kReplyWaitMs, kReplyLimit, "\r", reply);
  // No bytes, or 64 bytes with no CR, counts as an incomplete reply.
  if (count == 0 || reply[count - 1] != '\r') {
    throw InstrumentException{context.texts.LoadLocalString(3), text::Widen(command)};
  }
  return std::string(reinterpret_cast<const char*>(reply), static_cast<std::size_t>(count - 1));
}

bool CTestFamily::WakeInstrument() {
  try {
    // Any missing or incomplete reply becomes false rather than an exception.
    return Transact("W") == "OK";
  } catch (const InstrumentException&) {
    return false;
  }
}

Identification CTestFamily::IdentifyInstrument() {
  std::string reply;
  try {
    reply = Transact("I");
  } catch (const InstrumentException&) {
    return Identification::kNoAnswer;
  }
  // "ID <model> <serial>"
  if (reply.rfind("ID ", 0) != 0) return Identification::kNoAnswer;
  const std::string rest = reply.substr(3);
  const std::size_t blank = rest.find(' ');
  const std::string model = rest.substr(0, blank);
  // "ID TST 42" gives model "TST" and serial "42"; "ID TST" gives an empty serial.
  const std::string serial = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
  // Model and serial are stored even when the instrument turns out to be the wrong one.
  reportedModel = text::Widen(model);
  text::CopyToField(text::Widen(serial), settings.serialNumber, std::size(settings.serialNumber));
  return model == "TST" ? Identification::kRight : Identification::kWrong;
}

void CTestFamily::StoreSpectrum(const std::string& reply) {
  // "S <base>": slot k of row 0 holds base + k inside the family's range.
  const int base = std::atoi(reply.c_str() + 2);
  // Only slots for 400-700 nm are written; slots outside that range keep their earlier values.
  for (int nm = kLoNm; nm <= kHiNm; nm += kSpectrumStepNm) {
    const int slot = (nm - kSpectrumFirstNm) / kSpectrumStepNm;
    results[static_cast<std::size_t>(slot)] = static_cast<float>(base + slot);
  }
  ++settings.measurements;
  dataAvailable = true;
}

bool CTestFamily::Calibrate() {
  // Cancel at the prompt returns false without sending anything to the instrument.
  if (!PromptOkCancel(context, 9, 8)) return false;
  try {
    (void)Transact("W");
  } catch (const InstrumentException& error) {
    ShowInstrumentError(context, error.message);
    return false;
  }
  ShowMessage(context, context.texts.LoadLocalString(10), baseName);
  return true;
}

bool CTestFamily::Measure() {
  try {
    const std::string reply = Transact("M");
    // A reply that is not a spectrum fails without showing an error box.
    if (reply.rfind("S ", 0) != 0) return false;
    StoreSpectrum(reply);
    return true;
  } catch (const InstrumentException& error) {
    ShowInstrumentError(context, error.message);
    return false;
  }
}

bool CTestFamily::IsDataAvailable() {
  // A reply without the "S " prefix stores nothing, so the answer depends on whether an earlier
  // poll already stored data.
  return Poll([&] {
    try {
      const std::string reply = Transact("P");
      if (reply.rfind("S ", 0) == 0) StoreSpectrum(reply);
    } catch (const InstrumentException& error) {
      // The box runs a message loop: the host may poll again meanwhile.
      ShowMessage(context, error.message, error.command);
    }
  });
}

int CTestFamily::GetConfigString(char* config) {
  // Writes four bytes ("RIL" and its terminator) and returns the length without the terminator, so
  // the caller's buffer must hold at least four bytes.
  std::memcpy(config, "RIL", 4);
  return 3;
}
