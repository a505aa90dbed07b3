// The LumoVane3300 plug-in: the library's static objects and its thirteen exports.
// Built with LUMOVANE_A_VARIANT=1 it is the LumoVane3300A plug-in: the same
// family named "Lumo-Vane 3300A" (its own settings file, the same language base).
#include "core/application.h"
#include "core/context.h"
#include "core/export_definitions.h"
#include "core/localisation.h"
#include "core/wire_trace.h"
#include "instrument_driver.h"
#include "lumovane/lumovane_export_table.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/lumovane_strings.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/ui.h"

namespace {

class CLumoVane3300App : public ApplicationObject {
 public:
  explicit CLumoVane3300App(Localisation& texts)
      : ApplicationObject(texts, kLumoVaneLanguageBase) {}
};

// Built in this order at load and destroyed in reverse at unload: the
// language state, the trace and the context, the application object, the
// family.
Localisation gTexts(LumoVaneBuiltInStrings());
// The wire trace sees every box through the operator it wraps.
WireTrace gTrace(LUMOVANE_A_VARIANT ? u"LumoVane3300A" : u"LumoVane3300");
TracedUi gUi(plat::SystemUi(), gTrace);
DriverContext gContext{plat::SystemSerial(), gUi, plat::SystemClock(), gTexts, &gTrace};
CLumoVane3300App gApp(gTexts);
CLumoVaneFamily gFamily(gContext, LUMOVANE_A_VARIANT ? CLumoVaneFamily::kAVariant
                                                     : CLumoVaneFamily::kBaseModel);

}  // namespace

DRIVER_DEFINE_EXPORTS(gFamily, kLumoVaneExportTable)
