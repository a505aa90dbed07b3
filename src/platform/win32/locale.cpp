// The thread language on Windows.
#include "platform/locale.h"

#include "platform/win32/windows_wrap.h"

namespace plat {

int ThreadLanguageId() {
  return LANGIDFROMLCID(GetThreadLocale());
}

}  // namespace plat
