// A plug-in that breaks the buffer contract on purpose (and, built with
// BAD_DRIVER_INCOMPLETE, lacks Instrument_SetLanguage), so the host
// program's checks can be seen to catch it.
#include <cstring>

#include "instrument_driver.h"

extern "C" {

INSTRUMENT_API int Instrument_Initialize(void) {
  return 1;
}
INSTRUMENT_API void Instrument_Configure(void) {}
INSTRUMENT_API bool Instrument_Calibrate(void) {
  return true;
}
INSTRUMENT_API int Instrument_Measure(void) {
  return 1;
}
INSTRUMENT_API int Instrument_IsDataAvailable(void) {
  return 1;
}
// Writes every time, spectrum waiting or not, and two floats too many.
INSTRUMENT_API bool Instrument_GetReflectances(float* reflectances) {
  for (int i = 0; i < 92; ++i) reflectances[i] = 50.0f;
  return true;
}
INSTRUMENT_API int Instrument_IsReflectance(void) {
  return 1;
}
// A model text longer than the 50 bytes a host provides.
INSTRUMENT_API int Instrument_GetModel(char* model) {
  std::memset(model, 'M', 60);
  model[60] = '\0';
  return 60;
}
INSTRUMENT_API int Instrument_GetSerialNo(char* serialNo) {
  std::strcpy(serialNo, "1");
  return 1;
}
INSTRUMENT_API int Instrument_GetLoWavelength(void) {
  return 400;
}
INSTRUMENT_API int Instrument_GetHiWavelength(void) {
  return 700;
}
INSTRUMENT_API int Instrument_GetConfigString(char* config) {
  std::strcpy(config, "RIL");
  return 3;
}
#ifndef BAD_DRIVER_INCOMPLETE
INSTRUMENT_API int Instrument_SetLanguage(int) {
  return 1;
}
#endif

}  // extern "C"
