// The Halvane450 plug-in: the library's static objects and its thirteen exports.
#include <optional>

#include "core/application.h"
#include "core/context.h"
#include "core/export_definitions.h"
#include "core/localisation.h"
#include "core/wire_trace.h"
#include "halvane/halvane_export_table.h"
#include "halvane/halvane_family.h"
#include "halvane/halvane_strings.h"
#include "instrument_driver.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/ui.h"

namespace {

// Loads no language at start-up: the first Instrument_Initialize does, unless
// Instrument_SetLanguage came first.
class CHalvane450App : public ApplicationObject {
 public:
  explicit CHalvane450App(Localisation& texts) : ApplicationObject(texts, std::nullopt) {}
};

// Built in this order at load and destroyed in reverse at unload: the
// language state, the trace and the context, the application object, the
// family.
Localisation gTexts(HalvaneBuiltInStrings());
// The wire trace sees every box through the operator it wraps.
WireTrace gTrace(u"Halvane450");
TracedUi gUi(plat::SystemUi(), gTrace);
DriverContext gContext{plat::SystemSerial(), gUi, plat::SystemClock(), gTexts, &gTrace};
CHalvane450App gApp(gTexts);
CHalvaneFamily gFamily(gContext);

}  // namespace

DRIVER_DEFINE_EXPORTS(gFamily, kHalvaneExportTable, kHalvaneIdentity)
