// The LumoVane configuration sheet: communications page, and the settings page
// while the port is open and the model is one the family knows.
#include "dialogs/comm_page.h"
#include "dialogs/configure_sheet.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/settings_page.h"

std::unique_ptr<CConfigure> CLumoVaneFamily::BuildSheet(const std::u16string& title,
                                                        int startPage) {
  auto sheet = std::make_unique<CConfigure>(context, title, startPage, kLumoVaneSheet);
  sheet->Add<SetupDlg>(true, context, settings.port, SetupDlg::kLumoVaneDefaultBaudItem);
  // The settings page acts on the instrument, so it needs an open port.
  sheet->Add<lumovane::GeneralDlg>(port.IsOpen() && IsKnownModel(), *this);
  // The A variant's UV setup page (dialog 6001) takes the third tab.
  return sheet;
}
