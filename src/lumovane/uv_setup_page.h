// UVSetupDlg: the A variant's UV setup page of the configuration sheet (dialog
// 6001): moving the UV filter, recalling and storing its three settings, and
// the automatic UV calibration that moves the filter until a fluorescent
// white sample shows the whiteness the operator asked for. UVCalibrateDlg is
// the search's progress window (dialog 6002) with its Cancel.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form.h"

class CLumoVaneFamily;
class CIlluminantObserver;

// The whiteness calculator the settings record keeps an image of; the page
// holds one. The whiteness itself is computed by the page's search.
class CGanzGriesser {
 public:
  virtual ~CGanzGriesser() = default;
};

namespace lumovane {

// The filter's travel and the most a single move command carries.
inline constexpr int kUvTravelTop = 1020;
inline constexpr int kUvMoveLimit = 999;

// The move commands for a relative step: "UV01%03d\r" up, "UV00%03d\r" down
// (a step of 0 is "UV00000\r"). A count above 999 goes as "999" moves first
// and then the rest, since a command carries three digits.
std::vector<std::string> UvMoveCommands(int steps);

// CIE whiteness of a spectrum's tristimulus Y and chromaticity x, y for D65
// and the 10 degree observer.
double Whiteness(double Y, double x, double y);

// The search's progress window; Cancel (or Escape, or the close box) sets the flag.
class UVCalibrateDlg : public form::DialogLogic {
 public:
  static constexpr int kDialogId = 6002;
  static constexpr int kMessage = 6044;

  const form::DialogTemplate& Template() const override;
  void OnCommand(form::Form& form, int id, form::Event event) override;

  bool cancelled() const { return cancel_; }

 private:
  bool cancel_ = false;
};

class UVSetupDlg : public form::DialogLogic {
 public:
  static constexpr int kDialogId = 6001;
  enum Control : int {
    kPositionBar = 6017,
    kSettings = 6018,
    kStore = 6019,
    kCalibrate = 6020,
    kTarget = 6021,
    kPositionField = 6023,
    kIndexField = 6024,
    kSlopeField = 6025,
    kPercentField = 6026,
    kSelectionGroup = 6037,
    kStatusGroup = 6038,
    kPositionLabel = 6039,
    kIndexLabel = 6040,
    kSlopeLabel = 6041,
    kTargetLabel = 6042,
  };
  static constexpr int kBarMax = 1008;
  static constexpr int kBarPage = 10;
  static constexpr int kSettleSleeps = 2000;  // 1 ms each, messages dispatched between them
  static constexpr int kMaxPasses = 10;       // after the first: 11 moves at most
  static constexpr double kTargetMax = 300.0;

  explicit UVSetupDlg(CLumoVaneFamily& family);

  const form::DialogTemplate& Template() const override;
  void OnInit(form::Form& form) override;
  void OnCommand(form::Form& form, int id, form::Event event) override;
  void OnOk(form::Form& form) override;

  double target() const { return target_; }
  // Moves made by the last UV calibration.
  int lastMoves() const { return lastMoves_; }

 private:
  // Runs instrument work; an instrument error is shown with "Instrument Error"
  // in a box owned by the page and ends the handler.
  void Guarded(form::Form& form, const std::function<void()>& work);
  void Send(std::string_view command, int waitMs);
  int ReadPosition();
  void RefreshPosition(form::Form& form);
  void ShowPosition(form::Form& form, int position);
  void Scroll(form::Form& form, form::Event request);
  void CheckTarget(form::Form& form);
  void CalibrateUv(form::Form& form);
  // The search proper (progress window open); returns when it ends.
  void Search(form::Form& form, CIlluminantObserver& observer, const UVCalibrateDlg& progress);
  void ShowOutOfRange(form::Form& form);

  CLumoVaneFamily& family_;
  CGanzGriesser calculator_;
  double target_;
  int lastMoves_ = 0;
};

}  // namespace lumovane
