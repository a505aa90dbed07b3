// What the TVK62_124 plug-in hands the export layer; tests and fuzz targets
// drive the export layer with the same table.
#pragma once

#include "core/export_layer.h"
#include "tvk/tvk_family.h"
#include "tvk/tvk_strings.h"

inline constexpr ExportTable kTvkExportTable{
    .baseLiteral = kTvkLanguageBase,
    .configureStartPage = 1,
    .modelLimit = 20,
    .loWavelength = CTVK62Family::kLoWavelength,
    .hiWavelength = CTVK62Family::kHiWavelength,
    .reflectance = true,
};
