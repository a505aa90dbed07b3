// HalvaneSettings: the Halvane driver's settings record, stored whole in
// Vantrel.CAL, with its table of calibration entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/serial_port.h"

inline constexpr int kWhiteValues = 40;  // 360..750 nm in 10 nm steps
inline constexpr int kMaxEntries = 10;

// One per pair (measurement type, aperture). 328 bytes.
struct CalibrationEntry {
  char mode;                            // 0: 'R' or 'T'
  char aperture;                        // 1: aperture letter
  std::uint8_t padding[2];              // 2
  std::int32_t calibrated;              // 4: seconds since 1970 UTC; 0 never
  float whiteReading[2][kWhiteValues];  // 8: set 0 specular included, set 1 excluded
};
static_assert(sizeof(CalibrationEntry) == 328);
static_assert(offsetof(CalibrationEntry, mode) == 0);
static_assert(offsetof(CalibrationEntry, aperture) == 1);
static_assert(offsetof(CalibrationEntry, padding) == 2);
static_assert(offsetof(CalibrationEntry, calibrated) == 4);
static_assert(offsetof(CalibrationEntry, whiteReading) == 8);

// 3748 bytes, little-endian, byte for byte as in the file.
struct HalvaneSettings {
  PortSettings port;                      //    0: port block
  char16_t serialNumber[50];              //   32: white tile serial number, UTF-16
  std::int32_t readsPerMeasurement;       //  132: 1 to 5
  std::int32_t entryCount;                //  136: entries in use
  std::int32_t reserved;                  //  140: -1
  char mode;                              //  144: 'R', 'T' or 0
  char aperture;                          //  145: 'U', 'S', 'N', 'X', '?' or 0
  char specular;                          //  146: 'I', 'E', 'B' or 0
  std::uint8_t padding;                   //  147
  float whiteTile[2][kWhiteValues];       //  148: set 0 included, set 1 excluded
  CalibrationEntry entries[kMaxEntries];  //  468

  // A new record: all zero but the reads and the reserved field.
  static HalvaneSettings Defaults() {
    HalvaneSettings s{};
    s.readsPerMeasurement = 1;
    s.reserved = -1;
    return s;
  }

  // The entries in use. A file may state a count above the table or below
  // zero; lookups then stop at the table's end or see none.
  int EntriesInUse() const;
  // The entry for the pair, or null; null when mode is neither 'R' nor 'T'.
  CalibrationEntry* FindEntry(char entryMode, char entryAperture);
  const CalibrationEntry* FindEntry(char entryMode, char entryAperture) const;
  // A new entry for a pair without one; null when it has one or the table is full.
  CalibrationEntry* AddEntry(char entryMode, char entryAperture);
  // Makes the pair the current condition when it has (or gets) an entry;
  // otherwise the condition stays all zero.
  void SelectCondition(char newMode, char newAperture, char newSpecular);
  // The entry of the current condition, or null.
  CalibrationEntry* CurrentEntry() { return FindEntry(mode, aperture); }
};
static_assert(sizeof(HalvaneSettings) == 3748);
static_assert(offsetof(HalvaneSettings, port) == 0);
static_assert(offsetof(HalvaneSettings, serialNumber) == 32);
static_assert(offsetof(HalvaneSettings, readsPerMeasurement) == 132);
static_assert(offsetof(HalvaneSettings, entryCount) == 136);
static_assert(offsetof(HalvaneSettings, reserved) == 140);
static_assert(offsetof(HalvaneSettings, mode) == 144);
static_assert(offsetof(HalvaneSettings, aperture) == 145);
static_assert(offsetof(HalvaneSettings, specular) == 146);
static_assert(offsetof(HalvaneSettings, padding) == 147);
static_assert(offsetof(HalvaneSettings, whiteTile) == 148);
static_assert(offsetof(HalvaneSettings, entries) == 468);
