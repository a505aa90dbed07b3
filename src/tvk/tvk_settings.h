// TVKSettings: the TVK driver's settings record, stored whole in TVK.CAL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/serial_port.h"

// 156 bytes, little-endian, byte for byte as in the file.
struct TVKSettings {
  PortSettings port;                       //   0: port block
  char16_t serialNumber[50];               //  32: instrument serial number, decimal UTF-16 text
  std::int32_t flashIntervalMinutes;       // 132: carried unchanged
  std::int32_t flashIntervalMeasurements;  // 136: carried unchanged
  std::int32_t lastFlashTime;              // 140: seconds since 1970, set at calibration
  std::int32_t lastCalibrationTime;        // 144: seconds since 1970, set at calibration
  std::int32_t measurementsSinceFlash;     // 148: reset at calibration
  std::uint8_t reserved[4];                // 152: zero

  // A new record: all zero but the two intervals.
  static TVKSettings Defaults() {
    TVKSettings s{};
    s.flashIntervalMinutes = 15;
    s.flashIntervalMeasurements = 5;
    return s;
  }
};
static_assert(sizeof(TVKSettings) == 156);
static_assert(offsetof(TVKSettings, port) == 0);
static_assert(offsetof(TVKSettings, serialNumber) == 32);
static_assert(offsetof(TVKSettings, flashIntervalMinutes) == 132);
static_assert(offsetof(TVKSettings, flashIntervalMeasurements) == 136);
static_assert(offsetof(TVKSettings, lastFlashTime) == 140);
static_assert(offsetof(TVKSettings, lastCalibrationTime) == 144);
static_assert(offsetof(TVKSettings, measurementsSinceFlash) == 148);
static_assert(offsetof(TVKSettings, reserved) == 152);
