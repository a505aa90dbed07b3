// The thread language on POSIX systems: taken from the process locale's environment.
#include "platform/locale.h"

#include <cstdlib>

namespace plat {

int ThreadLanguageId() {
  return LanguageIdFromEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                   std::getenv("LANG"));
}

}  // namespace plat
