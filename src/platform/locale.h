// The calling thread's language as a Windows language id (1033 = US English).
#pragma once

namespace plat {

// Windows: GetThreadLocale. Elsewhere derived from the process locale
// (LC_ALL, LC_MESSAGES, LANG). Never 0.
int ThreadLanguageId();

}  // namespace plat
