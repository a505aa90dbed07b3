// The operator's side of the drivers: message boxes, modal dialogs and sheets,
// a modeless progress window, the file-open dialog, the wait cursor and the
// message pump. One implementation per backend: Win32 windows, the console
// operator (text on a terminal) and the scripted operator (tests).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/form.h"

namespace plat {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

// What the file-open dialog offers. Every backend honours every field; the
// process's current directory is the same after the dialog as before it
// (settings and language files are looked up there).
struct OpenFileOptions {
  std::u16string title = {};  // empty: the platform's own title
  // Pairs of a name and its patterns, e.g. ("White Tile Files (*.DAT)", "*.DAT").
  std::vector<std::pair<std::u16string, std::u16string>> filter = {};
  std::u16string initialFileName = {};   // proposed in the name field
  std::u16string defaultExtension = {};  // appended to a typed name without one, e.g. "DAT"
  std::u16string initialFolder = {};     // empty: the platform's choice
  bool multiSelect = false;
  bool fileMustExist = false;
  bool pathMustExist = false;
  bool hideReadOnly = false;       // no read-only check box
  bool hideNetworkButton = false;  // no network button
};

// A modeless window shown until the object is destroyed or its logic calls
// End() (the window then closes; the object stays until destroyed).
class Modeless {
 public:
  virtual ~Modeless() = default;
  virtual form::Form& Window() = 0;
  // True once End() closed the window.
  virtual bool Closed() const = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // Returns form::kIdOk, kIdCancel, kIdYes or kIdNo. `owner` null: no owner window.
  virtual int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                         Buttons buttons) = 0;
  // Shows the dialog modally; returns the code it ended with (Escape and the
  // close box end it with kIdCancel). `owner` null: owned by the top-level
  // window of the calling thread's active window, when there is one, which
  // stays disabled while the dialog is up (as is the owner given).
  virtual int RunModal(form::DialogLogic& dialog, form::Form* owner) = 0;
  // Shows the sheet modally, owned as RunModal's dialogs without an owner;
  // returns kIdOk or kIdCancel.
  virtual int RunSheet(form::SheetLogic& sheet) = 0;
  virtual std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog) = 0;
  // The same, owned by `owner` (a page: the window stays in front of its
  // sheet). Backends without owners show it as above.
  virtual std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog, form::Form* owner) {
    (void)owner;
    return ShowModeless(dialog);
  }
  // The file-open dialog. Fills `paths` with the full path of every chosen
  // file, in the order the platform returns them; false (paths untouched)
  // when cancelled.
  virtual bool OpenFiles(form::Form* owner, const OpenFileOptions& options,
                         std::vector<std::u16string>& paths) = 0;
  // Counted: true shows the wait cursor, false takes one true back; the
  // cursor stays until every true has been taken back. Prefer WaitCursor.
  virtual void SetWaitCursor(bool busy) = 0;
  // Dispatches pending window messages (so a host timer can run).
  virtual void PumpMessages() = 0;
  // False once nobody can answer any more (the console operator's input has
  // ended): a prompt that waits for the operator to do something must then
  // give up instead of repeating for ever.
  virtual bool OperatorCanAnswer() const { return true; }
};

// The wait cursor for one scope: shown while the object lives, taken back on
// every way out (exceptions included).
class WaitCursor {
 public:
  explicit WaitCursor(Ui& ui) : ui_(ui) { ui_.SetWaitCursor(true); }
  ~WaitCursor() { ui_.SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Ui& ui_;
};

// The deliverable's own backend: Win32 windows on Windows, the console operator elsewhere.
Ui& SystemUi();

}  // namespace plat
