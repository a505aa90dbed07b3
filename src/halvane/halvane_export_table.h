// What the Halvane450 plug-in hands the export layer; tests and fuzz targets
// drive the export layer with the same table and identity.
#pragma once

#include "core/export_layer.h"
#include "halvane/halvane_strings.h"

inline constexpr ExportTable kHalvaneExportTable{
    .baseLiteral = kHalvaneLanguageBase,
    .configureStartPage = 2,
    .modelLimit = 50,
    .loWavelength = 0,
    .hiWavelength = 0,
    .reflectance = true,
};

// The identity letter of the instruments this driver serves.
inline constexpr char kHalvaneIdentity = 'r';
