// The settings file: one fixed-size record stored whole as <baseName>.CAL in
// the current directory, with the header all three records share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/serial_port.h"

// Bytes 0..131 of every settings record.
struct SettingsHeader {
  PortSettings port;           //  0
  char16_t serialNumber[50];   // 32: UTF-16, zero-terminated
};
static_assert(sizeof(SettingsHeader) == 132);
static_assert(offsetof(SettingsHeader, serialNumber) == 32);

// Raw forms: `size` bytes at `record`. A load needs read access only; a save
// replaces the file in one step and, when it fails, says why in `reason`.
bool LoadRecordFromFile(void* record, std::size_t size, std::u16string_view baseName);
bool SaveRecordToFile(const void* record, std::size_t size, std::u16string_view baseName,
                      std::u16string* reason = nullptr);

// Records start with `PortSettings port` and `char16_t serialNumber[50]`.
template <class Record>
bool IsConfigured(const Record& record) {
  return record.port.portName[0] != 0;
}

template <class Record>
bool LoadFromFile(Record& record, std::u16string_view baseName) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return LoadRecordFromFile(&record, sizeof(Record), baseName);
}

template <class Record>
bool SaveToFile(const Record& record, std::u16string_view baseName,
                std::u16string* reason = nullptr) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return SaveRecordToFile(&record, sizeof(Record), baseName, reason);
}
