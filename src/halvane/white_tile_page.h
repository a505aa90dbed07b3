// WhiteTileDlg: the white tile values page (dialog 1007): the tile's serial
// number and its 2 x 40 reflectance values, typed or loaded from tile files.
#pragma once

#include <string>

#include "core/context.h"
#include "halvane/halvane_settings.h"
#include "platform/form.h"

class WhiteTileDlg : public form::DialogLogic {
 public:
  static constexpr int kDialogId = 1007;
  static constexpr int kSerialEdit = 1012;
  static constexpr int kIncluded = 1001;
  static constexpr int kExcluded = 1002;
  static constexpr int kLoadFromFile = 1020;
  static constexpr int kFirstValueEdit = 1021;  // + i for 360 + 10 i nm

  WhiteTileDlg(DriverContext& context, HalvaneSettings& settings)
      : context_(context), settings_(settings) {}

  const form::DialogTemplate& Template() const override;
  void OnInit(form::Form& form) override;
  void OnCommand(form::Form& form, int id, form::Event event) override;
  void OnOk(form::Form& form) override;

  // "%.3f" in the classic notation, whatever the process locale.
  static std::u16string FormatValue(float value);
  // Up to 19 characters read as a number; 0 when they do not start with one.
  static float ParseValue(std::u16string_view text);

 private:
  void ShowSet(form::Form& form, int set);
  void StoreEdits(form::Form& form, int set);
  void LoadFromFiles(form::Form& form);
  void LoadFile(form::Form& form, const std::u16string& path);

  DriverContext& context_;
  HalvaneSettings& settings_;
  int shownSet_ = 0;
  float working_[2][kWhiteValues] = {};
};
