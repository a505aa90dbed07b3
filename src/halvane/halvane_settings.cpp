// The calibration-entry table of HalvaneSettings.
#include "halvane/halvane_settings.h"

#include <algorithm>

// Clamping lets a record read from a file with a count outside 0..10 be searched without leaving
// the table.
int HalvaneSettings::EntriesInUse() const {
  return std::clamp(entryCount, 0, kMaxEntries);
}

const CalibrationEntry* HalvaneSettings::FindEntry(char entryMode, char entryAperture) const {
  // Mode 0, the value when there is no current condition, never matches, so CurrentEntry returns
  // null in that case.
  if (entryMode != 'R' && entryMode != 'T') return nullptr;
  const int inUse = EntriesInUse();
  for (int i = 0; i < inUse; ++i) {
    if (entries[i].mode == entryMode && entries[i].aperture == entryAperture) return &entries[i];
  }
  return nullptr;
}

// This delegates to the const lookup. The const_cast is sound because this object itself is not
// const.
CalibrationEntry* HalvaneSettings::FindEntry(char entryMode, char entryAperture) {
  return const_cast<CalibrationEntry*>(
      static_cast<const HalvaneSettings&>(*this).FindEntry(entryMode, entryAperture));
}

CalibrationEntry* HalvaneSettings::AddEntry(char entryMode, char entryAperture) {
  if (FindEntry(entryMode, entryAperture) != nullptr) return nullptr;
  // A count above the table counts as a full table; a negative one as empty.
  const int inUse = EntriesInUse();
  if (entryCount >= kMaxEntries || inUse >= kMaxEntries) return nullptr;
  CalibrationEntry& entry = entries[inUse];
  entry.mode = entryMode;
  entry.aperture = entryAperture;
  // Zero marks the entry as never calibrated.
  entry.calibrated = 0;
  entryCount = inUse + 1;
  return &entry;
}

void HalvaneSettings::SelectCondition(char newMode, char newAperture, char newSpecular) {
  // The condition is cleared first, so a pair that gets no entry leaves it all zero rather than
  // keeping the previous condition.
  mode = 0;
  aperture = 0;
  specular = 0;
  if (FindEntry(newMode, newAperture) != nullptr || AddEntry(newMode, newAperture) != nullptr) {
    mode = newMode;
    aperture = newAperture;
    specular = newSpecular;
  }
}
