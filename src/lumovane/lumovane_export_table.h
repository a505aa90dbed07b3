// What the LumoVane3300 and LumoVane3300A plug-ins hand the export layer;
// tests and fuzz targets drive the export layer with the same table.
#pragma once

#include "core/export_layer.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/lumovane_strings.h"

inline constexpr ExportTable kLumoVaneExportTable{
    .baseLiteral = kLumoVaneLanguageBase,
    .configureStartPage = 1,
    .modelLimit = 50,
    .loWavelength = CLumoVaneFamily::kLoWavelength,
    .hiWavelength = CLumoVaneFamily::kHiWavelength,
    .reflectance = true,
};
