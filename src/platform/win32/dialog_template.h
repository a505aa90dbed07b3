// In-memory Win32 dialog templates built from form descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/form.h"

namespace plat::win32 {

enum class TemplateUse { Modal, Modeless, Page };

// A DLGTEMPLATE followed by its DLGITEMTEMPLATEs, ready for
// DialogBoxIndirectParamW, CreateDialogIndirectParamW or a PSP_DLGINDIRECT
// page. The vector's storage is DWORD-aligned as the templates require.
std::vector<std::uint32_t> BuildDialogTemplate(const form::DialogTemplate& dialog, TemplateUse use);

// Window class and style of one control as the template declares it.
struct ControlClass {
  std::uint16_t atom;  // predefined class ordinal (0x0080 button ... 0x0085 combo box)
  std::uint32_t style;
};
ControlClass ClassOf(const form::Control& control);

}  // namespace plat::win32
