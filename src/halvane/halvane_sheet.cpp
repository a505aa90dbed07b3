// The Halvane configuration sheet: communications and white tile pages, and
// the settings page while the port is open.
#include "dialogs/comm_page.h"
#include "dialogs/configure_sheet.h"
#include "halvane/general_page.h"
#include "halvane/halvane_family.h"
#include "halvane/white_tile_page.h"

std::unique_ptr<CConfigure> CHalvaneFamily::BuildSheet(const std::u16string& title, int startPage) {
  auto sheet = std::make_unique<CConfigure>(context, title, startPage, kHalvaneSheet);
  sheet->Add<SetupDlg>(true, context, settings.port, SetupDlg::kHalvaneDefaultBaudItem);
  sheet->Add<WhiteTileDlg>(true, context, settings);
  // The settings page reads the instrument, so it needs an open port.
  sheet->Add<GeneralDlg>(port.IsOpen(), *this);
  return sheet;
}
