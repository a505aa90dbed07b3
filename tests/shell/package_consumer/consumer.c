/* A C host's view of the interface: every function through its pointer type. */
#include <stdio.h>

#include "instrument_driver.h"

_Static_assert(sizeof(bool) == 1, "Instrument_Calibrate returns a one-byte bool");

/* One member per function pointer type, so a C compiler has to accept each type from the header. */
struct Driver {
  Instrument_Initialize_Fn initialize;
  Instrument_Configure_Fn configure;
  Instrument_Calibrate_Fn calibrate;
  Instrument_Measure_Fn measure;
  Instrument_IsDataAvailable_Fn isDataAvailable;
  Instrument_GetReflectances_Fn getReflectances;
  Instrument_IsReflectance_Fn isReflectance;
  Instrument_GetModel_Fn getModel;
  Instrument_GetSerialNo_Fn getSerialNo;
  Instrument_GetLoWavelength_Fn getLoWavelength;
  Instrument_GetHiWavelength_Fn getHiWavelength;
  Instrument_GetConfigString_Fn getConfigString;
  Instrument_SetLanguage_Fn setLanguage;
};

int main(void) {
  /* {0} sets every pointer to null; nothing is called. */
  struct Driver driver = {0};
  float spectrum[INSTRUMENT_SPECTRUM_VALUES];
  char model[INSTRUMENT_MODEL_BUFFER_SIZE];
  (void)driver;
  (void)model;
  /* The element count of the array, which equals INSTRUMENT_SPECTRUM_VALUES. */
  printf("%u\n", (unsigned)(sizeof spectrum / sizeof spectrum[0]));
  return 0;
}
