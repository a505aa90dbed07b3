// The standard message boxes of the drivers, all without an owner window.
#include "core/instrument_error.h"
#include "core/wire_trace.h"

#include "core/context.h"
#include "core/localisation.h"
#include "platform/ui.h"

namespace {

constexpr int kInstrumentErrorCaption = 12;  // "Instrument Error"

}  // namespace

// The error goes to the wire trace, when one is attached, before the box is shown. The caption is
// looked up in the current language on each call.
void ShowInstrumentError(DriverContext& context, std::u16string_view message) {
  if (context.trace != nullptr) context.trace->Error(message);
  context.ui.MessageBox(nullptr, message, context.texts.LoadLocalString(kInstrumentErrorCaption),
                        plat::Buttons::Ok);
}

// Returns the raw button code from the platform box.
int ShowMessage(DriverContext& context, std::u16string_view text, std::u16string_view caption) {
  return context.ui.MessageBox(nullptr, text, caption, plat::Buttons::Ok);
}

// Cancel, or any result other than form::kIdOk, gives false.
bool PromptOkCancel(DriverContext& context, int textId, int captionId) {
  const std::u16string text = context.texts.LoadLocalString(textId);
  const std::u16string caption = context.texts.LoadLocalString(captionId);
  return context.ui.MessageBox(nullptr, text, caption, plat::Buttons::OkCancel) == form::kIdOk;
}
