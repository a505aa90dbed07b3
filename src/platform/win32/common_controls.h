// Common controls, property sheets and common dialogs, after <windows.h>.
#pragma once

#include "platform/win32/windows_wrap.h"
// The shell headers need the base Windows types first.
#include <commctrl.h>
#include <commdlg.h>
