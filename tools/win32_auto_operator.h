// The Windows auto-operator for end-to-end runs: a thread that watches this
// process's dialogs, message boxes and property sheets and answers them from a
// script, recording what it saw. Not part of any driver.
//
//   std::vector<autoop::Step> steps;
//   std::string error;
//   if (!autoop::ParseScript(text, steps, error)) ...      // error: "line 3: ..."
//   autoop::AutoOperator op(std::move(steps));
//   op.Start();
//   ... call the driver on this thread (it shows its windows) ...
//   op.Stop();                                             // joins the thread
//   op.Succeeded(); op.LogText();                          // UTF-8 log lines
//
// Script: one step per line, used in order; blank lines and lines starting
// with '#' are skipped. Words are separated by blanks; "double quotes" hold a
// word with blanks (\" and \\ inside them stand for " and \).
//
//   box OK|Cancel|Yes|No        wait for a message box (a dialog whose only
//                               controls are statics and buttons with the
//                               standard ids 1-11), record it, press the button
//   dialog <caption-part>       wait for a window whose caption contains the
//                               text (case counts); it becomes the current window
//   dialog <caption-part> click <id>   the same, then press button <id>
//   click <id>                  press button <id> of the current window (check
//                               boxes toggle, radio buttons get checked)
//   select <id> <item text>     choose the item with exactly that text
//                               (ignoring case) in combo or list box <id>, and
//                               notify the owner as the operator's choice would
//   type <id> <text>            replace the text of edit (or editable combo) <id>
//                               and notify the owner as typing would
//   sheet tab <n>               show tab <n> of the current property sheet
//   ok | cancel                 the OK or Cancel of the current sheet or dialog
//   key enter|escape            the key, as typed into the focused control
//   focus <id>                  move the keyboard focus to control <id>, as the
//                               operator's click or Tab does (an edit left
//                               behind checks its text as it loses the focus)
//   scroll <id> lineleft|lineright|pageleft|pageright
//   scroll <id> thumb <pos>     move horizontal scroll bar <id> as its arrows,
//                               its track or a drag of its thumb to <pos>
//                               (0-65535) would: the owner gets WM_HSCROLL with
//                               the request (a drag: SB_THUMBTRACK, then
//                               SB_THUMBPOSITION) and then SB_ENDSCROLL
//   progress <caption-part>     wait for a window whose caption contains the
//                               text, record it, and wait until it closes by
//                               itself (a progress window); both within the wait
//   wait <seconds>              the wait of every later step (1-3600)
//   log                         record the current window again
//
// Steps after the first `dialog` or `box` act on the current window; without
// one (or once it closed), on the topmost visible dialog of the process, which
// is then recorded. A step waits for its window or control, polling every
// `pollMs`, for at most the wait: `waitMs`, or what the last `wait` step set.
// After a push-button click, ok, cancel or key the operator waits up to a
// second for the window to close, so a closing window is not taken for the
// next step's.
//
// It never leaves a host waiting: when a step's wait runs out or the step
// cannot be done, it records why, closes every open window of the process
// with Cancel (a box with Cancel, No or OK; an awaited progress window too)
// and closes each later window at once. After the last step a window still
// open a second later (one a step acted on: the wait later) is closed the
// same way. Either makes Succeeded() false.
//
// Log lines (texts in double quotes, with \n \t \" \\ escapes):
//   box "<caption>" "<text>" -> <button>
//   window "<caption>"
//     tab <n> "<text>"                      (sheets; the current tab marked *)
//     control <id> <kind> "<text>" [pos <p> range <min>..<max> page <n>]
//             [disabled] [hidden]           (kind: static, button, check, radio,
//                                           group, edit, combo (its selected
//                                           text), list, scrollbar (with its
//                                           position, range and page), or the
//                                           class name of any other control)
//   click <id> | select <id> "<text>" | type <id> "<text>" | tab <n> | ok | cancel
//   key enter|escape | focus <id>
//   scroll <id> <request> -> <position>     (request as in the script; the bar's
//                                           position afterwards)
//   closed "<caption>"                      (the awaited progress window, after
//                                           its window lines)
//   timeout: <step>  |  error: <what> (<step>)
//   unexpected "<caption>" closed            (a window no step was waiting for)
//   still open "<caption>" closed            (acted on, but open the wait after the script)
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace autoop {

enum class Action : std::uint8_t {
  Box,
  Dialog,
  Click,
  Select,
  Type,
  Tab,
  Ok,
  Cancel,
  Key,
  Log,
  Focus,
  Scroll,
  Progress,
  Wait,
};

struct Step {
  Action action = Action::Log;
  int id = 0;           // Box: the button's id (1, 2, 6, 7); Click/Select/Focus/Scroll/dialog
                        // click: the control id; Tab: the index; Key: 13 Enter or 27 Escape
  bool click = false;   // Dialog: press `id` once found
  int request = 0;      // Scroll: SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT, SB_PAGERIGHT or
                        // SB_THUMBPOSITION (a drag)
  int value = 0;        // Scroll: the thumb's position; Wait: milliseconds
  std::u16string text;  // Dialog/Progress: caption part; Select: item text; Type: the text
  int line = 0;         // line of the script, for messages
  std::string source;   // the step as written
};

// Parses a script (UTF-8). Returns false with "line <n>: <why>" in `error`.
bool ParseScript(std::string_view script, std::vector<Step>& steps, std::string& error);

struct Options {
  int pollMs = 20;
  int waitMs = 10000;  // per step; Wine shows a first window only after some seconds
};

class AutoOperator {
 public:
  explicit AutoOperator(std::vector<Step> steps, Options options = {});
  ~AutoOperator();
  AutoOperator(const AutoOperator&) = delete;
  AutoOperator& operator=(const AutoOperator&) = delete;

  // Starts the watching thread (once).
  void Start();
  // Stops and joins it; steps not yet done stay undone.
  void Stop();

  // Every step was done and no unexpected window appeared (so far).
  bool Succeeded() const;
  // Steps done so far.
  std::size_t StepsDone() const { return done_.load(); }
  std::vector<std::string> Log() const;
  std::string LogText() const;  // the lines, each ended by '\n'

 private:
  void Run();
  void Record(std::string line);

  std::vector<Step> steps_;
  Options options_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

}  // namespace autoop
