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

// A modeless window shown until the object is destroyed.
class Modeless {
 public:
  virtual ~Modeless() = default;
  virtual form::Form& Window() = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // Returns form::kIdOk, kIdCancel, kIdYes or kIdNo. `owner` null: no owner window.
  virtual int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                         Buttons buttons) = 0;
  // Shows the dialog modally; returns the code it ended with (Escape and the
  // close box end it with kIdCancel).
  virtual int RunModal(form::DialogLogic& dialog, form::Form* owner) = 0;
  // Shows the sheet modally; returns kIdOk or kIdCancel.
  virtual int RunSheet(form::SheetLogic& sheet) = 0;
  virtual std::unique_ptr<Modeless> ShowModeless(form::DialogLogic& dialog) = 0;
  // The file-open dialog. Fills `paths` with the full path of every chosen
  // file, in the order the platform returns them; false (paths untouched)
  // when cancelled.
  virtual bool OpenFiles(form::Form* owner, const OpenFileOptions& options,
                         std::vector<std::u16string>& paths) = 0;
  virtual void SetWaitCursor(bool busy) = 0;
  // Dispatches pending window messages (so a host timer can run).
  virtual void PumpMessages() = 0;
};

// The deliverable's own backend: Win32 windows on Windows, the console operator elsewhere.
Ui& SystemUi();

}  // namespace plat
