// The connect loop shared by all families' Initialize.
#include "core/connect_loop.h"

#include "core/instrument_error.h"
#include "core/localisation.h"
#include "platform/form.h"

namespace {

// String ids in the library's texts: 7 gives the sheet title (after the base name unless the rules
// say otherwise), 28 the prompt when the instrument does not answer.
constexpr int kConfigurationTitleId = 7;
constexpr int kNotRespondingId = 28;

}  // namespace

// Each pass may show the sheet, then reopens the port, wakes and identifies. It returns true only
// when identification says kRight; cancel, a failed save, a refused prompt or a wrong instrument
// all give false.
bool RunConnectLoop(DriverContext& context, const ConnectRules& rules, const ConnectSteps& steps) {
  const std::u16string configuration = context.texts.LoadLocalString(kConfigurationTitleId);
  const std::u16string title = rules.titleWithBaseName
                                   ? std::u16string(steps.baseName) + u" " + configuration
                                   : configuration;
  // One sheet per call: its page set reflects whether the port was open now.
  const std::unique_ptr<ModalSheet> sheet = steps.buildSheet(title);
  // Set by a confirmed prompt or by kBackToSheet and never cleared, so every later pass shows the
  // sheet again.
  bool reconfigure = false;

  // Configure in a prompt: show the sheet on the next pass. The loop has no
  // retry limit; it ends when the operator cancels.
  auto promptToConfigure = [&](int messageId) {
    // Without a prompt function, every failure that would prompt ends the loop with false.
    if (rules.configurePrompt == nullptr) return false;
    const int choice = rules.configurePrompt(
        context, rules.promptDialogId, context.texts.LoadLocalString(messageId), steps.baseName);
    if (choice != form::kIdOk) return false;
    reconfigure = true;
    return true;
  };

  for (;;) {
    bool showSheet = reconfigure;
    // Settings are loaded only while unconfigured; a failed load forces the sheet even on the
    // first pass.
    if (!steps.isConfigured() && !steps.loadSettings()) showSheet = true;
    if (showSheet) {
      if (sheet->DoModal() != form::kIdOk) return false;
      if (!steps.saveSettings()) return false;
    }

    // Closing first makes each open use portSettings as the sheet last left them.
    if (steps.port.IsOpen()) steps.port.Close();
    if (!steps.port.Open(steps.portSettings)) {
      steps.port.Close();
      if (promptToConfigure(rules.openFailurePromptId)) continue;
      return false;
    }

    Identification identity = Identification::kNoAnswer;
    // A failed wake counts as no answer; identify is then not called.
    if (steps.wake()) identity = steps.identify();

    switch (identity) {
      case Identification::kRight:
        return true;
      case Identification::kNoAnswer:
        // The port stays open here; the next pass closes and reopens it.
        if (rules.noAnswer == NoAnswerRule::kBackToSheet) {
          reconfigure = true;
          continue;
        }
        steps.port.Close();
        if (promptToConfigure(kNotRespondingId)) continue;
        return false;
      case Identification::kWrong:
        if (rules.wrongInstrument.closePort) steps.port.Close();
        if (rules.wrongInstrument.messageId != 0) {
          const std::u16string_view caption = rules.wrongInstrument.caption.empty()
                                                  ? steps.baseName
                                                  : rules.wrongInstrument.caption;
          ShowMessage(context, context.texts.LoadLocalString(rules.wrongInstrument.messageId),
                      caption);
        }
        return false;
    }
    // Reached only by an identity outside the three cases.
    return false;
  }
}
