// Pieces of the Win32 serial backend that tests reach directly.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/system_error.h"

namespace plat::win32 {

// The path CreateFileW is given for a stored port name: "COMn" (any case, n a
// number) becomes "\\.\COMn", which is the only form that opens COM10 and
// above; every other name is used as it is.
std::u16string SerialDevicePath(std::u16string_view name);

}  // namespace plat::win32
