// Private-profile (INI) reading as pure functions over a file's bytes, with the
// observable results of the Win32 profile reader. Used by the POSIX profile
// service and the fuzz target.
//
// Rules: a line "[name]" opens a section (name up to the last ']', blanks
// trimmed); "key=value" lines follow (split at the first '=', blanks around key
// and value trimmed); a line without '=' names a key with no value (lookups
// give the fallback); a line starting with ';' is an ordinary line (no
// comments); lines end at LF or CR. Sections and keys match without regard to
// case; only the first section of a name is searched, and the first key of a
// name in it wins. A value quoted with '"' or '\'' at both ends (the same
// mark) loses the quotes. No escapes at this level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ini {

// Decodes the bytes of a file without a byte-order mark.
using PlainDecoder = std::u16string (*)(std::string_view bytes);

// The file's text: UTF-16LE or UTF-16BE after their byte-order mark, UTF-8
// after its mark, otherwise `plain` (Windows: the ANSI code page) or, without
// one, UTF-8 (a malformed byte stands for itself, Latin-1).
std::u16string DecodeFile(std::span<const std::uint8_t> bytes, PlainDecoder plain = nullptr);

// The value of `key` in `[section]` of `text`, quotes stripped, not cut;
// nothing when the section, the key or its '=' is missing.
std::optional<std::u16string> FindValue(std::u16string_view text, std::u16string_view section,
                                        std::u16string_view key);

// What GetPrivateProfileStringW returns for a file with these bytes: the value
// or else `fallback` (trailing spaces removed), ending at an embedded zero and
// cut to bufferChars - 1 units (nothing when bufferChars is 0).
std::u16string ReadValue(std::span<const std::uint8_t> bytes, std::u16string_view section,
                         std::u16string_view key, std::u16string_view fallback,
                         std::size_t bufferChars, PlainDecoder plain = nullptr);

}  // namespace ini
