// The thirteen exported functions of a driver, defined once for every
// deliverable: DRIVER_DEFINE_EXPORTS(family, table[, initialize argument])
// in the driver's export file, after its static objects, defines each
// Instrument_ function as a one-line forward to the export layer.
#pragma once

#include "core/export_layer.h"
#include "instrument_driver.h"

// Expands to an extern "C" block with the thirteen Instrument_ functions, so it belongs at
// namespace scope and once per deliverable: a second expansion would define the same external
// functions twice. `family` and `table` are pasted into every body and must name objects already
// declared. Any extra argument goes to Initialize alone, through __VA_OPT__, which picks the
// exports overload that passes it to the family. DRIVER_DEFINE_EXPORTS(f, t) calls
// exports::Initialize(f, t), while DRIVER_DEFINE_EXPORTS(f, t, x) calls exports::Initialize(f, t,
// x). Every body is a single call to a noexcept helper.
#define DRIVER_DEFINE_EXPORTS(family, table, ...)                                       \
  extern "C" {                                                                          \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_Initialize(void) {                      \
    return exports::Initialize(family, table __VA_OPT__(, ) __VA_ARGS__);               \
  }                                                                                     \
  INSTRUMENT_API void INSTRUMENT_CALL Instrument_Configure(void) {                      \
    exports::Configure(family, table);                                                  \
  }                                                                                     \
  INSTRUMENT_API bool INSTRUMENT_CALL Instrument_Calibrate(void) {                      \
    return exports::Calibrate(family);                                                  \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_Measure(void) {                         \
    return exports::Measure(family);                                                    \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_IsDataAvailable(void) {                 \
    return exports::IsDataAvailable(family);                                            \
  }                                                                                     \
  INSTRUMENT_API bool INSTRUMENT_CALL Instrument_GetReflectances(float* reflectances) { \
    return exports::GetReflectances(family, reflectances);                              \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_IsReflectance(void) {                   \
    return exports::IsReflectance(family, table);                                       \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetModel(char* model) {                 \
    return exports::GetModel(family, table, model);                                     \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetSerialNo(char* serialNo) {           \
    return exports::GetSerialNo(family, serialNo);                                      \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetLoWavelength(void) {                 \
    return exports::GetLoWavelength(family, table);                                     \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetHiWavelength(void) {                 \
    return exports::GetHiWavelength(family, table);                                     \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetConfigString(char* config) {         \
    return exports::GetConfigString(family, config);                                    \
  }                                                                                     \
  INSTRUMENT_API int INSTRUMENT_CALL Instrument_SetLanguage(int languageId) {           \
    return exports::SetLanguage(family, table, languageId);                             \
  }                                                                                     \
  }
