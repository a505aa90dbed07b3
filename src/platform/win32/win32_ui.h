// Helpers of the Win32 operator backend that tests reach directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace plat::win32 {

// The paths in a GetOpenFileNameW result buffer: one full path, or (several
// files) the directory followed by the names, each zero-terminated, the list
// ended by an empty string. Reads no further than `buffer`.
std::vector<std::u16string> SplitOpenFileNames(std::u16string_view buffer);

// What a MessageBoxW result means for a box with `buttons`. An answer the box
// has no button for (Wine reports Escape on an OK box as IDCANCEL; 0 when the
// box failed) becomes the box's Escape answer, as on Windows.
int BoxAnswer(int messageBoxResult, Buttons buttons);

}  // namespace plat::win32
