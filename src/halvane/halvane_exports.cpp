// The Halvane450 plug-in: the library's static objects and its thirteen exports.
#include <optional>

#include "core/application.h"
#include "core/context.h"
#include "core/export_layer.h"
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

extern "C" {

INSTRUMENT_API int Instrument_Initialize(void) {
  return exports::Initialize(gFamily, kTable, kIdentity);
}
INSTRUMENT_API void Instrument_Configure(void) {
  exports::Configure(gFamily, kTable);
}
INSTRUMENT_API bool Instrument_Calibrate(void) {
  return exports::Calibrate(gFamily);
}
INSTRUMENT_API int Instrument_Measure(void) {
  return exports::Measure(gFamily);
}
INSTRUMENT_API int Instrument_IsDataAvailable(void) {
  return exports::IsDataAvailable(gFamily);
}
INSTRUMENT_API bool Instrument_GetReflectances(float* reflectances) {
  return exports::GetReflectances(gFamily, reflectances);
}
INSTRUMENT_API int Instrument_IsReflectance(void) {
  return exports::IsReflectance(gFamily, kTable);
}
INSTRUMENT_API int Instrument_GetModel(char* model) {
  return exports::GetModel(gFamily, kTable, model);
}
INSTRUMENT_API int Instrument_GetSerialNo(char* serialNo) {
  return exports::GetSerialNo(gFamily, serialNo);
}
INSTRUMENT_API int Instrument_GetLoWavelength(void) {
  return exports::GetLoWavelength(gFamily, kTable);
}
INSTRUMENT_API int Instrument_GetHiWavelength(void) {
  return exports::GetHiWavelength(gFamily, kTable);
}
INSTRUMENT_API int Instrument_GetConfigString(char* config) {
  return exports::GetConfigString(gFamily, config);
}
INSTRUMENT_API int Instrument_SetLanguage(int languageId) {
  return exports::SetLanguage(gFamily, kTable, languageId);
}

}  // extern "C"
