// The one way into <windows.h>: lean, and without the min/max macros.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// plat::Ui::MessageBox shares the name of this A/W macro; call MessageBoxW by name.
#ifdef MessageBox
#undef MessageBox
#endif
