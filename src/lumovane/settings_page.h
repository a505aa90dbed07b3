// GeneralDlg: the LumoVane settings page of the configuration sheet (dialog
// 1001): measurement type, specular component and UV setting acting on the
// instrument at once, the reference flash interval, and the instrument's lens,
// aperture and calibration state.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/form.h"

class CLumoVaneFamily;

namespace lumovane {

class GeneralDlg : public form::DialogLogic {
 public:
  static constexpr int kDialogId = 1001;
  enum Control : int {
    kIncluded = 1001,
    kExcluded = 1002,
    kBoth = 1003,
    kReflectance = 1004,
    kTransmittance = 1005,
    kCalibrationState = 1025,
    kRefresh = 1026,
    kApertureLabel = 1028,
    kSpecularGroup = 1031,
    kTypeGroup = 1032,
    kLensLabel = 6000,
    kApertureField = 6001,
    kLensField = 6002,
    kUvGroup = 6004,
    kUvExcluded = 6005,
    kUvD65 = 6006,
    kUvUser1 = 6007,
    kUvUser2 = 6008,
    kFlashGroup = 6009,
    kMinutesLabel = 6010,
    kMeasurementsLabel = 6011,
    kMinutes = 6012,
    kMeasurements = 6013,
    kStatusGroup = 6014,
  };

  // Takes the record's intervals and UV choice, as the page does when it is created.
  explicit GeneralDlg(CLumoVaneFamily& family);

  const form::DialogTemplate& Template() const override;
  void OnInit(form::Form& form) override;
  void OnCommand(form::Form& form, int id, form::Event event) override;
  // Refuses edits that are not integers ("Please enter an integer.").
  bool OnValidate(form::Form& form) override;
  void OnOk(form::Form& form) override;

  // Re-reads the instrument's status and shows it.
  void RefreshDisplay(form::Form& form);

  std::int32_t minutes() const { return minutes_; }
  std::int32_t measurements() const { return measurements_; }
  int uvChoice() const { return uvChoice_; }

 private:
  // Runs a click's instrument work under the wait cursor; an instrument error
  // is shown in a box owned by the page and ends the handler.
  void Act(form::Form& form, const std::function<void()>& work);
  // Reads both edits; false (values unchanged) when one is not an integer.
  bool ReadEdits(form::Form& form, int& badEdit);

  CLumoVaneFamily& family_;
  std::int32_t minutes_;
  std::int32_t measurements_;
  int uvChoice_;
};

// A signed 32-bit integer with optional blanks around it; none for anything else.
bool ParseInteger(std::u16string_view text, std::int32_t& value);

}  // namespace lumovane
