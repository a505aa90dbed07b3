// The console operator: text rendering of the form model and the line grammar.
#include "platform/console/console_ui.h"

#include <filesystem>
#include <istream>
#include <ostream>

#include "platform/box_rules.h"
#include "platform/utf.h"

namespace plat {

namespace {

// Only these four count as blanks; any other whitespace stays part of a word.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; `rest` keeps everything after the blanks that follow it.
std::u16string_view FirstWord(std::u16string_view s, std::u16string_view& rest) {
  s = Trim(s);
  std::size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  rest = Trim(s.substr(end));
  return s.substr(0, end);
}

// A decimal number of at most 9 digits with an optional sign; false otherwise.
bool ParseInt(std::u16string_view s, int& value) {
  bool negative = false;
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  value = negative ? -v : v;
  return true;
}

// A control's text as a name: no '&' accelerator marks, no final ':', no outer blanks.
std::u16string LabelName(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c != u'&') out.push_back(c);
  }
  std::u16string_view v = Trim(out);
  if (!v.empty() && v.back() == u':') v.remove_suffix(1);
  return std::u16string(Trim(v));
}

// Labels and group boxes pass a command on to the next control instead of taking it themselves.
bool IsCaptionOnly(form::Kind kind) {
  return kind == form::Kind::Label || kind == form::Kind::GroupBox;
}

std::u16string_view KindName(const form::Control& c) {
  switch (c.kind) {
    case form::Kind::Label:
      return u"label";
    case form::Kind::Field:
      return u"field";
    case form::Kind::Edit:
      return (c.style & form::kDigits) != 0 ? u"edit (digits)" : u"edit";
    case form::Kind::Button:
      return u"button";
    case form::Kind::DefaultButton:
      return u"button (default)";
    case form::Kind::CheckBox:
      return u"check box";
    case form::Kind::Radio:
      return u"radio";
    case form::Kind::Combo:
      return u"list";
    case form::Kind::ListBox:
      return u"list box";
    case form::Kind::GroupBox:
      return u"group";
    case form::Kind::ScrollBar:
      return u"scroll bar";
  }
  return u"control";
}

constexpr std::u16string_view kHelp =
    u"commands: tab N | set ID VALUE | select ID ITEM | click ID | check ID | uncheck ID |\n"
    u"          scroll ID POS|drag POS|left|right|pageleft|pageright | focus ID | show |\n"
    u"          ok | cancel\n"
    u"          (ID: a number or a label's text;\n"
    u"          ITEM: an item's text or #index)\n";

}  // namespace

// ---------------------------------------------------------------- parsing

ConsoleCommand ParseConsoleCommand(std::u16string_view line) {
  // A blank line returns before the verb is assigned, keeping the ConsoleCommand default; a word
  // matching none of the names becomes Unknown. rest keeps the arguments for target resolution.
  ConsoleCommand command;
  std::u16string_view rest;
  const std::u16string_view verb = FirstWord(line, rest);
  command.rest = std::u16string(rest);
  if (verb.empty()) return command;
  struct Name {
    std::u16string_view name;
    ConsoleCommand::Verb verb;
  };
  static constexpr Name kVerbs[] = {
      {u"help", ConsoleCommand::Verb::Help},       {u"?", ConsoleCommand::Verb::Help},
      {u"show", ConsoleCommand::Verb::Show},       {u"tab", ConsoleCommand::Verb::Tab},
      {u"set", ConsoleCommand::Verb::Set},         {u"select", ConsoleCommand::Verb::Select},
      {u"click", ConsoleCommand::Verb::Click},     {u"check", ConsoleCommand::Verb::Check},
      {u"uncheck", ConsoleCommand::Verb::Uncheck}, {u"scroll", ConsoleCommand::Verb::Scroll},
      {u"focus", ConsoleCommand::Verb::Focus},     {u"ok", ConsoleCommand::Verb::Ok},
      {u"cancel", ConsoleCommand::Verb::Cancel},
  };
  command.verb = ConsoleCommand::Verb::Unknown;
  for (const Name& n : kVerbs) {
    if (form::CompareItems(n.name, verb) == 0) command.verb = n.verb;
  }
  return command;
}

namespace {

// Where `name` (a control's LabelName) ends as a prefix of `words`: '&' in the
// words is skipped and one ':' may follow, and the prefix must end at a word's
// end. npos when it is no prefix. Reads at most the name's length of the words
// (plus blanks and '&'s), so resolving a line stays linear in its length.
std::size_t PrefixEnd(std::u16string_view words, std::u16string_view name) {
  // Walkthrough: words "Target Index: 12" against name "Target Index" match through index 12, the
  // ':' there moves the end to 13, and the blank at 13 accepts it; "Targets" against "Target"
  // fails because 's' follows. Blanks inside the name must appear in the words one for one.
  if (name.empty()) return std::u16string_view::npos;
  std::size_t i = 0;
  for (char16_t want : name) {
    while (i < words.size() && words[i] == u'&') ++i;
    if (i == words.size() ||
        form::CompareItems(std::u16string_view(&words[i], 1), std::u16string_view(&want, 1)) != 0) {
      return std::u16string_view::npos;
    }
    ++i;
  }
  std::size_t end = i;
  std::size_t j = i;
  while (j < words.size() && (IsBlank(words[j]) || words[j] == u'&')) ++j;
  if (j < words.size() && words[j] == u':') end = j + 1;
  if (end < words.size() && !IsBlank(words[end])) return std::u16string_view::npos;
  return end;
}

}  // namespace

// A leading number wins only when a control has that id; otherwise the whole line, number
// included, is matched against control names.
ConsoleTarget ResolveConsoleTarget(const form::FormModel& model, std::u16string_view words) {
  ConsoleTarget target;
  words = Trim(words);
  std::u16string_view rest;
  const std::u16string_view first = FirstWord(words, rest);
  int id = 0;
  if (ParseInt(first, id) && model.Find(id) != nullptr) {
    target.id = id;
    target.found = true;
    target.rest = std::u16string(rest);
    return target;
  }
  // The control whose text is the longest prefix of the words.
  const std::vector<form::ControlState>& controls = model.Controls();
  // best is the longest prefix end seen so far, and matches counts the distinct controls that
  // share it.
  std::size_t best = 0;
  int matches = 0;
  int found = 0;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const std::size_t end = PrefixEnd(words, LabelName(controls[i].text));
    if (end == std::u16string_view::npos || end < best) continue;
    std::size_t at = i;
    // Example: "set Target Index 12" matches the label, which hands over to the edit kTarget after
    // it; a label followed only by captions names itself.
    if (IsCaptionOnly(controls[i].control->kind)) {
      // A label names the control that follows it.
      at = i + 1;
      while (at < controls.size() && IsCaptionOnly(controls[at].control->kind)) ++at;
      if (at == controls.size()) at = i;
    }
    const int candidate = controls[at].control->id;
    // A longer match resets the count to one; an equal one adds a candidate only when it differs
    // from the control found last.
    if (end > best) {
      best = end;
      matches = 1;
    } else if (candidate != found) {
      ++matches;
    }
    found = candidate;
  }
  // Two controls tying for the longest prefix set ambiguous and leave found false, so Act asks for
  // a number; no match leaves both false.
  if (matches > 1) {
    target.ambiguous = true;
  } else if (matches == 1) {
    target.id = found;
    target.found = true;
    // rest is what follows the matched prefix, its ':' already consumed.
    target.rest = std::u16string(Trim(words.substr(best)));
  }
  return target;
}

// Example: a.txt "my file.txt" b gives three paths; an unclosed quote takes the rest of the line,
// and "" yields nothing.
std::vector<std::u16string> SplitConsolePaths(std::u16string_view line) {
  std::vector<std::u16string> paths;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::u16string path;
    if (line[i] == u'"') {
      ++i;
      while (i < line.size() && line[i] != u'"') path.push_back(line[i++]);
      if (i < line.size()) ++i;  // the closing quote
    } else {
      while (i < line.size() && !IsBlank(line[i])) path.push_back(line[i++]);
    }
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

// ---------------------------------------------------------------- the operator

class ConsoleUi::ConsoleModeless : public Modeless {
 public:
  // Type-ahead is dropped before the window prints, the observer echoes later SetText calls as
  // "caption: [id] value", and the session is registered last, so PumpMessages only reaches a
  // window already initialised.
  ConsoleModeless(ConsoleUi& ui, form::DialogLogic& dialog)
      : ui_(ui), session_(dialog, form::DialogSession::Mode::Modeless) {
    ui_.NewWindow();
    session_.Init();
    ui_.PrintWindow(session_.Model(), nullptr);
    ui_.Write(u"(type \"cancel\" to press its Cancel)\n");
    session_.Model().SetTextObserver([this](int id, std::u16string_view value) {
      ui_.Write(session_.Model().Caption() + u": [" + DecimalUtf16(id) + u"] " +
                std::u16string(value) + u"\n");
    });
    ui_.modeless_.push_back(&session_);
  }
  // The session leaves modeless_ first, so PumpMessages no longer routes commands to it; the
  // observer, which captures this, is then cleared.
  ~ConsoleModeless() override {
    std::erase(ui_.modeless_, &session_);
    session_.Model().SetTextObserver(nullptr);
    ui_.Write(u"--- " + session_.Model().Caption() + u" closed ---\n");
  }
  form::Form& Window() override { return session_.Model(); }
  bool Closed() const override { return session_.Ended(); }

 private:
  ConsoleUi& ui_;
  form::DialogSession session_;
};

ConsoleUi::ConsoleUi(std::istream& in, std::ostream& out, ConsoleInput input)
    : in_(in), out_(out), input_(std::move(input)) {
  // Without a ready function, input counts as ready when the stream buffer reports unread
  // characters through in_avail.
  if (!input_.ready) input_.ready = [this] { return in_.rdbuf()->in_avail() > 0; };
}

ConsoleUi::ConsoleUi(std::istream& in, std::ostream& out, bool echoInput,
                     std::function<bool()> inputReady)
    : ConsoleUi(in, out, ConsoleInput{.echo = echoInput, .ready = std::move(inputReady)}) {}

void ConsoleUi::NewWindow() {
  // Type-ahead is dropped only while input is open and a discard hook exists, so lines typed
  // before a window appears do not answer it.
  if (!closed_ && input_.discardTypeAhead) input_.discardTypeAhead();
}

// Reads byte by byte through the stream buffer up to '\n'; a last line without '\n' still counts,
// and only a read that gets no byte at all ends the input.
bool ConsoleUi::ReadLine(std::u16string& line) {
  for (;;) {
    if (closed_) return false;
    std::string bytes;
    bool tooLong = false;
    bool any = false;
    std::streambuf* buffer = in_.rdbuf();
    for (;;) {
      const int c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        in_.setstate(std::ios::eofbit);
        break;
      }
      any = true;
      if (c == '\n') break;
      // Past the limit the rest of the line is skipped, not kept.
      if (bytes.size() < kMaxLineBytes) {
        bytes.push_back(static_cast<char>(c));
      } else {
        tooLong = true;
      }
    }
    if (!any) {
      // With resumeAfterEnd the end counts once as Escape for the current window; clear() drops
      // eofbit so the next ReadLine reads again instead of ending.
      if (input_.resumeAfterEnd && input_.resumeAfterEnd()) {
        // Ctrl-D at a terminal: Escape for this window; the next one reads again.
        in_.clear();
        Write(u"(Ctrl-D: Escape)\n");
        return false;
      }
      // Otherwise input is closed for good: every later ReadLine returns false at once.
      closed_ = true;
      Write(u"(end of input)\n");
      return false;
    }
    // An over-long line is reported and skipped whole, and the loop reads the next line instead of
    // returning.
    if (tooLong) {
      Write(u"(a line longer than " + DecimalUtf16(static_cast<int>(kMaxLineBytes)) +
            u" bytes was ignored)\n");
      continue;
    }
    // A '\r' before '\n' (CRLF input) is dropped, so answers and names compare as typed.
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    line = Utf8ToUtf16(bytes);
    // A terminal has echoed the answer and its line break already.
    if (input_.echo) Write(line + u"\n");
    return true;
  }
}

// Help is answered here and turned into Empty, so callers do nothing for it; false means no line
// could be read.
bool ConsoleUi::ReadCommand(ConsoleCommand& command) {
  Write(u"> ");
  std::u16string line;
  if (!ReadLine(line)) return false;
  command = ParseConsoleCommand(line);
  if (command.verb == ConsoleCommand::Verb::Help) {
    Write(kHelp);
    command.verb = ConsoleCommand::Verb::Empty;
  }
  return true;
}

// Flushed on every write so a prompt is visible before ReadLine blocks.
void ConsoleUi::Write(std::u16string_view text) {
  out_ << Utf16ToUtf8(text);
  out_.flush();
}

// Example: YesNoCancel prints "[Yes] / No / Cancel > "; an empty answer returns Yes, "n" No, and
// "ok" is asked again because the box has no OK. Input that cannot be read answers with
// EscapeAnswer, Cancel here.
int ConsoleUi::MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                          Buttons buttons) {
  (void)owner;
  const std::vector<int> all = BoxButtons(buttons);
  std::u16string choices;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) choices += u" / ";
    // The default (first) button is bracketed.
    if (i == 0) choices += u'[';
    choices += ButtonName(all[i]);
    if (i == 0) choices += u']';
  }
  NewWindow();
  Write(u"\n*** " + std::u16string(caption) + u" ***\n" + std::u16string(text) + u"\n");
  for (;;) {
    Write(choices + u" > ");
    std::u16string line;
    if (!ReadLine(line)) return EscapeAnswer(buttons);
    const std::u16string_view answer = Trim(line);
    if (answer.empty()) return all.front();
    const int button = ButtonByName(answer);
    if (button != 0 && HasButton(buttons, button)) return button;
    Write(u"answer with a button's name or first letter\n");
  }
}

// Each control is one line "  id kind: value", with id −1 printed as "-"; a sheet adds its tabs
// with '*' before the current one.
void ConsoleUi::PrintWindow(const form::FormModel& model, const form::SheetSession* sheet) {
  std::u16string out = u"\n--- ";
  out += sheet != nullptr ? sheet->Caption() : model.Caption();
  out += u" ---\n";
  if (sheet != nullptr) {
    out += u"tabs:";
    for (int i = 0; i < sheet->PageCount(); ++i) {
      out += i == sheet->Current() ? u"  *" : u"  ";
      out += DecimalUtf16(i) + u" \"" + sheet->TabText(i) + u"\"";
    }
    out += u"\nbuttons: OK  Cancel  Apply (disabled)\n";
  }
  for (const form::ControlState& s : model.Controls()) {
    const form::Control& c = *s.control;
    out += u"  ";
    out += c.id == -1 ? std::u16string(u"-") : DecimalUtf16(c.id);
    out += u" ";
    out += KindName(c);
    out += u": ";
    switch (c.kind) {
      case form::Kind::CheckBox:
        out += s.checked ? u"[x] " : u"[ ] ";
        out += s.text;
        break;
      case form::Kind::Radio:
        out += s.checked ? u"(o) " : u"( ) ";
        out += s.text;
        break;
      case form::Kind::Combo:
      case form::Kind::ListBox:
        for (std::size_t i = 0; i < s.items.size(); ++i) {
          if (i > 0) out += u" | ";
          const int index = static_cast<int>(i);
          // An item is shown as >item< when it is the single selection or appears among the
          // multiple selections.
          bool selected = index == s.selection;
          for (int sel : s.selections) selected = selected || sel == index;
          out += selected ? u">" + s.items[i].text + u"<" : s.items[i].text;
        }
        if (s.items.empty()) out += u"(no items)";
        break;
      case form::Kind::ScrollBar:
        out += DecimalUtf16(s.scrollPos) + u" (" + DecimalUtf16(s.scrollMin) + u".." +
               DecimalUtf16(s.scrollMax) + u")";
        break;
      default:
        out += u"\"" + s.text + u"\"";
        break;
    }
    if (!s.enabled) out += u"  (disabled)";
    if (!s.visible) out += u"  (hidden)";
    out += u"\n";
  }
  Write(out);
}

// A refusal prints its text; success prints done only when it is non-empty.
void ConsoleUi::Report(form::Refusal refusal, std::u16string_view done) {
  if (refusal == form::Refusal::None) {
    if (!done.empty()) Write(std::u16string(done) + u"\n");
    return;
  }
  Write(u"not done: " + std::u16string(form::RefusalText(refusal)) + u"\n");
}

// Returns false only for verbs it does not handle, so the caller prints "unknown command"; an
// unresolved or refused action still returns true.
bool ConsoleUi::Act(form::DialogSession& session, const ConsoleCommand& command) {
  using Verb = ConsoleCommand::Verb;
  switch (command.verb) {
    case Verb::Set:
    case Verb::Select:
    case Verb::Click:
    case Verb::Check:
    case Verb::Uncheck:
    case Verb::Scroll:
    case Verb::Focus:
      break;
    default:
      return false;
  }
  const ConsoleTarget target = ResolveConsoleTarget(session.Model(), command.rest);
  if (!target.found) {
    Write(target.ambiguous ? u"that name fits more than one control; use its number\n"
                           : u"no such control\n");
    return true;
  }
  const form::ControlState* state = session.Model().Find(target.id);
  const form::Kind kind = state->control->kind;
  // A drop-down combo takes typed text with "set" and an item with "select".
  const bool typable = kind == form::Kind::Combo && (state->control->style & form::kDropList) == 0;
  const bool isList = (kind == form::Kind::Combo || kind == form::Kind::ListBox) &&
                      !(typable && command.verb == Verb::Set);
  switch (command.verb) {
    case Verb::Click:
      Report(session.Click(target.id), {});
      break;
    case Verb::Focus:
      Report(session.Focus(target.id), {});
      break;
    case Verb::Check:
      Report(session.SetChecked(target.id, true), {});
      break;
    case Verb::Uncheck:
      Report(session.SetChecked(target.id, false), {});
      break;
    case Verb::Scroll: {
      struct Request {
        std::u16string_view word;
        form::Event event;
      };
      static constexpr Request kRequests[] = {
          {u"left", form::Event::ScrollLineLeft},
          {u"right", form::Event::ScrollLineRight},
          {u"pageleft", form::Event::ScrollPageLeft},
          {u"pageright", form::Event::ScrollPageRight},
      };
      int pos = 0;
      // Argument forms are tried in order: a bare number drops the thumb there, "drag N" tracks
      // without dropping, then the four words; "scroll 6017 drag 300" sends ScrollThumbTrack with
      // 300.
      if (ParseInt(target.rest, pos)) {
        Report(session.ScrollBy(target.id, form::Event::ScrollThumbPosition, pos), {});
        break;
      }
      std::u16string_view dragTo;
      if (form::CompareItems(FirstWord(target.rest, dragTo), u"drag") == 0 &&
          ParseInt(dragTo, pos)) {
        Report(session.ScrollBy(target.id, form::Event::ScrollThumbTrack, pos), {});
        break;
      }
      bool known = false;
      // Each word is compared with the whole rest, so "left 2" matches none and gets the hint
      // below.
      for (const Request& r : kRequests) {
        if (form::CompareItems(r.word, target.rest) != 0) continue;
        Report(session.ScrollBy(target.id, r.event, 0), {});
        known = true;
      }
      if (!known) Write(u"scroll needs a position, drag POS, left, right, pageleft or pageright\n");
      break;
    }
    case Verb::Set:
    case Verb::Select:
      if (isList) {
        int index = -1;
        form::Refusal r = form::Refusal::None;
        // "#2" selects index 2; anything else, "#x" included, is looked up as item text.
        if (!target.rest.empty() && target.rest.front() == u'#' &&
            ParseInt(std::u16string_view(target.rest).substr(1), index)) {
          r = session.SelectItem(target.id, index);
        } else {
          r = session.SelectItemByText(target.id, target.rest);
        }
        const form::FormModel& m = session.Model();
        const int sel = m.Selection(target.id);
        Report(r, DecimalUtf16(target.id) + u" = " + (sel < 0 ? u"" : m.ItemText(target.id, sel)));
      } else if (command.verb == Verb::Set) {
        const form::Refusal r = session.TypeText(target.id, target.rest);
        Report(r, DecimalUtf16(target.id) + u" = " + session.Model().Text(target.id));
      } else {
        // select on a control that is neither list nor combo is refused as WrongKind.
        Report(form::Refusal::WrongKind, {});
      }
      break;
    default:
      break;
  }
  return true;
}

// Window-level verbs are handled here; the rest go to Act, and only those Act does not handle
// print the hint.
void ConsoleUi::DialogCommand(form::DialogSession& session, const ConsoleCommand& command) {
  using Verb = ConsoleCommand::Verb;
  switch (command.verb) {
    case Verb::Empty:
      break;
    case Verb::Show:
      PrintWindow(session.Model(), nullptr);
      break;
    case Verb::Ok:
      Report(session.Enter(), {});
      break;
    case Verb::Cancel:
      Report(session.Escape(), {});
      break;
    case Verb::Tab:
      Write(u"this window has no tabs\n");
      break;
    default:
      if (!Act(session, command)) Write(u"unknown command; type help\n");
      break;
  }
}

// Init may already end the session, and then nothing is printed. A failed read sends Escape; after
// a resumable Ctrl-D the loop reads again, after closed input it leaves even if Escape did not end
// the session.
int ConsoleUi::RunModal(form::DialogLogic& dialog, form::Form* owner) {
  (void)owner;
  form::DialogSession session(dialog, form::DialogSession::Mode::Modal);
  NewWindow();
  session.Init();
  if (!session.Ended()) PrintWindow(session.Model(), nullptr);
  while (!session.Ended()) {
    ConsoleCommand command;
    if (!ReadCommand(command)) {
      session.Escape();
      if (closed_) break;  // nothing more can be read
      continue;
    }
    DialogCommand(session, command);
  }
  return session.Result();
}

// The same loop for a property sheet: a failed read cancels the sheet, Tab takes a number or a
// tab's text, and other verbs act on the current page.
int ConsoleUi::RunSheet(form::SheetLogic& logic) {
  form::SheetSession sheet(logic);
  NewWindow();
  sheet.Start();
  auto show = [&] {
    if (sheet.PageCount() > 0) {
      PrintWindow(sheet.CurrentPage().Model(), &sheet);
    } else {
      Write(u"\n--- " + sheet.Caption() + u" ---\n(no pages)\n");
    }
  };
  show();
  while (!sheet.Ended()) {
    ConsoleCommand command;
    if (!ReadCommand(command)) {
      sheet.Cancel();
      if (closed_) break;  // nothing more can be read
      continue;
    }
    using Verb = ConsoleCommand::Verb;
    switch (command.verb) {
      case Verb::Empty:
        break;
      case Verb::Show:
        show();
        break;
      case Verb::Ok:
        // Ok returns false when a page keeps the sheet open.
        if (!sheet.Ok()) Write(u"the page kept the sheet open\n");
        break;
      case Verb::Cancel:
        sheet.Cancel();
        break;
      case Verb::Tab: {
        int index = -1;
        if (!ParseInt(command.rest, index)) index = sheet.FindTab(command.rest);
        if (index < 0 || index >= sheet.PageCount()) {
          Write(u"no such tab\n");
        } else if (!sheet.SelectTab(index)) {
          Write(u"the page kept the sheet open\n");
        } else {
          show();
        }
        break;
      }
      default:
        if (sheet.PageCount() == 0 || !Act(sheet.CurrentPage(), command)) {
          Write(u"unknown command; type help\n");
        }
        break;
    }
  }
  return sheet.Result();
}

// The returned object owns the window; destroying it unregisters the window and prints its closing
// line.
std::unique_ptr<Modeless> ConsoleUi::ShowModeless(form::DialogLogic& dialog) {
  return std::make_unique<ConsoleModeless>(*this, dialog);
}

std::unique_ptr<Modeless> ConsoleUi::ShowModeless(form::DialogLogic& dialog, form::Form* owner) {
  (void)owner;
  return ShowModeless(dialog);
}

// Never waits for input: it reads a line only when input is ready, so loops that pump, such as the
// UV search's settle wait, keep running; commands go to the newest modeless window.
void ConsoleUi::PumpMessages() {
  if (modeless_.empty() || closed_ || !input_.ready()) return;
  form::DialogSession& session = *modeless_.back();
  if (session.Ended()) return;
  ConsoleCommand command;
  if (!ReadCommand(command)) {
    // A progress window waits for no answer, so the end of piped answers
    // leaves its work running; Ctrl-D typed at a terminal is the person's Escape.
    if (!closed_) session.Escape();
    return;
  }
  DialogCommand(session, command);
}

bool ConsoleUi::OpenFiles(form::Form* owner, const OpenFileOptions& options,
                          std::vector<std::u16string>& paths) {
  (void)owner;
  NewWindow();
  std::u16string out = u"\n*** " + (options.title.empty() ? u"Open" : options.title) + u" ***\n";
  for (const auto& [name, pattern] : options.filter) out += u"  " + name + u"  " + pattern + u"\n";
  if (!options.initialFileName.empty())
    out += u"  (default name: " + options.initialFileName + u")\n";
  out += options.multiSelect
             ? u"files (blank-separated, \"quoted\" with blanks; empty line cancels) > "
             : u"file (\"quoted\" with blanks; empty line cancels) > ";
  Write(out);
  for (;;) {
    std::u16string line;
    // An empty line or end of input cancels; a single-choice dialog keeps only the first path.
    if (!ReadLine(line)) return false;
    std::vector<std::u16string> chosen = SplitConsolePaths(line);
    if (chosen.empty()) return false;
    if (!options.multiSelect) chosen.resize(1);
    std::u16string refused;
    for (std::u16string& path : chosen) {
      const std::size_t slash = path.find_last_of(u"/\\");
      const std::size_t dot = path.find_last_of(u'.');
      // The dot counts only after the last '/' or '\\': "runs.1/sample" with default extension
      // "spc" becomes "runs.1/sample.spc".
      const bool hasExtension =
          dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
      if (!options.defaultExtension.empty() && !hasExtension) {
        path += u'.';
        path += options.defaultExtension;
      }
      // As the window dialog does: a file that must exist is asked for again.
      std::error_code error;
      const std::filesystem::path file(Utf16ToUtf8(path));
      // The error_code overloads make a path that cannot be checked count as missing instead of
      // throwing; pathMustExist is tested only for a path that names a parent.
      const bool missing =
          (options.fileMustExist && !std::filesystem::is_regular_file(file, error)) ||
          (options.pathMustExist && file.has_parent_path() &&
           !std::filesystem::is_directory(file.parent_path(), error));
      // Only the first missing path is reported, and the whole line is asked for again.
      if (missing && refused.empty()) refused = path;
    }
    if (refused.empty()) {
      paths = std::move(chosen);
      return true;
    }
    Write(refused + u": file not found; try again (empty line cancels) > ");
  }
}

}  // namespace plat
