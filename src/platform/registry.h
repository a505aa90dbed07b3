// Reading one string value from the local machine's registry.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Reads the string value `name` under HKEY_LOCAL_MACHINE\`key`. False when the
// key or value is missing; always false on systems without a registry.
bool ReadRegistryString(std::u16string_view key, std::u16string_view name, std::u16string& value);

// The character that ends a directory in a path read from the registry: the
// backslash on Windows, the slash elsewhere (the stand-in holds POSIX paths).
char16_t RegistryPathSeparator();

}  // namespace plat
