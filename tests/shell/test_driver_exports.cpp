// The test plug-in TestDriver: the test family behind the thirteen exports,
// talking to a fake instrument on an in-memory port "SIM1", so loaders and the
// host program can be tested without hardware.
#include "core/application.h"
#include "core/export_definitions.h"
#include "fake_instrument.h"
#include "instrument_driver.h"
#include "platform/clock.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/ui.h"
#include "test_family.h"

namespace {

// The instrument lives in the library, on a line whose time is virtual so a
// silent instrument costs no real waiting.
struct SimulatedLine {
  SimulatedLine() {
    serial.AddPort(u"SIM1", &instrument);
    // A host polling for an operator-started measurement gets it at the third poll.
    instrument.pollsBeforeStart = 3;
#ifdef TEST_DRIVER_LATE_MEASURE
    // An instrument still busy when Instrument_Measure returns: the third poll collects.
    instrument.lateMeasurePolls = 3;
#endif
  }
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  FakeInstrument instrument;
};

class CTestDriverApp : public ApplicationObject {
 public:
  explicit CTestDriverApp(Localisation& texts) : ApplicationObject(texts, kTestBaseLiteral) {}
};

constexpr ExportTable kTable{
    .baseLiteral = kTestBaseLiteral,
    .configureStartPage = 1,
    .modelLimit = 20,
    .loWavelength = CTestFamily::kLoNm,
    .hiWavelength = CTestFamily::kHiNm,
    .reflectance = true,
};

// Load order: language state, line, context, application, family; unload reverses it.
Localisation language(TestBuiltInStrings());
SimulatedLine line;
DriverContext context{line.serial, plat::SystemUi(), plat::SystemClock(), language};
CTestDriverApp application(language);
CTestFamily family(context, TestDefaults(u"SIM1"));

}  // namespace

DRIVER_DEFINE_EXPORTS(family, kTable)
