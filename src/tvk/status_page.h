// CGeneralDlg: the TVK status page of the configuration sheet (dialog 9003):
// the connected model, its serial number and its filter.
#pragma once

#include "platform/form.h"

class CTVK62Family;

class CGeneralDlg : public form::DialogLogic {
 public:
  static constexpr int kDialogId = 9003;
  static constexpr int kModelField = 6003;
  static constexpr int kSerialField = 6010;
  static constexpr int kFilterField = 6009;
  static constexpr int kRefreshButton = 1004;

  explicit CGeneralDlg(CTVK62Family& family) : family_(family) {}

  const form::DialogTemplate& Template() const override;
  void OnInit(form::Form& form) override;
  void OnCommand(form::Form& form, int id, form::Event event) override;

  // Asks the instrument for its identification and filter and shows them;
  // the serial number also goes into the settings record.
  void RefreshStatus(form::Form& form);

 private:
  CTVK62Family& family_;
};
