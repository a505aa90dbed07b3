// The instrument error raised by a family's command exchange, and the
// standard boxes that report failures to the operator.
#pragma once

#include <string>
#include <string_view>

struct DriverContext;

// Raised as a value, caught by reference. `command` names the failed command
// where the family records it (TVK), empty otherwise.
struct InstrumentException {
  std::u16string message;
  std::u16string command;
};

// Box with the error's text, caption string 12 ("Instrument Error"), OK.
void ShowInstrumentError(DriverContext& context, std::u16string_view message);
// Box with a text and a caption as given, OK; returns what the operator pressed.
int ShowMessage(DriverContext& context, std::u16string_view text, std::u16string_view caption);
// Operator prompt: string-table text and caption, OK and Cancel. True only for OK.
bool PromptOkCancel(DriverContext& context, int textId, int captionId);
