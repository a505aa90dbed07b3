// GeneralDlg: the LumoVane settings page, its instrument actions and its refresh.
#include "lumovane/settings_page.h"

#include <array>
#include <limits>
#include <string>

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/text.h"
#include "lumovane/lumovane_family.h"
#include "platform/ui.h"

namespace lumovane {
namespace {

// String-table ids.
constexpr int kInstrumentErrorId = 12;
// These ids name entries of the built-in table: 18 "Instrument Is Not Connected", 19 "Not
// Calibrated", 29 the aperture warning and 30 "Calibrated".
constexpr int kNotConnectedId = 18;
constexpr int kNotCalibratedId = 19;
constexpr int kApertureNotSetId = 29;
constexpr int kCalibratedId = 30;

// This text is a literal, not a table id, so it is passed to the box as written and never goes
// through LoadLocalString.
constexpr std::u16string_view kNotAnInteger = u"Please enter an integer.";

// The order matters in OnOk, where the last checked radio of this group decides the selection.
constexpr std::array<int, 3> kSpecularRadios = {GeneralDlg::kIncluded, GeneralDlg::kExcluded,
                                                GeneralDlg::kBoth};
constexpr std::array<int, 2> kTypeRadios = {GeneralDlg::kReflectance, GeneralDlg::kTransmittance};
// Indexed by the UV choice.
constexpr std::array<int, 4> kUvRadios = {GeneralDlg::kUvExcluded, GeneralDlg::kUvD65,
                                          GeneralDlg::kUvUser1, GeneralDlg::kUvUser2};

template <std::size_t N>
void CheckOnly(form::Form& form, const std::array<int, N>& group, int id) {
  // Every radio in the group is set, so at most the one matching id stays checked; an id outside
  // the group, such as 0, unchecks them all.
  for (const int radio : group) form.SetCheck(radio, radio == id);
}

// String id of a lens or aperture letter's size word; 0 for '?'.
int SizeWordId(char letter) {
  // Lens and aperture share one mapping even though their status digits differ, because LensOf and
  // ApertureOf have already turned the digits into the same letters.
  switch (letter) {
    case 'L':
      return 23;  // "Large"
    case 'M':
      return 22;  // "Medium"
    case 'S':
      return 21;  // "Small"
    case 'V':
      return 20;  // "Very Small"
    default:
      return 0;
  }
}

}  // namespace

bool ParseInteger(std::u16string_view text, std::int32_t& value) {
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return text[at] == u' ' || text[at] == u'\t'; };
  while (i < text.size() && blank(i)) ++i;
  bool negative = false;
  // At most one sign is taken; "+-5" then fails at the digit check.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const std::size_t digits = i;
  std::int64_t number = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    number = number * 10 + (text[i] - u'0');
    // Parsing stops once the magnitude passes 2147483648, so long digit runs cannot overflow the
    // 64-bit accumulator; that one value is let through so that "-2147483648" parses.
    if (number > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
  }
  // No digits at all, as in "" or " - ", fails.
  if (i == digits) return false;
  while (i < text.size() && blank(i)) ++i;
  // Anything left after the trailing blanks, such as "12a" or "1 2", fails.
  if (i != text.size()) return false;
  if (negative) number = -number;
  // 2147483648 without a minus is refused here; value is written only when the parse succeeds.
  if (number > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

// The intervals and UV choice are copied here and written back to the record only in OnOk.
GeneralDlg::GeneralDlg(CLumoVaneFamily& family)
    : family_(family),
      minutes_(family.settings.flashIntervalMinutes),
      measurements_(family.settings.flashIntervalMeasurements),
      uvChoice_(family.settings.uvSelection) {}

const form::DialogTemplate& GeneralDlg::Template() const {
  using form::Kind;
  // A function-local static is built once on the first call and shared by every page, so the
  // returned reference stays valid.
  static const form::DialogTemplate dialog{
      .id = kDialogId,
      .caption = u"Settings",
      .cx = 262,
      .cy = 196,
      .controls =
          {
              {.id = kTypeGroup,
               .kind = Kind::GroupBox,
               .text = u"Measurement Type",
               .x = 7,
               .y = 7,
               .cx = 118,
               .cy = 42},
              {.id = kReflectance,
               .kind = Kind::Radio,
               .text = u"Reflectance",
               .x = 15,
               .y = 19,
               .cx = 90,
               .cy = 10,
               .style = form::kGroup},
              {.id = kTransmittance,
               .kind = Kind::Radio,
               .text = u"Transmittance",
               .x = 15,
               .y = 32,
               .cx = 90,
               .cy = 10},
              {.id = kSpecularGroup,
               .kind = Kind::GroupBox,
               .text = u"Specular Component",
               .x = 7,
               .y = 54,
               .cx = 118,
               .cy = 54,
               .style = form::kGroup},
              {.id = kIncluded,
               .kind = Kind::Radio,
               .text = u"Included",
               .x = 15,
               .y = 66,
               .cx = 90,
               .cy = 10,
               .style = form::kGroup},
              {.id = kExcluded,
               .kind = Kind::Radio,
               .text = u"Excluded",
               .x = 15,
               .y = 79,
               .cx = 90,
               .cy = 10},
              {.id = kBoth,
               .kind = Kind::Radio,
               .text = u"Both",
               .x = 15,
               .y = 92,
               .cx = 90,
               .cy = 10},
              {.id = kUvGroup,
               .kind = Kind::GroupBox,
               .text = u"UV",
               .x = 135,
               .y = 7,
               .cx = 120,
               .cy = 68,
               .style = form::kGroup},
              {.id = kUvExcluded,
               .kind = Kind::Radio,
               .text = u"Excluded",
               .x = 143,
               .y = 19,
               .cx = 100,
               .cy = 10,
               .style = form::kGroup},
              {.id = kUvD65,
               .kind = Kind::Radio,
               .text = u"D65",
               .x = 143,
               .y = 32,
               .cx = 100,
               .cy = 10},
              {.id = kUvUser1,
               .kind = Kind::Radio,
               .text = u"User Adjusted 1",
               .x = 143,
               .y = 45,
               .cx = 100,
               .cy = 10},
              {.id = kUvUser2,
               .kind = Kind::Radio,
               .text = u"User Adjusted 2",
               .x = 143,
               .y = 58,
               .cx = 100,
               .cy = 10},
              {.id = kFlashGroup,
               .kind = Kind::GroupBox,
               .text = u"Reference Flash Interval",
               .x = 135,
               .y = 80,
               .cx = 120,
               .cy = 48,
               .style = form::kGroup},
              {.id = kMinutesLabel,
               .kind = Kind::Label,
               .text = u"Minutes",
               .x = 143,
               .y = 94,
               .cx = 50,
               .cy = 8},
              {.id = kMinutes,
               .kind = Kind::Edit,
               .text = u"",
               .x = 200,
               .y = 92,
               .cx = 45,
               .cy = 12,
               .style = form::kDigits | form::kGroup},
              {.id = kMeasurementsLabel,
               .kind = Kind::Label,
               .text = u"Measurements",
               .x = 143,
               .y = 111,
               .cx = 50,
               .cy = 8},
              {.id = kMeasurements,
               .kind = Kind::Edit,
               .text = u"",
               .x = 200,
               .y = 109,
               .cx = 45,
               .cy = 12,
               .style = form::kDigits},
              {.id = kRefresh,
               .kind = Kind::Button,
               .text = u"Refresh",
               .x = 7,
               .y = 114,
               .cx = 50,
               .cy = 14},
              {.id = kStatusGroup,
               .kind = Kind::GroupBox,
               .text = u"Current Status",
               .x = 7,
               .y = 134,
               .cx = 248,
               .cy = 55},
              {.id = kLensLabel,
               .kind = Kind::Label,
               .text = u"Lens:",
               .x = 15,
               .y = 148,
               .cx = 35,
               .cy = 8},
              {.id = kLensField,
               .kind = Kind::Field,
               .text = u"",
               .x = 55,
               .y = 146,
               .cx = 65,
               .cy = 12},
              {.id = kApertureLabel,
               .kind = Kind::Label,
               .text = u"Aperture:",
               .x = 130,
               .y = 148,
               .cx = 40,
               .cy = 8},
              {.id = kApertureField,
               .kind = Kind::Field,
               .text = u"",
               .x = 175,
               .y = 146,
               .cx = 70,
               .cy = 12},
              {.id = kCalibrationState,
               .kind = Kind::Field,
               .text = u"",
               .x = 15,
               .y = 168,
               .cx = 230,
               .cy = 12},
          },
  };
  return dialog;
}

void GeneralDlg::OnInit(form::Form& form) {
  form.SetText(kMinutes, text::FromInt(minutes_));
  form.SetText(kMeasurements, text::FromInt(measurements_));
  // The Both radio is hidden only for the base model.
  if (family_.baseName == CLumoVaneFamily::kBaseModel) form.Show(kBoth, false);
  family_.context.texts.LocalizeDialog(kDialogId, form);
  // Refreshing talks to the instrument, so opening the page reads its status and sets the radios
  // from it.
  RefreshDisplay(form);
}

void GeneralDlg::Act(form::Form& form, const std::function<void()>& work) {
  plat::Ui& ui = family_.context.ui;
  ui.SetWaitCursor(true);
  // Only InstrumentException is caught; a throw inside work abandons its remaining steps, so
  // settings assignments after a failed send are not made.
  try {
    work();
  } catch (const InstrumentException& error) {
    // The wait cursor is cleared before the box is shown, and the return skips the second reset
    // below.
    ui.SetWaitCursor(false);
    ui.MessageBox(&form, error.message, family_.context.texts.LoadLocalString(kInstrumentErrorId),
                  plat::Buttons::Ok);
    return;
  }
  ui.SetWaitCursor(false);
}

void GeneralDlg::OnCommand(form::Form& form, int id, form::Event event) {
  // Only clicks act; other notifications are ignored.
  if (event != form::Event::Clicked) return;
  LumoVaneSettings& settings = family_.settings;
  const auto send = [&](std::string_view command, int waitMs) {
    // Each send gets a fresh zeroed buffer whose contents are then dropped; only a thrown error
    // reaches the user.
    CLumoVaneFamily::ReplyBuffer reply{};
    family_.SendCommand(command, waitMs, reply);
  };
  const auto selectUv = [&](int choice, std::string_view command) {
    // RefreshDisplay runs first and may set uvChoice_ from the status; the clicked choice then
    // overwrites it. A failed send leaves uvChoice_ as it was.
    Act(form, [&] {
      send(command, kUvWaitMs);
      RefreshDisplay(form);
      uvChoice_ = choice;
    });
  };
  switch (id) {
    case kIncluded:
    case kBoth:
      // Both and Included move the port the same way; only the recorded selection differs, 'B' or
      // 'I'.
      Act(form, [&] {
        family_.MoveToSpecularIncluded();
        settings.specularSelection = id == kBoth ? 'B' : 'I';
        RefreshDisplay(form);
      });
      break;
    case kExcluded:
      Act(form, [&] {
        family_.MoveToSpecularExcluded();
        settings.specularSelection = 'E';
        RefreshDisplay(form);
      });
      break;
    case kReflectance:
      // Reflectance leaves the specular port where it is.
      Act(form, [&] {
        send(kReflectanceMode, kModeWaitMs);
        RefreshDisplay(form);
      });
      break;
    case kTransmittance:
      Act(form, [&] {
        // The port moves to Included before the mode switch, and the record then follows with 'I'.
        family_.MoveToSpecularIncluded();
        send(kTransmittanceMode, kModeWaitMs);
        settings.specularSelection = 'I';
        RefreshDisplay(form);
      });
      break;
    case kUvExcluded:
      selectUv(0, kSelectUvExcluded);
      break;
    case kUvD65:
    case kUvUser1:
    case kUvUser2: {
      // The radios have consecutive ids: D65 (6006) gives 1, User Adjusted 1 gives 2 and User
      // Adjusted 2 gives 3.
      const int choice = id - kUvExcluded;
      // choice - 1 picks the stored setting's command: 1 gives "UM00000\r" and 3 gives
      // "UM02000\r".
      selectUv(choice, kSelectUvSetting[static_cast<std::size_t>(choice - 1)]);
      break;
    }
    case kRefresh:
      RefreshDisplay(form);
      break;
    default:
      break;
  }
}

void GeneralDlg::RefreshDisplay(form::Form& form) {
  CLumoVaneStatus& status = family_.status;
  const Localisation& texts = family_.context.texts;
  // When the status cannot be read, only the calibration field changes; the radios and size fields
  // keep what they showed.
  if (!status.Refresh()) {
    form.SetText(kCalibrationState, texts.LoadLocalString(kNotConnectedId));
    return;
  }
  const char lens = status.GetLens();
  const char aperture = status.GetAperture();
  // An unrecognised lens only raises a warning; the page still goes on to show the rest.
  if (lens == '?') {
    family_.context.ui.MessageBox(&form, texts.LoadLocalString(kApertureNotSetId),
                                  texts.LoadLocalString(kInstrumentErrorId), plat::Buttons::Ok);
  }
  // From here on the status line is the one that came with the "D\r" reply.
  form.SetText(kCalibrationState,
               texts.LoadLocalString(status.IsCalibrated() ? kCalibratedId : kNotCalibratedId));
  CheckOnly(form, kTypeRadios, status.GetMode() == 'T' ? kTransmittance : kReflectance);
  // '?' maps to 0, so an unknown size leaves the field's previous text in place.
  if (const int word = SizeWordId(lens); word != 0)
    form.SetText(kLensField, texts.LoadLocalString(word));
  if (const int word = SizeWordId(aperture); word != 0) {
    form.SetText(kApertureField, texts.LoadLocalString(word));
  }
  const char specular = status.GetSpecular();
  // The instrument reports only Included or Excluded; Both is shown when the port is Included and
  // the record holds 'B'. Any other character leaves the radios alone.
  if (specular == 'I') {
    CheckOnly(form, kSpecularRadios, family_.settings.specularSelection == 'B' ? kBoth : kIncluded);
  } else if (specular == 'E') {
    CheckOnly(form, kSpecularRadios, kExcluded);
  }
  // Without the A variant, the UV controls are disabled and position 4 is never read.
  if (!family_.IsAVariant()) {
    for (const int id : {kUvGroup, kUvExcluded, kUvD65, kUvUser1, kUvUser2}) form.Enable(id, false);
    return;
  }
  const char uv = status.At(4);
  // '1' means UV excluded; '2' means a stored setting, whose number comes from the record, not the
  // instrument. Any other character leaves the radios and uvChoice_ unchanged.
  if (uv == '1') {
    uvChoice_ = 0;
    CheckOnly(form, kUvRadios, kUvExcluded);
  } else if (uv == '2') {
    uvChoice_ = family_.settings.uvSelection;
    const bool stored = uvChoice_ >= 1 && uvChoice_ <= 3;
    // A record value outside 1..3 checks no radio, since 0 matches none.
    CheckOnly(form, kUvRadios, stored ? kUvRadios[static_cast<std::size_t>(uvChoice_)] : 0);
  }
}

bool GeneralDlg::ReadEdits(form::Form& form, int& badEdit) {
  std::int32_t minutes = 0;
  std::int32_t measurements = 0;
  // Both edits are parsed before either member is written, so a failure on the second leaves both
  // members as they were.
  if (!ParseInteger(form.Text(kMinutes), minutes)) {
    badEdit = kMinutes;
    return false;
  }
  if (!ParseInteger(form.Text(kMeasurements), measurements)) {
    badEdit = kMeasurements;
    return false;
  }
  minutes_ = minutes;
  measurements_ = measurements;
  return true;
}

bool GeneralDlg::OnValidate(form::Form& form) {
  int badEdit = 0;
  if (ReadEdits(form, badEdit)) return true;
  family_.context.ui.MessageBox(&form, kNotAnInteger, family_.baseName, plat::Buttons::Ok);
  // Focus goes to the first edit that failed, Minutes before Measurements.
  form.SetFocus(badEdit);
  return false;
}

void GeneralDlg::OnOk(form::Form& form) {
  int badEdit = 0;
  (void)ReadEdits(form, badEdit);  // OnValidate refused bad text while the page was current
  LumoVaneSettings& settings = family_.settings;
  // The last checked radio in kSpecularRadios decides the selection; with none checked, the record
  // keeps its current selection.
  for (const int id : kSpecularRadios) {
    if (form.IsChecked(id))
      settings.specularSelection = id == kIncluded ? 'I' : id == kExcluded ? 'E' : 'B';
  }
  // uvChoice_ comes from a UV click (0..3) or from the record's own byte, so it fits the narrowing
  // cast.
  settings.uvSelection = static_cast<std::uint8_t>(uvChoice_);
  settings.flashIntervalMinutes = minutes_;
  settings.flashIntervalMeasurements = measurements_;
}

}  // namespace lumovane
