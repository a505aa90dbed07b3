// Text helpers: the drivers keep operator texts as UTF-16 (char16_t on every
// platform) and hand single-byte text to the host and the instrument.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Widens each byte to one UTF-16 unit (Latin-1); used for instrument replies and literals.
std::u16string Widen(std::string_view bytes);

std::u16string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

// The single-byte form handed to the host: units up to 0xFF map to the same
// byte, every other character to one '?' (a surrogate pair is one character);
// the text ends at its first zero unit. Writes at most `size` bytes into `out`;
// the terminating zero only when it fits. Returns the bytes written without it.
std::size_t ToSingleByte(std::u16string_view text, char* out, std::size_t size);

// Decimal text of a signed integer ("-12", "0").
std::u16string FromInt(long long value);

// Length of a zero-terminated UTF-16 array of at most `capacity` units.
std::size_t BoundedLength(const char16_t* units, std::size_t capacity);

// Copies `value` into a fixed UTF-16 field as a plain text copy does: cut to
// capacity - 1 units, then one terminating zero. The units after that zero
// keep what they held, because the settings files store whole fields and a
// file must come out byte for byte as the instrument's other software writes it.
void CopyToField(std::u16string_view value, char16_t* field, std::size_t capacity);

// Case-insensitive (ASCII and Latin-1 letters) comparison, as the dialogs sort and match.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view textValue, std::u16string_view prefix);

}  // namespace text
