// The Halvane450 plug-in: the library's static objects and its thirteen exports.
#include <optional>

#include "core/application.h"
#include "core/context.h"
#include "core/export_definitions.h"
#include "core/localisation.h"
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

constexpr ExportTable kTable{
    .baseLiteral = kHalvaneLanguageBase,
    .configureStartPage = 2,
    .modelLimit = 50,
    .loWavelength = 0,
    .hiWavelength = 0,
    .reflectance = true,
};

// The identity letter of the instruments this driver serves.
constexpr char kIdentity = 'r';

// Built in this order at load and destroyed in reverse at unload: the
// language state, the context, the application object, the family.
Localisation gTexts(HalvaneBuiltInStrings());
DriverContext gContext{plat::SystemSerial(), plat::SystemUi(), plat::SystemClock(), gTexts};
CHalvane450App gApp(gTexts);
CHalvaneFamily gFamily(gContext);

}  // namespace

DRIVER_DEFINE_EXPORTS(gFamily, kTable, kIdentity)
