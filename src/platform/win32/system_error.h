// Win32 system error codes as text, for every backend that reports one.
#pragma once

#include <string>

namespace plat::win32 {

// The system's text for an error code in the user's language, without the
// line break the system appends; "Error <code>" when the system has none.
std::u16string SystemErrorText(unsigned long code);

}  // namespace plat::win32
