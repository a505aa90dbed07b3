// The console operator: shows boxes, dialogs and sheets as text and reads the
// operator's answers line by line (the grammar is in docs/console-operator.md).
// Text goes to the output stream given (stderr or the operator's terminal in
// the deliverables, so the host's stdout stays clean for data). A closed
// input answers Escape/Cancel to every window that waits from then on;
// nothing waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form_model.h"
#include "platform/ui.h"

namespace plat {

// One line of dialog input, split into its verb and the rest.
struct ConsoleCommand {
  enum class Verb : std::uint8_t {
    Empty,
    Unknown,
    Help,
    Show,
    Tab,
    Set,
    Select,
    Click,
    Check,
    Uncheck,
    Scroll,
    Focus,
    Ok,
    Cancel,
  };
  Verb verb = Verb::Empty;
  std::u16string rest;  // the words after the verb, blanks at both ends removed
};
ConsoleCommand ParseConsoleCommand(std::u16string_view line);

// A control named by id or by its text (ignoring case, '&' and a final ':'),
// followed by the rest of the line. A label names the control after it.
struct ConsoleTarget {
  int id = 0;
  bool found = false;
  bool ambiguous = false;
  std::u16string rest;
};
ConsoleTarget ResolveConsoleTarget(const form::FormModel& model, std::u16string_view words);

// File names on one line, separated by blanks; "double quotes" keep blanks.
std::vector<std::u16string> SplitConsolePaths(std::u16string_view line);

// What the console knows of its input beyond the stream.
struct ConsoleInput {
  // Write each answer read back after its prompt, for input that is not a
  // terminal (piped answers), which shows nothing of its own.
  bool echo = false;
  // True when a line can be read without waiting (the message pump then
  // reads it for an open progress window); by default whatever the stream
  // has buffered.
  std::function<bool()> ready = nullptr;
  // A person typing at a terminal. Called before each window: drops what was
  // typed before the window appeared, so it cannot answer it.
  std::function<void()> discardTypeAhead = nullptr;
  // Called when the input ends: true when that end was the person's Ctrl-D
  // and the terminal can be read again (the window waiting gets Escape, the
  // next one reads afresh); false, or unset, when the input has ended for
  // good (a pipe or file, a terminal that hung up).
  std::function<bool()> resumeAfterEnd = nullptr;
};

class ConsoleUi : public Ui {
 public:
  // Longest input line taken; a longer one is refused and read no further into memory.
  static constexpr std::size_t kMaxLineBytes = 4096;

  ConsoleUi(std::istream& in, std::ostream& out, ConsoleInput input);
  // A stream that ends for good; `echoInput` and `inputReady` as in ConsoleInput.
  ConsoleUi(std::istream& in, std::ostream& out, bool echoInput = false,
            std::function<bool()> inputReady = nullptr);

  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 Buttons buttons) override;
  int RunModal(form::DialogLogic& dialog, form::Form* owner) override;
  int RunSheet(form::SheetLogic& sheet) override;
  std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog) override;
  std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog, form::Form* owner) override;
  bool OpenFiles(form::Form* owner, const OpenFileOptions& options,
                 std::vector<std::u16string>& paths) override;
  void SetWaitCursor(bool busy) override { (void)busy; }
  // With a progress window open, carries out a line the operator has already
  // given ("cancel", "click 2") on the newest one; never waits for input.
  // The end of the input is no answer for it: its work goes on.
  void PumpMessages() override;

  // True once the input has ended for good.
  bool InputClosed() const { return closed_; }
  bool OperatorCanAnswer() const override { return !closed_; }

 private:
  class ConsoleModeless;

  // A window is about to be shown: what was typed ahead of it is dropped.
  void NewWindow();
  // One line; false at the end of the input (for good, or Ctrl-D at a terminal).
  bool ReadLine(std::u16string& line);
  // Prompts with "> " and reads one dialog command; false at the end of input.
  // Answers "help" itself; the caller sees it as Empty.
  bool ReadCommand(ConsoleCommand& command);
  void Write(std::u16string_view text);
  void PrintWindow(const form::FormModel& model, const form::SheetSession* sheet);
  // Carries out one command on a dialog or page; false for verbs it does not handle.
  bool Act(form::DialogSession& session, const ConsoleCommand& command);
  void Report(form::Refusal refusal, std::u16string_view done);
  // One command in a dialog or progress window (not a sheet).
  void DialogCommand(form::DialogSession& session, const ConsoleCommand& command);

  std::istream& in_;
  std::ostream& out_;
  ConsoleInput input_;
  bool closed_ = false;
  std::vector<form::DialogSession*> modeless_;  // open progress windows, newest last
};

}  // namespace plat
