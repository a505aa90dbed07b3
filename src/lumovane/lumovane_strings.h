// The LumoVane3300 driver's built-in English string table and its language-file base name.
#pragma once

#include <span>
#include <string_view>

#include "core/localisation.h"

// Language files are named <base>.<code>, for example LUMOVANE3300.007.
inline constexpr std::u16string_view kLumoVaneLanguageBase = u"LUMOVANE3300";

// Ids 1 to 37; an id without an entry has no built-in text.
std::span<const BuiltInString> LumoVaneBuiltInStrings();
