// The TVK62_124 plug-in: the library's static objects and its thirteen exports.
#include <optional>

#include "core/application.h"
#include "core/context.h"
#include "core/export_definitions.h"
#include "core/localisation.h"
#include "core/wire_trace.h"
#include "dialogs/configure_sheet.h"
#include "instrument_driver.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "tvk/tvk_export_table.h"
#include "tvk/tvk_family.h"
#include "tvk/tvk_strings.h"

namespace {

class CTVK62_124App : public ApplicationObject {
 public:
  explicit CTVK62_124App(Localisation& texts) : ApplicationObject(texts, kTvkLanguageBase) {}
};

// Built in this order at load and destroyed in reverse at unload: the
// language state, the trace and the context, the application object, the
// family.
Localisation gTexts(TvkBuiltInStrings());
// The wire trace sees every box through the operator it wraps.
WireTrace gTrace(u"TVK62_124");
TracedUi gUi(plat::SystemUi(), gTrace);
DriverContext gContext{plat::SystemSerial(), gUi, plat::SystemClock(), gTexts, &gTrace};
CTVK62_124App gApp(gTexts);
CTVK62Family gFamily(gContext);

}  // namespace

DRIVER_DEFINE_EXPORTS(gFamily, kTvkExportTable)
