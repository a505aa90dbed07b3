// UTF-8 <-> UTF-16 conversion shared by the platform readers and the core text helpers.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Decodes UTF-8. A byte that does not start a well-formed sequence (stray
// continuation, overlong form, encoded surrogate, beyond U+10FFFF, cut short)
// becomes the unit of the same value, so text in a Latin-1 code page survives.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Encodes UTF-16; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// A number in decimal digits, with '-' when negative.
std::u16string DecimalUtf16(long long value);

}  // namespace plat
