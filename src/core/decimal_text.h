// Decimal numbers in instrument replies: read within the reply's bytes and
// independent of the process locale (a host may have set a decimal comma).
// Header-only, so the pure protocol libraries take it without linking the core.
#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>

namespace text {

// Reads a decimal floating-point number at `pos` (white space, sign, digits,
// fraction, exponent) and moves `pos` past it; without digits `pos` stays and
// the result is 0. Never looks past the text; a value from_chars cannot
// represent gives 0.
inline double ReadDecimal(std::string_view text, std::size_t& pos) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = pos;
  while (i < text.size() && isSpace(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && isDigit(text[e])) {
      while (e < text.size() && isDigit(text[e])) ++e;
      i = e;
    }
  }
  pos = i;
  // from_chars takes no '+' sign, so the sign is applied here.
  double value = 0.0;
  const auto result = std::from_chars(text.data() + mantissa, text.data() + i, value);
  if (result.ec != std::errc()) return 0.0;
  return text[start] == '-' ? -value : value;
}

}  // namespace text
