// GeneralDlg: the Halvane settings page and its handlers.
#include "halvane/general_page.h"

#include <cstdint>
#include <ctime>

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/text.h"
#include "halvane/halvane_family.h"
#include "platform/ui.h"

namespace {

// These are ids of texts fetched with LoadLocalString.
constexpr int kInstrumentErrorId = 12;
constexpr int kNotConnectedId = 18;
constexpr int kNotCalibratedId = 19;
constexpr int kApertureId = 29;

// A hardware position that must read 'Y' for the aperture to be offered, the id of its list text,
// and the letter the status reports and the list item keeps as its data.
struct ApertureItem {
  std::size_t hardwarePosition;
  int textId;
  char letter;
};
// The list's order, whatever order the letters have.
constexpr ApertureItem kApertures[] = {
    {halvane::hardware::kUltraSmall, 20, 'U'},
    {halvane::hardware::kSmall, 21, 'S'},
    {halvane::hardware::kLarge, 22, 'N'},
    {halvane::hardware::kExtraLarge, 23, 'X'},
};

std::u16string LocalDate(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  // A time that localtime cannot convert gives an empty date.
  const std::tm* local = std::localtime(&t);
  if (local == nullptr) return {};
  char text[128];
  // strftime returns 0 when the text does not fit, which also gives an empty date.
  const std::size_t n = std::strftime(text, sizeof text, "%A, %B %d, %Y", local);
  return text::Widen(std::string_view(text, n));
}

}  // namespace

const form::DialogTemplate& GeneralDlg::Template() const {
  using form::Kind;
  // The template is built once. Controls with named ids are read or changed by the handlers; the
  // numbered ones are only relabelled.
  static const form::DialogTemplate dialog{
      .id = kDialogId,
      .caption = u"Settings",
      .cx = 389,
      .cy = 147,
      .controls =
          {
              {.id = 1028,
               .kind = Kind::Label,
               .text = u"Aperture Size",
               .x = 21,
               .y = 16,
               .cx = 98,
               .cy = 8},
              {.id = kApertureList,
               .kind = Kind::Combo,
               .text = u"",
               .x = 21,
               .y = 31,
               .cx = 98,
               .cy = 70,
               .style = form::kDropList | form::kGroup},
              {.id = 1031,
               .kind = Kind::GroupBox,
               .text = u"Specular Component",
               .x = 21,
               .y = 62,
               .cx = 118,
               .cy = 58},
              {.id = kIncluded,
               .kind = Kind::Radio,
               .text = u"Included",
               .x = 33,
               .y = 73,
               .cx = 90,
               .cy = 10,
               .style = form::kGroup},
              {.id = kExcluded,
               .kind = Kind::Radio,
               .text = u"Excluded",
               .x = 33,
               .y = 86,
               .cx = 90,
               .cy = 10},
              {.id = kBoth,
               .kind = Kind::Radio,
               .text = u"Both",
               .x = 33,
               .y = 100,
               .cx = 90,
               .cy = 10},
              {.id = 1032,
               .kind = Kind::GroupBox,
               .text = u"Measurement Type",
               .x = 171,
               .y = 81,
               .cx = 203,
               .cy = 37,
               .style = form::kGroup},
              {.id = kReflectance,
               .kind = Kind::Radio,
               .text = u"Reflectance",
               .x = 185,
               .y = 98,
               .cx = 80,
               .cy = 10,
               .style = form::kGroup},
              {.id = kTransmittance,
               .kind = Kind::Radio,
               .text = u"Transmittance",
               .x = 281,
               .y = 99,
               .cx = 80,
               .cy = 10},
              {.id = 1029,
               .kind = Kind::Label,
               .text = u"Last Calibrated:",
               .x = 167,
               .y = 16,
               .cx = 66,
               .cy = 8,
               .style = form::kGroup},
              {.id = kDateText,
               .kind = Kind::Label,
               .text = u"",
               .x = 235,
               .y = 16,
               .cx = 147,
               .cy = 8},
              {.id = 1030,
               .kind = Kind::Label,
               .text = u"Number Of Reads Per Measurement:",
               .x = 168,
               .y = 34,
               .cx = 150,
               .cy = 8},
              {.id = kReadsList,
               .kind = Kind::Combo,
               .text = u"",
               .x = 324,
               .y = 31,
               .cx = 29,
               .cy = 70,
               .style = form::kSorted | form::kGroup,
               .items = {u"1", u"2", u"3", u"4", u"5"}},
              {.id = kRefresh,
               .kind = Kind::Button,
               .text = u"Refresh",
               .x = 21,
               .y = 126,
               .cx = 50,
               .cy = 14,
               .style = form::kGroup},
          },
  };
  return dialog;
}

void GeneralDlg::OnInit(form::Form& form) {
  // This is cleared at every showing, so OnOk knows whether this showing ever displayed the
  // instrument's condition.
  shown_ = false;
  family_.context.texts.LocalizeDialog(kDialogId, form);
  Refresh(form);
}

void GeneralDlg::OnCommand(form::Form& form, int id, form::Event event) {
  if (event != form::Event::Clicked) return;
  // The specular switch is read on every click, before the id is known.
  const char hw0 = family_.HardwareAt(halvane::hardware::kSpecularSwitch);
  if (id == kRefresh) {
    Refresh(form);
  } else if (id == kTransmittance) {
    // Transmittance locks the last aperture offered, the last available in kApertures order, and
    // forces Included.
    const int items = form.ItemCount(kApertureList);
    if (items > 0) form.Select(kApertureList, items - 1);
    form.Enable(kApertureList, false);
    form.SetCheck(kIncluded, true);
    form.SetCheck(kExcluded, false);
    form.SetCheck(kBoth, false);
    form.Enable(kExcluded, false);
    form.Enable(kBoth, false);
  } else if (id == kReflectance) {
    // Reflectance only enables again what the hardware allows; it leaves the checks as they are.
    if (hw0 == 'A' || family_.StatusAt(halvane::status::kSpecular) == 'E') {
      form.Enable(kExcluded, true);
    }
    if (hw0 == 'A') form.Enable(kBoth, true);
    if (family_.HardwareAt(halvane::hardware::kApertureSwitch) == 'S') {
      form.Enable(kApertureList, true);
    }
  }
}

void GeneralDlg::Refresh(form::Form& form) {
  Localisation& texts = family_.context.texts;
  // "Not connected" is written first, so a failed query leaves it showing, and every other control
  // keeps its previous state.
  form.SetText(kDateText, texts.LoadLocalString(kNotConnectedId));
  if (!family_.QueryStatus()) return;
  shown_ = true;

  // Any type letter other than 'T' is treated as reflectance.
  const char type = family_.StatusAt(halvane::status::kType) == 'T' ? 'T' : 'R';
  const char aperture = family_.StatusAt(halvane::status::kAperture);
  // A '?' aperture brings up the error box, but the page is still filled.
  if (aperture == '?') {
    family_.context.ui.MessageBox(&form, texts.LoadLocalString(kApertureId),
                                  texts.LoadLocalString(kInstrumentErrorId), plat::Buttons::Ok);
  }

  // The raw letter is tested here, so a type that is neither 'R' nor 'T' shows "not calibrated"
  // even when an entry exists under 'R'.
  const char statusType = family_.StatusAt(halvane::status::kType);
  const CalibrationEntry* entry = family_.settings.FindEntry(type, aperture);
  if (entry != nullptr && entry->calibrated != 0 && (statusType == 'R' || statusType == 'T')) {
    form.SetText(kDateText, LocalDate(entry->calibrated));
  } else {
    form.SetText(kDateText, texts.LoadLocalString(kNotCalibratedId));
  }

  const auto hw = [&](std::size_t position) { return family_.HardwareAt(position); };
  // Transmittance is offered only when the hardware position reads 'B'.
  form.Enable(kTransmittance, hw(halvane::hardware::kTransmittance) == 'B');
  form.SetCheck(kTransmittance, type == 'T');
  form.SetCheck(kReflectance, type != 'T');

  // The list is rebuilt at each refresh from the apertures whose position reads 'Y'. For example,
  // with 'Y' for Small and Large and status 'N', there are two items and the second is selected; a
  // letter that matches no item selects nothing.
  form.ResetItems(kApertureList);
  for (const ApertureItem& item : kApertures) {
    if (hw(item.hardwarePosition) != 'Y') continue;
    const int index = form.AddItem(kApertureList, texts.LoadLocalString(item.textId), item.letter);
    if (item.letter == aperture) form.Select(kApertureList, index);
  }
  // The list can be changed only when the aperture switch reads 'S' and the mode is not
  // transmittance.
  form.Enable(kApertureList, hw(halvane::hardware::kApertureSwitch) == 'S' && type != 'T');

  // A specular switch reading 'A' enables every radio, with Excluded and Both still off in
  // transmittance; otherwise only the radio matching the instrument's fixed state is enabled.
  const bool switchable = hw(halvane::hardware::kSpecularSwitch) == 'A';
  const char specular = family_.StatusAt(halvane::status::kSpecular);
  form.Enable(kIncluded, switchable || specular == 'I');
  form.Enable(kExcluded, (switchable || specular == 'E') && type != 'T');
  form.Enable(kBoth, switchable && type != 'T');
  // The instrument reports 'I' in Both mode too, so the record's 'B' decides between Both and
  // Included; any other status letter leaves the checks as they were.
  if (specular == 'I') {
    const bool both = family_.settings.specular == 'B';
    form.SetCheck(kBoth, both);
    form.SetCheck(kIncluded, !both);
    form.SetCheck(kExcluded, false);
  } else if (specular == 'E') {
    form.SetCheck(kExcluded, true);
    form.SetCheck(kIncluded, false);
    form.SetCheck(kBoth, false);
  }

  // A count out of the list's range (a damaged file) selects nothing.
  const std::int32_t reads = family_.settings.readsPerMeasurement;
  // The items are sorted "1" to "5", so item i means i + 1 reads: 3 reads selects item 2.
  form.Select(kReadsList, reads >= 1 ? reads - 1 : -1);
  // Refresh is hidden only when both the specular and the aperture switches are present.
  form.Show(kRefresh, !(switchable && hw(halvane::hardware::kApertureSwitch) == 'S'));
}

bool GeneralDlg::OnValidate(form::Form& form) {
  (void)form;
  // Every value is accepted here; values out of range are dropped in OnOk instead.
  return true;
}

int GeneralDlg::ChosenReads(form::Form& form) {
  // With nothing selected, typed text is matched exactly against the items: "4" finds item 3 and
  // gives 4, and no match gives -1 + 1 = 0.
  int index = form.Selection(kReadsList);
  if (index < 0) {
    const std::u16string typed = form.Text(kReadsList);
    const int items = form.ItemCount(kReadsList);
    for (int i = 0; i < items && index < 0; ++i) {
      if (form.ItemText(kReadsList, i) == typed) index = i;
    }
  }
  return index + 1;
}

void GeneralDlg::OnOk(form::Form& form) {
  Localisation& texts = family_.context.texts;
  // A count the combo does not name (nothing selected or typed, or other text)
  // leaves the record's count: the instrument would be asked for 0 reads.
  const int reads = ChosenReads(form);
  const auto storeReads = [&] {
    if (reads >= 1 && reads <= 5) family_.settings.readsPerMeasurement = reads;
  };
  // A page that never showed the instrument's condition (its status query
  // failed) has blank radios and list: they choose nothing.
  if (!shown_) {
    storeReads();
    return;
  }
  // Both wins over Excluded, and Excluded wins over the default Included; with no radio checked
  // the result is 'I'.
  char specular = 'I';
  if (form.IsChecked(kExcluded)) specular = 'E';
  if (form.IsChecked(kBoth)) specular = 'B';
  const char mode = form.IsChecked(kTransmittance) ? 'T' : 'R';
  // This return comes before storeReads, so the reads count is not stored either.
  if (family_.StatusAt(halvane::status::kAperture) == '?') {
    family_.context.ui.MessageBox(&form, texts.LoadLocalString(kApertureId),
                                  texts.LoadLocalString(kInstrumentErrorId), plat::Buttons::Ok);
    return;
  }
  // Without a selected aperture the record keeps the aperture it has.
  const int selected = form.Selection(kApertureList);
  // The item data is the aperture letter that Refresh stored with the item.
  const char aperture = selected >= 0 ? static_cast<char>(form.ItemData(kApertureList, selected))
                                      : family_.settings.aperture;
  // The record is changed before the instrument is told, so an exception from SetConditions leaves
  // the new choice in the record.
  family_.settings.SelectCondition(mode, aperture, specular);
  try {
    family_.SetConditions(mode, aperture, specular);
  } catch (const HalvaneException& error) {
    // The choice is stored; the instrument follows at the next calibration or measurement.
    ShowInstrumentError(family_.context, error.message);
  }
  // The count is stored last, after an instrument error has been caught and shown as well.
  storeReads();
}
