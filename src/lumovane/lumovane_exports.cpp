// The LumoVane3300 plug-in: the library's static objects and its thirteen exports.
// Built with LUMOVANE_A_VARIANT=1 it is the LumoVane3300A plug-in: the same
// family named "Lumo-Vane 3300A" (its own settings file, the same language base).
#include "core/application.h"
#include "core/context.h"
#include "core/export_layer.h"
#include "core/localisation.h"
#include "instrument_driver.h"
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

constexpr ExportTable kTable{
    .baseLiteral = kLumoVaneLanguageBase,
    .configureStartPage = 1,
    .modelLimit = 50,
    .loWavelength = CLumoVaneFamily::kLoWavelength,
    .hiWavelength = CLumoVaneFamily::kHiWavelength,
    .reflectance = true,
};

// Built in this order at load and destroyed in reverse at unload: the
// language state, the context, the application object, the family.
Localisation gTexts(LumoVaneBuiltInStrings());
DriverContext gContext{plat::SystemSerial(), plat::SystemUi(), plat::SystemClock(), gTexts};
CLumoVane3300App gApp(gTexts);
CLumoVaneFamily gFamily(gContext, LUMOVANE_A_VARIANT ? CLumoVaneFamily::kAVariant
                                                     : CLumoVaneFamily::kBaseModel);

}  // namespace

extern "C" {

INSTRUMENT_API int Instrument_Initialize(void) {
  return exports::Initialize(gFamily, kTable);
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
