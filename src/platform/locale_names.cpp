// POSIX locale names to Windows language ids, for systems without a thread language.
#include <array>
#include <cstdint>
#include <string>

#include "platform/locale.h"

namespace plat {
namespace {

// The fallback id: sub-language 1 shifted left by 10 (0x400) plus primary 0x09 gives 0x0409, which
// is 1033.
constexpr int kUsEnglish = 0x0409;

// One row per language code; the id is built as (sub << 10) | primary, so primary must fit in the
// low 10 bits.
struct Language {
  std::string_view code;  // ISO 639 code as POSIX locales spell it
  int primary;            // Windows primary language id
  int usualSub;           // sub-language when the country is missing or unknown
};

// Serbian, Croatian and Bosnian share primary id 0x1A on Windows.
constexpr std::array kLanguages = {
    Language{"af", 0x36, 1}, Language{"ar", 0x01, 1}, Language{"be", 0x23, 1},
    Language{"bg", 0x02, 1}, Language{"bs", 0x1A, 5}, Language{"ca", 0x03, 1},
    Language{"cs", 0x05, 1}, Language{"cy", 0x52, 1}, Language{"da", 0x06, 1},
    Language{"de", 0x07, 1}, Language{"el", 0x08, 1}, Language{"en", 0x09, 1},
    Language{"es", 0x0A, 3}, Language{"et", 0x25, 1}, Language{"eu", 0x2D, 1},
    Language{"fa", 0x29, 1}, Language{"fi", 0x0B, 1}, Language{"fo", 0x38, 1},
    Language{"fr", 0x0C, 1}, Language{"ga", 0x3C, 2}, Language{"gl", 0x56, 1},
    Language{"he", 0x0D, 1}, Language{"hi", 0x39, 1}, Language{"hr", 0x1A, 1},
    Language{"hu", 0x0E, 1}, Language{"hy", 0x2B, 1}, Language{"id", 0x21, 1},
    Language{"is", 0x0F, 1}, Language{"it", 0x10, 1}, Language{"ja", 0x11, 1},
    Language{"ka", 0x37, 1}, Language{"kk", 0x3F, 1}, Language{"ko", 0x12, 1},
    Language{"lt", 0x27, 1}, Language{"lv", 0x26, 1}, Language{"mk", 0x2F, 1},
    Language{"ms", 0x3E, 1}, Language{"mt", 0x3A, 1}, Language{"nb", 0x14, 1},
    Language{"nl", 0x13, 1}, Language{"nn", 0x14, 2}, Language{"no", 0x14, 1},
    Language{"pl", 0x15, 1}, Language{"pt", 0x16, 1}, Language{"ro", 0x18, 1},
    Language{"ru", 0x19, 1}, Language{"sk", 0x1B, 1}, Language{"sl", 0x24, 1},
    Language{"sq", 0x1C, 1}, Language{"sr", 0x1A, 3}, Language{"sv", 0x1D, 1},
    Language{"sw", 0x41, 1}, Language{"ta", 0x49, 1}, Language{"th", 0x1E, 1},
    Language{"tr", 0x1F, 1}, Language{"uk", 0x22, 1}, Language{"ur", 0x20, 1},
    Language{"uz", 0x43, 1}, Language{"vi", 0x2A, 1}, Language{"zh", 0x04, 2},
};

// A row here overrides Language::usualSub for one language and country pair; `code` is compared to
// the lower-cased language and `country` to the upper-cased country.
struct Country {
  std::string_view code;     // language code
  std::string_view country;  // ISO 3166 country code
  int sub;                   // Windows sub-language id
};

// Countries whose sub-language differs from the language's usual one. Spain
// takes 3, the modern sort order, as Windows does for es-ES.
constexpr std::array kCountries = {
    Country{"ar", "SA", 0x01}, Country{"ar", "IQ", 0x02}, Country{"ar", "EG", 0x03},
    Country{"ar", "LY", 0x04}, Country{"ar", "DZ", 0x05}, Country{"ar", "MA", 0x06},
    Country{"ar", "TN", 0x07}, Country{"ar", "OM", 0x08}, Country{"ar", "YE", 0x09},
    Country{"ar", "SY", 0x0A}, Country{"ar", "JO", 0x0B}, Country{"ar", "LB", 0x0C},
    Country{"ar", "KW", 0x0D}, Country{"ar", "AE", 0x0E}, Country{"ar", "BH", 0x0F},
    Country{"ar", "QA", 0x10}, Country{"de", "DE", 0x01}, Country{"de", "CH", 0x02},
    Country{"de", "AT", 0x03}, Country{"de", "LU", 0x04}, Country{"de", "LI", 0x05},
    Country{"en", "US", 0x01}, Country{"en", "GB", 0x02}, Country{"en", "AU", 0x03},
    Country{"en", "CA", 0x04}, Country{"en", "NZ", 0x05}, Country{"en", "IE", 0x06},
    Country{"en", "ZA", 0x07}, Country{"en", "JM", 0x08}, Country{"en", "BZ", 0x0A},
    Country{"en", "TT", 0x0B}, Country{"en", "ZW", 0x0C}, Country{"en", "PH", 0x0D},
    Country{"en", "IN", 0x10}, Country{"en", "MY", 0x11}, Country{"en", "SG", 0x12},
    Country{"es", "ES", 0x03}, Country{"es", "MX", 0x02}, Country{"es", "GT", 0x04},
    Country{"es", "CR", 0x05}, Country{"es", "PA", 0x06}, Country{"es", "DO", 0x07},
    Country{"es", "VE", 0x08}, Country{"es", "CO", 0x09}, Country{"es", "PE", 0x0A},
    Country{"es", "AR", 0x0B}, Country{"es", "EC", 0x0C}, Country{"es", "CL", 0x0D},
    Country{"es", "UY", 0x0E}, Country{"es", "PY", 0x0F}, Country{"es", "BO", 0x10},
    Country{"es", "SV", 0x11}, Country{"es", "HN", 0x12}, Country{"es", "NI", 0x13},
    Country{"es", "PR", 0x14}, Country{"es", "US", 0x15}, Country{"fr", "FR", 0x01},
    Country{"fr", "BE", 0x02}, Country{"fr", "CA", 0x03}, Country{"fr", "CH", 0x04},
    Country{"fr", "LU", 0x05}, Country{"fr", "MC", 0x06}, Country{"it", "IT", 0x01},
    Country{"it", "CH", 0x02}, Country{"ms", "MY", 0x01}, Country{"ms", "BN", 0x02},
    Country{"nl", "NL", 0x01}, Country{"nl", "BE", 0x02}, Country{"pt", "BR", 0x01},
    Country{"pt", "PT", 0x02}, Country{"sv", "SE", 0x01}, Country{"sv", "FI", 0x02},
    Country{"zh", "TW", 0x01}, Country{"zh", "CN", 0x02}, Country{"zh", "HK", 0x03},
    Country{"zh", "SG", 0x04}, Country{"zh", "MO", 0x05},
};

// ASCII only: any other byte passes through unchanged, so a non-ASCII name matches no table row
// and ends as US English.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Country codes are upper-cased before comparison, so "de_at" and "de_AT" both find the row for
// AT.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Example "de_AT.UTF-8": the cut leaves "de_AT"; language "de" finds primary 0x07 with usual sub
// 1; the AT row gives sub 3; the result is (3 << 10) | 0x07 = 0x0C07.
int LanguageIdFromLocaleName(std::string_view name) {
  // Drop ".codeset" and "@modifier".
  name = name.substr(0, name.find_first_of(".@"));
  // Only the first '_' or '-' splits. Everything after it, further separators included, becomes
  // the country: "sr-Latn-RS" gives country "LATN-RS", which matches no row, so Serbian keeps its
  // usual sub 3.
  const std::size_t split = name.find_first_of("_-");
  std::string language, country;
  for (char c : name.substr(0, split)) language += Lower(c);
  if (split != std::string_view::npos) {
    for (char c : name.substr(split + 1)) country += Upper(c);
  }
  // The comparison is exact, so an empty name or a code longer than the table's (such as "fil")
  // matches no row and falls through to US English.
  for (const Language& l : kLanguages) {
    if (l.code != language) continue;
    int sub = l.usualSub;
    // With no country the string is empty and no row matches, so the usual sub-language stands:
    // "zh" gives 2.
    for (const Country& c : kCountries) {
      if (c.code == language && c.country == country) sub = c.sub;
    }
    // Example "es" alone: usual sub 3 gives (3 << 10) | 0x0A = 0x0C0A.
    return (sub << 10) | l.primary;
  }
  return kUsEnglish;  // "C", "POSIX" and languages the table lacks
}

// An empty value is skipped like a null one, so LANG can still decide. A set but unknown value
// such as "C" stops the search and gives 1033; the later variables are not consulted.
int LanguageIdFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && *value != '\0') return LanguageIdFromLocaleName(value);
  }
  // Reached only when all three are null or empty.
  return kUsEnglish;
}

}  // namespace plat
