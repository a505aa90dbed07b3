// GeneralDlg: the Halvane settings page (dialog 1001): aperture, specular
// component, measurement type, reads per measurement and the date of the
// last calibration of the instrument's condition.
#pragma once

#include "platform/form.h"

class CHalvaneFamily;

class GeneralDlg : public form::DialogLogic {
 public:
  static constexpr int kDialogId = 1001;
  static constexpr int kIncluded = 1001;
  static constexpr int kExcluded = 1002;
  static constexpr int kBoth = 1003;
  static constexpr int kReflectance = 1004;
  static constexpr int kTransmittance = 1005;
  static constexpr int kApertureList = 1006;
  static constexpr int kDateText = 1025;
  static constexpr int kRefresh = 1026;
  static constexpr int kReadsList = 1027;

  explicit GeneralDlg(CHalvaneFamily& family) : family_(family) {}

  const form::DialogTemplate& Template() const override;
  void OnInit(form::Form& form) override;
  void OnCommand(form::Form& form, int id, form::Event event) override;
  bool OnValidate(form::Form& form) override;
  void OnOk(form::Form& form) override;

  // Re-reads the instrument's state and shows it.
  void Refresh(form::Form& form);

 private:
  // The reads count the combo names (its selection, or typed text equal to
  // one of its items); 0 when it names none.
  static int ChosenReads(form::Form& form);

  CHalvaneFamily& family_;
  // The page has shown the instrument's condition since it opened.
  bool shown_ = false;
};
