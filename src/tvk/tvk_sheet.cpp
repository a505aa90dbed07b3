// The TVK configuration sheet: communications page, and the status page while the port is open.
#include "dialogs/comm_page.h"
#include "dialogs/configure_sheet.h"
#include "tvk/status_page.h"
#include "tvk/tvk_family.h"

std::unique_ptr<CConfigure> CTVK62Family::BuildSheet(const std::u16string& title, int startPage) {
  auto sheet = std::make_unique<CConfigure>(context, title, startPage, kTvkSheet);
  sheet->Add<CCommunicationSetupDlg>(true, context, settings.port);
  // The status page talks to the instrument, so it needs an open port.
  sheet->Add<CGeneralDlg>(port.IsOpen(), *this);
  return sheet;
}
