// A 32-bit host whose compiler makes __stdcall the default (-mrtd): through
// the header it must still see every function, and every pointer type, in the
// C convention the driver DLLs are built with, and link straight against a
// DLL by the undecorated names (no _name@N stand-ins: the link is made with
// --disable-stdcall-fixup).
#include <type_traits>

#include "instrument_driver.h"

namespace {

template <class R, class... A>
using CFunction = R(__cdecl*)(A...);

template <class F, class Fn, class C>
constexpr bool kCdecl = std::is_same_v<F, C>&& std::is_same_v<Fn, C>;

static_assert(!std::is_same_v<int (*)(), CFunction<int>>, "-mrtd makes __stdcall the default");
static_assert(kCdecl<decltype(&Instrument_Initialize), Instrument_Initialize_Fn, CFunction<int>>);
static_assert(kCdecl<decltype(&Instrument_Configure), Instrument_Configure_Fn, CFunction<void>>);
static_assert(kCdecl<decltype(&Instrument_Calibrate), Instrument_Calibrate_Fn, CFunction<bool>>);
static_assert(kCdecl<decltype(&Instrument_Measure), Instrument_Measure_Fn, CFunction<int>>);
static_assert(
    kCdecl<decltype(&Instrument_IsDataAvailable), Instrument_IsDataAvailable_Fn, CFunction<int>>);
static_assert(kCdecl<decltype(&Instrument_GetReflectances), Instrument_GetReflectances_Fn,
                     CFunction<bool, float*>>);
static_assert(
    kCdecl<decltype(&Instrument_IsReflectance), Instrument_IsReflectance_Fn, CFunction<int>>);
static_assert(
    kCdecl<decltype(&Instrument_GetModel), Instrument_GetModel_Fn, CFunction<int, char*>>);
static_assert(
    kCdecl<decltype(&Instrument_GetSerialNo), Instrument_GetSerialNo_Fn, CFunction<int, char*>>);
static_assert(
    kCdecl<decltype(&Instrument_GetLoWavelength), Instrument_GetLoWavelength_Fn, CFunction<int>>);
static_assert(
    kCdecl<decltype(&Instrument_GetHiWavelength), Instrument_GetHiWavelength_Fn, CFunction<int>>);
static_assert(kCdecl<decltype(&Instrument_GetConfigString), Instrument_GetConfigString_Fn,
                     CFunction<int, char*>>);
static_assert(
    kCdecl<decltype(&Instrument_SetLanguage), Instrument_SetLanguage_Fn, CFunction<int, int>>);

}  // namespace

extern "C" __attribute__((visibility("default"))) int CallEveryExport(void) {
  float spectrum[INSTRUMENT_SPECTRUM_VALUES];
  char text[INSTRUMENT_MODEL_BUFFER_SIZE];
  int sum = Instrument_SetLanguage(1033) + Instrument_Initialize();
  Instrument_Configure();
  sum += Instrument_Calibrate() + Instrument_Measure() + Instrument_IsDataAvailable();
  sum += Instrument_GetReflectances(spectrum) + Instrument_IsReflectance();
  sum +=
      Instrument_GetModel(text) + Instrument_GetSerialNo(text) + Instrument_GetConfigString(text);
  return sum + Instrument_GetLoWavelength() + Instrument_GetHiWavelength();
}
