// What every instrument family object has: the settings record, the spectrum
// handed to the host, the serial port, the two flags, and the operations that
// are the same in all families (saving, the spectrum hand-over, the poll frame).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/instrument_error.h"
#include "core/serial_port.h"
#include "core/settings_file.h"

// Two rows of 45 values; slot k of a row stands for 340 + 10 k nm.
inline constexpr std::size_t kSpectrumRowSlots = 45;
inline constexpr std::size_t kSpectrumSlots = 2 * kSpectrumRowSlots;
inline constexpr int kSpectrumFirstNm = 340;
inline constexpr int kSpectrumStepNm = 10;

template <class Settings>
class FamilyBase {
 public:
  FamilyBase(DriverContext& driverContext, std::u16string_view familyBaseName,
             const Settings& defaults)
      : context(driverContext), settings(defaults), baseName(familyBaseName), port(driverContext) {}
  virtual ~FamilyBase() { port.Close(); }
  FamilyBase(const FamilyBase&) = delete;
  FamilyBase& operator=(const FamilyBase&) = delete;

  // Writes the record whole to <baseName>.CAL. A failure is told to the
  // operator with its reason, so nobody believes a setting was kept.
  bool SaveSettings() {
    std::u16string reason;
    if (SaveToFile(settings, baseName, &reason)) return true;
    ShowMessage(context,
                u"The settings could not be saved in \"" + baseName + u".CAL\": " + reason + u".",
                baseName);
    return false;
  }

  // Hands the waiting spectrum over once. A null buffer is refused without
  // losing the spectrum.
  bool GetReflectances(float* buffer) {
    if (!dataAvailable || buffer == nullptr) return false;
    std::copy(results.begin(), results.end(), buffer);
    dataAvailable = false;
    return true;
  }

  DriverContext& context;
  Settings settings;
  std::array<float, kSpectrumSlots> results{};
  const std::u16string baseName;
  CSerialPort port;
  bool dataAvailable = false;
  bool pollBusy = false;

 protected:
  // The frame of IsDataAvailable around the family's own poll step. A nested
  // call (from a window the step shows) returns at once without traffic;
  // pollBusy is cleared on every way out, exceptions included.
  template <class PollStep>
  bool Poll(PollStep&& step) {
    if (dataAvailable) return true;
    if (pollBusy) return false;
    pollBusy = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{pollBusy};
    step();
    return dataAvailable;
  }
};
