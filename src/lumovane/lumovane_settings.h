// LumoVaneSettings: the LumoVane driver's settings record, stored whole in
// "<baseName>.CAL" ("Lumo-Vane 3300.CAL").
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/serial_port.h"

// 248 bytes, little-endian, byte for byte as in the file.
struct LumoVaneSettings {
  PortSettings port;                       //   0: port block
  char16_t serialNumber[50];               //  32: six characters from "R\r" and a zero
  std::int32_t flashIntervalMinutes;       // 132: reference flash every N minutes
  std::int32_t flashIntervalMeasurements;  // 136: ... or every N measurements
  std::int32_t lastFlashTime;              // 140: seconds since 1970
  std::int32_t lastCalibrationTime;        // 144: seconds since 1970, set by white calibration
  std::int32_t measurementsSinceFlash;     // 148
  double uvTargetIndex;                    // 152: IEEE double, UV calibration's whiteness target
  std::uint8_t whitenessCalculator[80];  // 160: an object image no operation reads; kept as loaded
  char specularSelection;                // 240: 'I', 'E', 'B' (or '?' after a measurement)
  std::uint8_t uvSelection;              // 241: 0 excluded, 1 D65, 2/3 User Adjusted 1/2
  std::uint8_t reserved[6];              // 242: zero

  // A new record: all zero but the two intervals.
  static LumoVaneSettings Defaults() {
    LumoVaneSettings s{};
    s.flashIntervalMinutes = 15;
    s.flashIntervalMeasurements = 5;
    return s;
  }
};
static_assert(sizeof(LumoVaneSettings) == 248);
static_assert(offsetof(LumoVaneSettings, port) == 0);
static_assert(offsetof(LumoVaneSettings, serialNumber) == 32);
static_assert(offsetof(LumoVaneSettings, flashIntervalMinutes) == 132);
static_assert(offsetof(LumoVaneSettings, flashIntervalMeasurements) == 136);
static_assert(offsetof(LumoVaneSettings, lastFlashTime) == 140);
static_assert(offsetof(LumoVaneSettings, lastCalibrationTime) == 144);
static_assert(offsetof(LumoVaneSettings, measurementsSinceFlash) == 148);
static_assert(offsetof(LumoVaneSettings, uvTargetIndex) == 152);
static_assert(offsetof(LumoVaneSettings, whitenessCalculator) == 160);
static_assert(offsetof(LumoVaneSettings, specularSelection) == 240);
static_assert(offsetof(LumoVaneSettings, uvSelection) == 241);
static_assert(offsetof(LumoVaneSettings, reserved) == 242);
