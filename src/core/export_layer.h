// The export layer: what each driver's thirteen exported functions do, written
// once as templates over the family class and a per-driver table. Every helper
// is a barrier: no C++ exception reaches the host.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "core/context.h"
#include "core/instrument_error.h"
#include "core/text.h"
#include "platform/form.h"

// What differs between the drivers at the export boundary.
struct ExportTable {
  std::u16string_view baseLiteral;  // names the language files ("TVK62_124")
  int configureStartPage = 1;       // page Instrument_Configure opens on
  std::size_t modelLimit = 50;      // bytes Instrument_GetModel writes at most
  // Range used when the family computes none (GetLoWavelength/GetHiWavelength).
  int loWavelength = 0;
  int hiWavelength = 0;
  // Instrument_IsReflectance when the family has no IsReflectance().
  bool reflectance = true;
};

inline constexpr std::size_t kSerialNumberLimit = 50;

namespace exports {

// Show an error that escaped a family operation in an "Instrument Error"
// box; never throw. `detail` may be null.
void ReportInstrumentError(DriverContext& context, const InstrumentException& error) noexcept;
void ReportUnexpectedError(DriverContext& context, const char* detail) noexcept;
// The text of the box for an unexpected error.
std::u16string UnexpectedErrorText(const char* detail);

// Runs `body`; anything it throws is shown in an "Instrument Error" box and
// turned into `failure`.
template <class Body, class Result>
Result Guard(DriverContext& context, Result failure, Body&& body) noexcept;

// Guard for the exports that talk to the instrument or show windows: while
// one runs (its windows dispatch the host's messages, so the host can call
// again), another returns `failure` at once, without traffic, so two flows
// never share the port or the record.
template <class Body, class Result>
Result Exclusive(DriverContext& context, Result failure, Body&& body) noexcept;

// Loads the driver's default language (1033) unless one has been chosen.
void EnsureLanguage(DriverContext& context, std::u16string_view baseLiteral);
// Sets the language; always 1.
int SetLanguage(DriverContext& context, const ExportTable& table, int languageId) noexcept;
// Title of the sheet Instrument_Configure opens.
std::u16string ConfigureTitle(DriverContext& context, std::u16string_view baseName);
// Converts `value` into the host's buffer, at most `limit` bytes; the bytes
// written without the terminator. A null buffer gets nothing.
int CopyText(std::u16string_view value, char* buffer, std::size_t limit) noexcept;

// The family provides Initialize(), Calibrate(), Measure(), IsDataAvailable(),
// GetReflectances(float*), GetConfigString(char*) returning int, ModelText(),
// BuildSheet(title, startPage), SaveSettings(), and the members context,
// settings (with serialNumber), baseName. Optional: GetLoWavelength(),
// GetHiWavelength(), IsReflectance().
template <class Family>
int Initialize(Family& family, const ExportTable& table) noexcept {
  return Exclusive(family.context, 0, [&] {
    EnsureLanguage(family.context, table.baseLiteral);
    return family.Initialize() ? 1 : 0;
  });
}

// Instrument_Initialize for a family whose Initialize takes an argument.
template <class Family, class Argument>
int Initialize(Family& family, const ExportTable& table, Argument argument) noexcept {
  return Exclusive(family.context, 0, [&] {
    EnsureLanguage(family.context, table.baseLiteral);
    return family.Initialize(argument) ? 1 : 0;
  });
}

template <class Family>
void Configure(Family& family, const ExportTable& table) noexcept {
  Exclusive(family.context, 0, [&] {
    // The title is built before the sheet so its texts follow the language now.
    const std::u16string title = ConfigureTitle(family.context, family.baseName);
    auto sheet = family.BuildSheet(title, table.configureStartPage);
    if (sheet->DoModal() == form::kIdOk) (void)family.SaveSettings();
    return 0;
  });
}

template <class Family>
bool Calibrate(Family& family) noexcept {
  return Exclusive(family.context, false,
                   [&] { return static_cast<bool>(family.Calibrate()); });
}

template <class Family>
int Measure(Family& family) noexcept {
  return Exclusive(family.context, 0, [&] { return family.Measure() ? 1 : 0; });
}

template <class Family>
int IsDataAvailable(Family& family) noexcept {
  // Inside another export's window the poll says what is in memory and
  // touches nothing: the outer flow may be between two exchanges.
  if (family.context.busy) return family.dataAvailable ? 1 : 0;
  return Exclusive(family.context, 0, [&] { return family.IsDataAvailable() ? 1 : 0; });
}

template <class Family>
bool GetReflectances(Family& family, float* reflectances) noexcept {
  return Guard(family.context, false,
               [&] { return static_cast<bool>(family.GetReflectances(reflectances)); });
}

template <class Family>
int IsReflectance(Family& family, const ExportTable& table) noexcept {
  return Guard(family.context, 0, [&] {
    if constexpr (requires { family.IsReflectance(); }) {
      return family.IsReflectance() ? 1 : 0;
    } else {
      return table.reflectance ? 1 : 0;
    }
  });
}

template <class Family>
int GetModel(Family& family, const ExportTable& table, char* model) noexcept {
  return Guard(family.context, 0,
               [&] { return CopyText(family.ModelText(), model, table.modelLimit); });
}

template <class Family>
int GetSerialNo(Family& family, char* serialNo) noexcept {
  return Guard(family.context, 0, [&] {
    const auto& field = family.settings.serialNumber;
    const std::size_t capacity = sizeof(field) / sizeof(field[0]);
    return CopyText(std::u16string_view(field, text::BoundedLength(field, capacity)), serialNo,
                    kSerialNumberLimit);
  });
}

template <class Family>
int GetLoWavelength(Family& family, const ExportTable& table) noexcept {
  return Guard(family.context, 0, [&] {
    if constexpr (requires { family.GetLoWavelength(); }) {
      return static_cast<int>(family.GetLoWavelength());
    } else {
      return table.loWavelength;
    }
  });
}

template <class Family>
int GetHiWavelength(Family& family, const ExportTable& table) noexcept {
  return Guard(family.context, 0, [&] {
    if constexpr (requires { family.GetHiWavelength(); }) {
      return static_cast<int>(family.GetHiWavelength());
    } else {
      return table.hiWavelength;
    }
  });
}

template <class Family>
int GetConfigString(Family& family, char* config) noexcept {
  if (config == nullptr) return 0;
  return Guard(family.context, 0, [&] { return static_cast<int>(family.GetConfigString(config)); });
}

template <class Family>
int SetLanguage(Family& family, const ExportTable& table, int languageId) noexcept {
  return SetLanguage(family.context, table, languageId);
}

template <class Body, class Result>
Result Guard(DriverContext& context, Result failure, Body&& body) noexcept {
  try {
    return static_cast<Result>(std::forward<Body>(body)());
  } catch (const InstrumentException& error) {
    ReportInstrumentError(context, error);
  } catch (const std::exception& error) {
    ReportUnexpectedError(context, error.what());
  } catch (...) {
    ReportUnexpectedError(context, nullptr);
  }
  return failure;
}

template <class Body, class Result>
Result Exclusive(DriverContext& context, Result failure, Body&& body) noexcept {
  if (context.busy) return failure;
  context.busy = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{context.busy};
  return Guard(context, failure, std::forward<Body>(body));
}

}  // namespace exports
