// CGeneralDlg: the TVK status page and its refresh.
#include "tvk/status_page.h"

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "core/text.h"
#include "tvk/tvk_family.h"

namespace {

// String-table text that the model field shows when a refresh fails; the serial and filter fields
// are emptied at the same time.
constexpr int kNotConnectedId = 18;

}  // namespace

const form::DialogTemplate& CGeneralDlg::Template() const {
  using form::Kind;
  // Built once on the first call and shared by every page; the field and button ids come from the
  // class constants, so SetText and OnCommand address the same controls.
  static const form::DialogTemplate dialog{
      .id = kDialogId,
      .caption = u"Current Status",
      .cx = 400,
      .cy = 180,
      .controls =
          {
              {.id = 1001,
               .kind = Kind::Label,
               .text = u"Communications:",
               .x = 17,
               .y = 15,
               .cx = 63,
               .cy = 8},
              {.id = kModelField,
               .kind = Kind::Field,
               .text = u"",
               .x = 98,
               .y = 13,
               .cx = 189,
               .cy = 11},
              {.id = 1002,
               .kind = Kind::Label,
               .text = u"Serial Number:",
               .x = 17,
               .y = 34,
               .cx = 59,
               .cy = 8},
              {.id = kSerialField,
               .kind = Kind::Field,
               .text = u"",
               .x = 98,
               .y = 32,
               .cx = 97,
               .cy = 11},
              {.id = 1003,
               .kind = Kind::Label,
               .text = u"Filter:",
               .x = 17,
               .y = 51,
               .cx = 57,
               .cy = 8},
              {.id = kFilterField,
               .kind = Kind::Field,
               .text = u"",
               .x = 98,
               .y = 50,
               .cx = 138,
               .cy = 11},
              {.id = kRefreshButton,
               .kind = Kind::Button,
               .text = u"Refresh",
               .x = 321,
               .y = 15,
               .cx = 50,
               .cy = 14},
          },
  };
  return dialog;
}

void CGeneralDlg::OnInit(form::Form& form) {
  // The texts are localised before the first refresh, so the page opens already showing the
  // instrument's state without a press of Refresh.
  family_.context.texts.LocalizeDialog(kDialogId, form);
  RefreshStatus(form);
}

void CGeneralDlg::OnCommand(form::Form& form, int id, form::Event event) {
  // Only a click on Refresh acts; every other command and event is ignored.
  if (id == kRefreshButton && event == form::Event::Clicked) RefreshStatus(form);
}

void CGeneralDlg::RefreshStatus(form::Form& form) {
  CTVK62Family::ReplyBuffer reply{};
  try {
    // Both exchanges run before any field is written, so a failure in either one leaves no
    // half-updated page because the catch below sets all three fields. SendCommand throws on a
    // reply that fails validation, and ReadIdentification also stores the serial number shown
    // below.
    int count = family_.SendCommand(tvk::kIdentify, tvk::kIdentifyWaitMs, reply);
    const tvk::Identification id =
        family_.ReadIdentification(std::string_view(reply.data(), static_cast<std::size_t>(count)));
    const std::u16string model = text::Widen(id.ModelName());
    count = family_.SendCommand(tvk::kReadParameters, tvk::kStatusPageWaitMs, reply);
    const auto filter =
        tvk::FilterCode(std::string_view(reply.data(), static_cast<std::size_t>(count)));

    form.SetText(kModelField, model);
    const auto& serial = family_.settings.serialNumber;
    // The settings field is a fixed array, and BoundedLength stops at its size, so a field filled
    // without a terminator is still read within bounds.
    form.SetText(kSerialField,
                 std::u16string_view(serial, text::BoundedLength(serial, std::size(serial))));
    // Codes without a text (such as '4') leave the field as it was.
    const int filterText = filter ? tvk::FilterTextId(*filter) : 0;
    // A reply with no filter code at all also yields 0 and likewise leaves the field unchanged.
    if (filterText != 0) {
      form.SetText(kFilterField, family_.context.texts.LoadLocalString(filterText));
    }
  } catch (const InstrumentException&) {
    form.SetText(kModelField, family_.context.texts.LoadLocalString(kNotConnectedId));
    form.SetText(kSerialField, u"");
    form.SetText(kFilterField, u"");
  }
}
