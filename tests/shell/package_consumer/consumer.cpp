// A C++ host's view: the declarations match the pointer types exactly.
#include <type_traits>

#include "instrument_driver.h"

// Each assertion stops the build if a declaration differs from its pointer typedef in return type,
// parameters or calling convention.
static_assert(std::is_same_v<decltype(&Instrument_Calibrate), Instrument_Calibrate_Fn>);
static_assert(std::is_same_v<decltype(&Instrument_GetReflectances), Instrument_GetReflectances_Fn>);
static_assert(std::is_same_v<decltype(&Instrument_GetModel), Instrument_GetModel_Fn>);
static_assert(std::is_same_v<decltype(&Instrument_Configure), Instrument_Configure_Fn>);
static_assert(std::is_same_v<decltype(&Instrument_SetLanguage), Instrument_SetLanguage_Fn>);
// Calls inside decltype are never evaluated, so nullptr never reaches the driver.
static_assert(std::is_same_v<decltype(Instrument_Initialize()), int>);
static_assert(std::is_same_v<decltype(Instrument_GetReflectances(nullptr)), bool>);

int main() {
  // Exit status 0 only when the full spectrum is exactly two rows.
  return INSTRUMENT_SPECTRUM_VALUES == 2 * INSTRUMENT_SPECTRUM_ROW_VALUES ? 0 : 1;
}
