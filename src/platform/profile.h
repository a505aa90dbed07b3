// Private-profile (INI) reading and the file-existence test used by the language files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Value of `key` in `[section]` of the INI file `path`, or `fallback` when the
// file, section or key is missing. Sections and keys match without regard to
// case; blanks around the value are trimmed; at most bufferChars - 1 units are
// kept (the Win32 buffer contract). UTF-8 and UTF-16 (with BOM) files are read;
// Windows reads a file without a byte-order mark in its ANSI code page, so
// files meant for every system carry one.
// Every call reads the file afresh.
std::u16string ReadProfileString(std::u16string_view path, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view fallback,
                                 std::size_t bufferChars);

// True when `path` names an existing file (a directory does not count).
bool FileExists(std::u16string_view path);

// What separates a directory from a file name: '\\' on Windows, '/' elsewhere.
char16_t PathSeparator();

}  // namespace plat
