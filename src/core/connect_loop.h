// The connect loop behind every family's Initialize: settings load, the
// configuration sheet, port open, the configure prompt, then the family's own
// wake-up and identification steps. The drivers differ only in ConnectRules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/context.h"
#include "core/serial_port.h"
#include "core/settings_file.h"

// What to do when the instrument does not answer after the port opened.
enum class NoAnswerRule {
  kClosePortAndPrompt,  // close the port, configure prompt with string 28
  kBackToSheet,         // show the sheet again, no message
};

struct WrongInstrumentRule {
  bool closePort = true;
  int messageId = 27;           // 0: no message box
  std::u16string_view caption;  // empty: the family's baseName
};

// Shows the configure prompt of dialog `dialogId` and returns form::kIdOk when
// the operator chose Configure. The dialogs layer provides it
// (ShowConfigurePrompt), so the loop needs no dialog of its own.
using ConfigurePromptFn = int (*)(DriverContext& context, int dialogId, std::u16string_view message,
                                  std::u16string_view caption);

struct ConnectRules {
  bool titleWithBaseName = true;  // false: the sheet title is string 7 alone
  int openFailurePromptId = 26;   // prompt text when the port does not open
  NoAnswerRule noAnswer = NoAnswerRule::kClosePortAndPrompt;
  WrongInstrumentRule wrongInstrument{};
  int promptDialogId = 1011;                    // which configure prompt resource (1011 or 9004)
  ConfigurePromptFn configurePrompt = nullptr;  // none: a failure ends the loop at once
};

enum class Identification { kRight, kWrong, kNoAnswer };

// The configuration sheet as the loop sees it: shown any number of times,
// returns form::kIdOk or form::kIdCancel.
class ModalSheet {
 public:
  virtual ~ModalSheet() = default;
  virtual int DoModal() = 0;
};

// Wraps any sheet class with a DoModal() (CConfigure) as a ModalSheet.
template <class Sheet>
std::unique_ptr<ModalSheet> HoldSheet(std::unique_ptr<Sheet> sheet) {
  struct Held final : ModalSheet {
    explicit Held(std::unique_ptr<Sheet> s) : sheet(std::move(s)) {}
    int DoModal() override { return sheet->DoModal(); }
    std::unique_ptr<Sheet> sheet;
  };
  return std::make_unique<Held>(std::move(sheet));
}

// The family's side of the loop.
struct ConnectSteps {
  std::u16string_view baseName;
  CSerialPort& port;
  const PortSettings& portSettings;  // read at every open: the sheet may change it
  std::function<bool()> isConfigured;
  std::function<bool()> loadSettings;
  std::function<bool()> saveSettings;
  // Builds the sheet with the given title and start page 0, once per call.
  std::function<std::unique_ptr<ModalSheet>(const std::u16string& title)> buildSheet;
  // Wakes the instrument where needed; false when it does not answer.
  std::function<bool()> wake;
  // Reads the identification and checks the instrument belongs to the driver.
  std::function<Identification()> identify;
};

// Runs the loop; true with the port open and the instrument identified.
// Exceptions from the family steps pass through unchanged.
bool RunConnectLoop(DriverContext& context, const ConnectRules& rules, const ConnectSteps& steps);

// Binds a family to the loop. The family provides `settings` (a record whose
// first member is `PortSettings port`), `port`, `baseName`, `pollBusy`,
// SaveSettings(), BuildSheet(title, startPage), WakeInstrument() and
// IdentifyInstrument().
template <class Family>
bool ConnectFamily(Family& family, const ConnectRules& rules) {
  family.pollBusy = false;
  ConnectSteps steps{
      .baseName = family.baseName,
      .port = family.port,
      .portSettings = family.settings.port,
      .isConfigured = [&] { return IsConfigured(family.settings); },
      .loadSettings = [&] { return LoadFromFile(family.settings, family.baseName); },
      .saveSettings = [&] { return family.SaveSettings(); },
      .buildSheet =
          [&](const std::u16string& title) { return HoldSheet(family.BuildSheet(title, 0)); },
      .wake = [&] { return family.WakeInstrument(); },
      .identify = [&] { return family.IdentifyInstrument(); },
  };
  return RunConnectLoop(family.context, rules, steps);
}
