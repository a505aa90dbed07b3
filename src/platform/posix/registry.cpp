// The registry on POSIX systems: there is none, so nothing is ever found.
#include "platform/registry.h"

namespace plat {

bool ReadRegistryString(std::u16string_view key, std::u16string_view name, std::u16string& value) {
  (void)key, (void)name, (void)value;
  return false;
}

}  // namespace plat
