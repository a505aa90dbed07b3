// UVSetupDlg: the A variant's UV setup page of the configuration sheet (dialog
// 6001): moving the UV filter, recalling and storing its three settings, and
// the automatic UV calibration that moves the filter until a fluorescent
// white sample shows the whiteness the operator asked for. UVCalibrateDlg is
// the search's progress window (dialog 6002) with its Cancel.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lumovane/lumovane_protocol.h"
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

// The filter's travel.
inline constexpr int kUvTravelTop = 1020;

// CIE whiteness of a spectrum's tristimulus Y and chromaticity x, y for D65
// and the 10 degree observer.
double Whiteness(double Y, double x, double y);

// One pass of the whiteness search, after its move and its measurement.
struct UvPass {
  int position = 0;            // where the move just made brought the filter
  double index = 0.0;          // the whiteness measured there
  double previousIndex = 0.0;  // the pass before's (0 on the first pass)
  int step = 0;                // the move just made
  bool fine = false;           // single steps to a neighbour and back
  int pass = 0;                // 0 on the first pass
};

// Where the search goes next.
struct UvStep {
  int step = 0;  // the next move; 0 ends the search
  bool fine = false;
  // The slope the step was worked out with; none on a fine pass.
  std::optional<double> slope;
};

// The search's step rule. Coarse passes jump by the secant estimate (the
// first by a slope of 0.002 x index), rounded by adding 0.5 and cutting
// toward zero, and kept within 0..kUvTravelTop; a jump of 0 turns to fine
// passes, which try one neighbour (down while the index is below the target)
// and come back unless it is nearer the target. A flat response (slope 0)
// ends the search: there is no estimate to follow.
UvStep NextUvStep(const UvPass& pass, double target);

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
  class Borrowed;
  // The search proper (progress window open); returns when it ends.
  void Search(form::Form& form, CIlluminantObserver& observer, const UVCalibrateDlg& progress,
              Borrowed& borrowed);
  void ShowOutOfRange(form::Form& form);

  CLumoVaneFamily& family_;
  CGanzGriesser calculator_;
  double target_;
  int lastMoves_ = 0;
};

}  // namespace lumovane
