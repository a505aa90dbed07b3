/* The plug-in interface of the Halvane450, LumoVane3300 and TVK62_124
 * spectrophotometer drivers, for host applications written in C or C++.
 *
 * A host loads one driver library (TVK62_124.dll / TVK62_124.so, ...), finds
 * the thirteen functions below by their undecorated names and calls them on
 * one thread. The drivers may show modal windows (message boxes, dialogs)
 * before a call returns; while such a window is open the host may call
 * Instrument_IsDataAvailable again (from a timer, say): it returns 0 at once.
 *
 * Order of use:
 *   1. Instrument_SetLanguage, optionally and at any time.
 *   2. Instrument_Initialize: connects and identifies the instrument, showing
 *      the configuration window on first use. On 0 it may be called again.
 *   3. Instrument_Configure, optionally, then Instrument_Initialize again to
 *      apply new port settings.
 *   4. Instrument_Calibrate as the instrument requires.
 *   5. Instrument_Measure then Instrument_GetReflectances; or, for a
 *      measurement the operator starts at the instrument, repeated
 *      Instrument_IsDataAvailable until it returns 1, then
 *      Instrument_GetReflectances.
 *   6. The descriptive queries (model, serial number, wavelength range,
 *      measurement type, configuration text) after a successful
 *      Instrument_Initialize.
 *
 * Results: truth values of type int are exactly 0 or 1. Instrument_Calibrate
 * and Instrument_GetReflectances return a one-byte bool. No error ever leaves
 * a function as anything but its failure result; the operator has already
 * been told why in a message box.
 *
 * Buffers are owned by the host and never kept after a call returns:
 *   model text          at least INSTRUMENT_MODEL_BUFFER_SIZE (50) bytes
 *   serial number text  at least INSTRUMENT_SERIAL_BUFFER_SIZE (50) bytes
 *   configuration text  at least INSTRUMENT_CONFIG_BUFFER_SIZE (7) bytes
 *   spectrum            INSTRUMENT_SPECTRUM_VALUES (90) floats: two rows of
 *                       45; slot k of a row is the value at 340 + 10 k nm.
 *                       Row 0 is measured with the specular component
 *                       included (or is the only row), row 1 excluded.
 * Texts are single-byte; characters without a single-byte form become '?'.
 * A null buffer pointer is refused: nothing is written and 0 is returned.
 */
#ifndef INSTRUMENT_DRIVER_H
#define INSTRUMENT_DRIVER_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#if defined(DRIVER_BUILDING_EXPORTS)
#define INSTRUMENT_API __declspec(dllexport)
#else
#define INSTRUMENT_API __declspec(dllimport)
#endif
#else
#define INSTRUMENT_API __attribute__((visibility("default")))
#endif

/* The calling convention, stated so that a host compiled with another
 * default (/Gz, -mrtd) still matches: the C convention on 32-bit Windows
 * (the caller cleans the stack; exported under the plain names, no _name or
 * _name@N forms); 64-bit Windows and other systems have one convention. */
#if defined(_WIN32) && !defined(_WIN64)
#define INSTRUMENT_CALL __cdecl
#else
#define INSTRUMENT_CALL
#endif

#define INSTRUMENT_MODEL_BUFFER_SIZE 50
#define INSTRUMENT_SERIAL_BUFFER_SIZE 50
#define INSTRUMENT_CONFIG_BUFFER_SIZE 7
#define INSTRUMENT_SPECTRUM_ROW_VALUES 45
#define INSTRUMENT_SPECTRUM_VALUES 90
#define INSTRUMENT_SPECTRUM_FIRST_NM 340
#define INSTRUMENT_SPECTRUM_STEP_NM 10

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the instrument is connected and identified, else 0. Loads the US
 * English texts first when no language has been chosen yet. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_Initialize(void);

/* Shows the configuration window; settings are saved after OK and take
 * effect at the next Instrument_Initialize. The open port is left alone. */
INSTRUMENT_API void INSTRUMENT_CALL Instrument_Configure(void);

/* Leads the operator through the calibration. true when calibrated. */
INSTRUMENT_API bool INSTRUMENT_CALL Instrument_Calibrate(void);

/* 1 when a spectrum was measured and waits for Instrument_GetReflectances. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_Measure(void);

/* 1 when a spectrum waits. Some drivers collect a measurement the operator
 * started at the instrument here. Returns 0 at once when called while
 * another call of the driver is showing a window. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_IsDataAvailable(void);

/* Copies the waiting spectrum (INSTRUMENT_SPECTRUM_VALUES floats, row 0
 * first) and returns true; a spectrum can be fetched once. Without one,
 * writes nothing and returns false. Unmeasured slots read -1.0 (Halvane450,
 * LumoVane3300) or 0.0 (TVK62_124). */
INSTRUMENT_API bool INSTRUMENT_CALL Instrument_GetReflectances(float* reflectances);

/* 1 for reflectance, 0 for transmittance. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_IsReflectance(void);

/* Writes the zero-terminated model text; returns the bytes written without
 * the terminator. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetModel(char* model);

/* Writes the serial number text, at most 50 bytes; the terminating zero only
 * when it fits. Returns the bytes written without the terminator. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetSerialNo(char* serialNo);

/* First and last wavelength the instrument measures, in nm. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetLoWavelength(void);
INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetHiWavelength(void);

/* Writes the zero-terminated measuring configuration: three letters
 * (measurement type R/T, specular component I/E/B, aperture) or "R 45/0".
 * The result carries no meaning a host may rely on. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_GetConfigString(char* config);

/* Chooses the language of the driver's texts by Windows language id (1033 is
 * US English, 0 the calling thread's language); a language without a file
 * falls back to English. Always 1. */
INSTRUMENT_API int INSTRUMENT_CALL Instrument_SetLanguage(int languageId);

#ifdef __cplusplus
}
#endif

/* Function pointer types for hosts that resolve the functions at run time. */
typedef int(INSTRUMENT_CALL* Instrument_Initialize_Fn)(void);
typedef void(INSTRUMENT_CALL* Instrument_Configure_Fn)(void);
typedef bool(INSTRUMENT_CALL* Instrument_Calibrate_Fn)(void);
typedef int(INSTRUMENT_CALL* Instrument_Measure_Fn)(void);
typedef int(INSTRUMENT_CALL* Instrument_IsDataAvailable_Fn)(void);
typedef bool(INSTRUMENT_CALL* Instrument_GetReflectances_Fn)(float*);
typedef int(INSTRUMENT_CALL* Instrument_IsReflectance_Fn)(void);
typedef int(INSTRUMENT_CALL* Instrument_GetModel_Fn)(char*);
typedef int(INSTRUMENT_CALL* Instrument_GetSerialNo_Fn)(char*);
typedef int(INSTRUMENT_CALL* Instrument_GetLoWavelength_Fn)(void);
typedef int(INSTRUMENT_CALL* Instrument_GetHiWavelength_Fn)(void);
typedef int(INSTRUMENT_CALL* Instrument_GetConfigString_Fn)(char*);
typedef int(INSTRUMENT_CALL* Instrument_SetLanguage_Fn)(int);

#endif /* INSTRUMENT_DRIVER_H */
