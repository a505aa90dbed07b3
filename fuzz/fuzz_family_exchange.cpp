// Fuzz target for whole exchanges: a family operation runs on the in-memory
// line against an instrument that answers each host write with the next
// piece of the fuzzer's data (silence once it is used up), in virtual time,
// with an operator who answers every box with its default button.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "core/context.h"
#include "core/instrument_error.h"
#include "core/localisation.h"
#include "halvane/halvane_family.h"
#include "halvane/halvane_strings.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/lumovane_strings.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "tvk/tvk_family.h"
#include "tvk/tvk_strings.h"

namespace {

// Answers write n with piece n of the input: a length byte, then that many bytes.
class FuzzedInstrument : public plat::test::LinePeer {
 public:
  FuzzedInstrument(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void OnReceive(const std::uint8_t*, std::size_t, plat::test::LineEnd& line) override {
    if (at_ >= size_) return;
    const std::size_t declared = data_[at_++];
    const std::size_t length = std::min(declared, size_ - at_);
    // Every fourth piece comes in after a pause, so some answers land late.
    const std::uint64_t delayMs = (++pieces_ % 4 == 0) ? 1500 : 0;
    if (length > 0) line.Send(data_ + at_, length, delayMs);
    at_ += length;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  int pieces_ = 0;
};

void SetPort(PortSettings& p) {
  p = PortSettings{};
  p.portName[0] = u'C';
  p.portName[1] = u'O';
  p.portName[2] = u'M';
  p.portName[3] = u'1';
  p.baudRate = 9600;
  p.parity = 'N';
  p.dataBits = '8';
  p.stopBits[0] = '1';
}

// Opens the port as a connected family has it, then runs operation `op`.
template <class Family>
void Run(Family& family, int op) {
  SetPort(family.settings.port);
  if (op == 0) {
    if constexpr (std::is_same_v<Family, CHalvaneFamily>) {
      (void)family.Initialize('r');
    } else {
      // A failed identification request of LumoVane leaves Initialize as the
      // error; the export layer stops it there (tested with the exports).
      try {
        (void)family.Initialize();
      } catch (const InstrumentException&) {
        if constexpr (std::is_same_v<Family, CTVK62Family>) std::abort();
      }
    }
    return;
  }
  if (!family.port.Open(family.settings.port)) std::abort();
  switch (op) {
    case 1:
      (void)family.Calibrate();
      break;
    case 2:
      (void)family.Measure();
      break;
    default:
      (void)family.IsDataAvailable();
      break;
  }
  float out[kSpectrumSlots];
  (void)family.GetReflectances(out);
}

}  // namespace

// Input: selector byte (family in bits 0-1, operation in bits 2-3), then the answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int which = data[0] & 3;
  const int op = (data[0] >> 2) & 3;
  // The answers on the heap with exactly their size.
  const std::size_t answersSize = size - 1;
  auto answers = std::make_unique<std::uint8_t[]>(answersSize + (answersSize == 0));
  std::copy(data + 1, data + size, answers.get());

  plat::test::FakeClock clock;
  plat::test::MemorySerial serial(clock);
  plat::test::ScriptedUi ui;
  ui.AnswerOkBoxes(true);
  for (int i = 0; i < 8; ++i) ui.Box(u"OK");
  FuzzedInstrument instrument(answers.get(), answersSize);
  serial.AddPort(u"COM1", &instrument);
  if (which == 0) {
    Localisation texts{TvkBuiltInStrings()};
    DriverContext context{serial, ui, clock, texts};
    CTVK62Family family(context);
    Run(family, op);
  } else if (which == 1) {
    Localisation texts{HalvaneBuiltInStrings()};
    DriverContext context{serial, ui, clock, texts};
    CHalvaneFamily family(context);
    family.settings.SelectCondition('R', 'N', 'B');
    Run(family, op);
  } else {
    Localisation texts{LumoVaneBuiltInStrings()};
    DriverContext context{serial, ui, clock, texts};
    CLumoVaneFamily family(context,
                           which == 2 ? CLumoVaneFamily::kBaseModel : CLumoVaneFamily::kAVariant);
    family.settings.specularSelection = 'B';
    Run(family, op);
  }
  return 0;
}
