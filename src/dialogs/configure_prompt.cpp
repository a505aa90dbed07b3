// The configure prompt: its two dialog resources and its handlers.
#include "dialogs/configure_prompt.h"

#include "core/localisation.h"
#include "platform/ui.h"

namespace {

using form::Control;
using form::Kind;

// 235 x 96; buttons 50 x 14; the message wraps in 194 x 43.
form::DialogTemplate MakePrompt(int dialogId, int configureId, std::int16_t configureX,
                                std::int16_t cancelX, std::int16_t messageX) {
  // Both prompts share size and layout and differ only in ids and x positions. The Configure
  // button must stay the first control, because ConfigureButton reads it from there.
  form::DialogTemplate t;
  t.id = dialogId;
  t.caption = u"Dialog";  // always replaced by the caller's caption
  t.cx = 235;
  t.cy = 96;
  t.controls = {
      Control{
          configureId, Kind::DefaultButton, u"Configure", configureX, 66, 50, 14, form::kGroup, {}},
      Control{form::kIdCancel, Kind::Button, u"Cancel", cancelX, 66, 50, 14, form::kNone, {}},
      Control{MBConfigureDlg::kMessageId, Kind::Label, u"", messageX, 15, 194, 43, form::kWrap, {}},
  };
  return t;
}

}  // namespace

const form::DialogTemplate& ConfigurePromptTemplate(int dialogId) {
  // Each template is built once, on the first call; any id other than 9004 gets dialog 1011.
  static const form::DialogTemplate prompt1011 = MakePrompt(1011, 1066, 35, 157, 23);
  static const form::DialogTemplate prompt9004 = MakePrompt(9004, 1001, 12, 134, 0);
  return dialogId == 9004 ? prompt9004 : prompt1011;
}

MBConfigureDlg::MBConfigureDlg(DriverContext& context, std::u16string message,
                               std::u16string caption, int dialogId)
    : context_(context),
      message_(std::move(message)),
      caption_(std::move(caption)),
      template_(ConfigurePromptTemplate(dialogId)) {}

int MBConfigureDlg::DoModal() {
  // Only kIdOk passes through; Cancel, the close box or any other end value becomes kIdCancel.
  return context_.ui.RunModal(*this, nullptr) == form::kIdOk ? form::kIdOk : form::kIdCancel;
}

int MBConfigureDlg::ConfigureButton() const {
  // This gives 1066 for dialog 1011 and 1001 for dialog 9004.
  return template_.controls.front().id;
}

void MBConfigureDlg::OnInit(form::Form& form) {
  // Relabelling comes first so that the caption and message set after it replace the language
  // file's texts.
  context_.texts.LocalizeDialog(template_.id, form);
  form.SetCaption(caption_);
  form.SetText(kMessageId, message_);
}

void MBConfigureDlg::OnCommand(form::Form& form, int id, form::Event event) {
  // Only Configure is handled here; it ends the dialog with kIdOk.
  if (id == ConfigureButton() && event == form::Event::Clicked) form.End(form::kIdOk);
}

int ShowConfigurePrompt(DriverContext& context, int dialogId, std::u16string_view message,
                        std::u16string_view caption) {
  // Built for one showing; each failure that needs it builds a new one.
  MBConfigureDlg prompt(context, std::u16string(message), std::u16string(caption), dialogId);
  return prompt.DoModal();
}
