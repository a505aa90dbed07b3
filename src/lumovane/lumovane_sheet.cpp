// The LumoVane configuration sheet: communications page, the settings page
// while the port is open and the model is one the family knows, and the A
// variant's UV setup page while the port is open.
#include "dialogs/comm_page.h"
#include "dialogs/configure_sheet.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/settings_page.h"
#include "lumovane/uv_setup_page.h"

std::unique_ptr<CConfigure> CLumoVaneFamily::BuildSheet(const std::u16string& title,
                                                        int startPage) {
  auto sheet = std::make_unique<CConfigure>(context, title, startPage, kLumoVaneSheet);
  sheet->Add<SetupDlg>(true, context, settings.port, SetupDlg::kLumoVaneDefaultBaudItem);
  // The settings page acts on the instrument, so it needs an open port.
  sheet->Add<lumovane::GeneralDlg>(port.IsOpen() && IsKnownModel(), *this);
  // The A variant's UV setup page (dialog 6001) takes the third tab; it moves the filter at once.
  sheet->Add<lumovane::UVSetupDlg>(port.IsOpen() && IsAVariant(), *this);
  return sheet;
}
