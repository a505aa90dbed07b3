// The calling thread's language as a Windows language id (1033 = US English).
#pragma once

#include <string_view>

namespace plat {

// Windows: GetThreadLocale. Elsewhere derived from the process locale
// (LC_ALL, LC_MESSAGES, LANG). Never 0.
int ThreadLanguageId();

// The mapping used where the system has no thread language. A POSIX locale
// name "ll[_CC][.codeset][@modifier]" (or "ll-CC") becomes the Windows id
// (sub-language << 10) | primary language from a table of the common
// languages: "de_DE.UTF-8" -> 0x0407, "zh_TW" -> 0x0404, "zh_CN" -> 0x0804.
// A known language with an unknown or no country takes its usual
// sub-language ("de" -> 0x0407, "es" -> 0x0C0A, "zh" -> 0x0804). "C",
// "POSIX" and unknown languages give 1033 (US English, the built-in texts).
int LanguageIdFromLocaleName(std::string_view name);
// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// decides, as POSIX orders them; none set gives 1033. Null means unset.
int LanguageIdFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace plat
