// The scripted operator: answers from a script, records what was shown.
#include "platform/test/scripted_ui.h"

#include <algorithm>

#include "platform/utf.h"

namespace plat::test {

namespace {

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string_view KindName(Shown kind) {
  // The fallback after the switch covers values outside the listed enumerators.
  switch (kind) {
    case Shown::Box:
      return u"box";
    case Shown::Dialog:
      return u"dialog";
    case Shown::Sheet:
      return u"sheet";
    case Shown::Modeless:
      return u"modeless window";
    case Shown::OpenFiles:
      return u"file-open dialog";
  }
  return u"window";
}

std::u16string Describe(const Action& a) {
  // These descriptions prefix problem messages. For example, Type(12, u"5") reads `type 12 "5"`,
  // and Select(7, 2) reads `select 7 #2`.
  switch (a.kind) {
    case Action::Kind::Click:
      return u"click " + DecimalUtf16(a.id);
    case Action::Kind::Check:
      return u"check " + DecimalUtf16(a.id);
    case Action::Kind::Uncheck:
      return u"uncheck " + DecimalUtf16(a.id);
    case Action::Kind::Type:
      return u"type " + DecimalUtf16(a.id) + u" \"" + a.text + u"\"";
    case Action::Kind::SelectIndex:
      return u"select " + DecimalUtf16(a.id) + u" #" + DecimalUtf16(a.index);
    case Action::Kind::SelectText:
      return u"select " + DecimalUtf16(a.id) + u" \"" + a.text + u"\"";
    case Action::Kind::DoubleClick:
      return u"double-click " + DecimalUtf16(a.id) + u" #" + DecimalUtf16(a.index);
    case Action::Kind::Scroll:
      return u"scroll " + DecimalUtf16(a.id);
    case Action::Kind::Tab:
      return u"tab " + DecimalUtf16(a.index);
    case Action::Kind::TabText:
      return u"tab \"" + a.text + u"\"";
    case Action::Kind::Ok:
      return u"ok";
    case Action::Kind::Cancel:
      return u"cancel";
    case Action::Kind::Enter:
      return u"enter";
    case Action::Kind::Escape:
      return u"escape";
    case Action::Kind::Call:
      return u"call";
    case Action::Kind::Capture:
      return u"capture";
    case Action::Kind::Focus:
      return u"focus " + DecimalUtf16(a.id);
  }
  return u"action";
}

}  // namespace

// ---------------------------------------------------------------- views

const ControlView* WindowView::Find(int id) const {
  // Returns the first control with the id. The accessors below return empty text, no items, -1, or
  // false when the id is unknown.
  for (const ControlView& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::u16string WindowView::Text(int id) const {
  const ControlView* c = Find(id);
  return c == nullptr ? std::u16string() : c->text;
}

std::vector<std::u16string> WindowView::Items(int id) const {
  const ControlView* c = Find(id);
  return c == nullptr ? std::vector<std::u16string>() : c->items;
}

int WindowView::Selection(int id) const {
  const ControlView* c = Find(id);
  return c == nullptr ? -1 : c->selection;
}

std::u16string WindowView::SelectedText(int id) const {
  const ControlView* c = Find(id);
  // Guards against both "nothing selected" (-1) and a selection past the end of the item list.
  if (c == nullptr || c->selection < 0 || c->selection >= static_cast<int>(c->items.size())) {
    return {};
  }
  return c->items[static_cast<std::size_t>(c->selection)];
}

bool WindowView::Checked(int id) const {
  const ControlView* c = Find(id);
  return c != nullptr && c->checked;
}

bool WindowView::Enabled(int id) const {
  const ControlView* c = Find(id);
  return c != nullptr && c->enabled;
}

bool WindowView::Visible(int id) const {
  const ControlView* c = Find(id);
  return c != nullptr && c->visible;
}

WindowView Capture(const form::FormModel& model, int page) {
  WindowView view;
  view.dialogId = model.Template().id;
  view.page = page;
  view.caption = model.Caption();
  for (const form::ControlState& s : model.Controls()) {
    ControlView c;
    c.id = s.control->id;
    c.kind = s.control->kind;
    const bool dropList =
        s.control->kind == form::Kind::Combo && (s.control->style & form::kDropList) != 0;
    c.text = s.text;
    if (dropList) {
      c.text = s.selection >= 0 ? s.items[static_cast<std::size_t>(s.selection)].text : u"";
    }
    c.enabled = s.enabled;
    c.visible = s.visible;
    c.checked = s.checked;
    for (const form::Item& item : s.items) c.items.push_back(item.text);
    // For a multi-select control, the first selected index stands in as the single selection;
    // otherwise the control's own selection is used.
    c.selection = s.selections.empty() ? s.selection : s.selections.front();
    c.selections = s.selections;
    c.scrollPos = s.scrollPos;
    view.controls.push_back(std::move(c));
  }
  return view;
}

const WindowView* Record::Page(int index) const {
  // opened can hold later snapshots of the same page from Capture actions, so this returns the
  // earliest one.
  for (const WindowView& v : opened) {
    if (v.page == index) return &v;
  }
  return nullptr;
}

const WindowView* Record::PageAtClose(int index) const {
  for (const WindowView& v : closed) {
    if (v.page == index) return &v;
  }
  return nullptr;
}

// ---------------------------------------------------------------- actions

namespace act {
namespace {
// Id and index default to 0, which is what the window-level actions such as Ok and Escape carry.
Action Make(Action::Kind kind, int id = 0, int index = 0) {
  Action a;
  a.kind = kind;
  a.id = id;
  a.index = index;
  return a;
}
}  // namespace

Action Click(int id) {
  return Make(Action::Kind::Click, id);
}
Action Check(int id) {
  return Make(Action::Kind::Check, id);
}
Action Uncheck(int id) {
  return Make(Action::Kind::Uncheck, id);
}
Action Type(int id, std::u16string text) {
  Action a = Make(Action::Kind::Type, id);
  a.text = std::move(text);
  return a;
}
Action Select(int id, int index) {
  return Make(Action::Kind::SelectIndex, id, index);
}
Action Select(int id, std::u16string itemText) {
  Action a = Make(Action::Kind::SelectText, id);
  a.text = std::move(itemText);
  return a;
}
Action DoubleClick(int id, int index) {
  return Make(Action::Kind::DoubleClick, id, index);
}
Action Scroll(int id, form::Event request, int pos) {
  // The scroll position travels in the index field; RunDialogActions passes it to ScrollBy as the
  // amount.
  Action a = Make(Action::Kind::Scroll, id, pos);
  a.request = request;
  return a;
}
Action Tab(int index) {
  return Make(Action::Kind::Tab, 0, index);
}
Action Tab(std::u16string tabText) {
  Action a = Make(Action::Kind::TabText);
  a.text = std::move(tabText);
  return a;
}
Action Ok() {
  return Make(Action::Kind::Ok);
}
Action Cancel() {
  return Make(Action::Kind::Cancel);
}
Action Enter() {
  return Make(Action::Kind::Enter);
}
Action Escape() {
  return Make(Action::Kind::Escape);
}
Action Call(std::function<void(form::Form&)> code) {
  Action a = Make(Action::Kind::Call);
  a.call = std::move(code);
  return a;
}
Action Capture() {
  return Make(Action::Kind::Capture);
}
Action Focus(int id) {
  return Make(Action::Kind::Focus, id);
}
}  // namespace act

// ---------------------------------------------------------------- modeless

class ScriptedUi::ScriptedModeless : public Modeless {
 public:
  // The record is kept as an index into log_ rather than a reference, because later records may be
  // added to log_ while this window is open.
  ScriptedModeless(ScriptedUi& ui, form::DialogLogic& dialog, std::size_t record)
      : ui_(ui), session_(dialog, form::DialogSession::Mode::Modeless), record_(record) {
    session_.Init();
    ui_.log_[record_].caption = session_.Model().Caption();
    ui_.log_[record_].opened.push_back(Capture(session_.Model()));
    // Each text change the model reports is logged as "id: value", for example "14: 3.5", in the
    // record's updates.
    session_.Model().SetTextObserver([this](int id, std::u16string_view value) {
      ui_.log_[record_].updates.push_back(DecimalUtf16(id) + u": " + std::u16string(value));
    });
    // Registering the session lets OpenModeless hand it to pump actions while it is open.
    ui_.modeless_.push_back(&session_);
  }
  ~ScriptedModeless() override {
    // The observer is removed first so that the model cannot call back into this object while it
    // is being destroyed.
    session_.Model().SetTextObserver(nullptr);
    ui_.log_[record_].closed.push_back(Capture(session_.Model()));
    // The session is taken off the list before it is destroyed, so OpenModeless never returns a
    // dead session.
    std::erase(ui_.modeless_, &session_);
  }
  form::Form& Window() override { return session_.Model(); }
  bool Closed() const override { return session_.Ended(); }

 private:
  ScriptedUi& ui_;
  form::DialogSession session_;
  std::size_t record_;
};

// ---------------------------------------------------------------- script

ScriptedUi::ScriptedUi() = default;
ScriptedUi::~ScriptedUi() = default;

ScriptedUi& ScriptedUi::Box(int button) {
  // Steps are consumed strictly in order, one per shown window of the matching kind.
  Step step;
  step.kind = Shown::Box;
  step.button = button;
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedUi& ScriptedUi::Box(std::u16string_view buttonName) {
  const int button = ButtonByName(buttonName);
  // An unknown name is recorded as a problem, but the step is still queued so that the later steps
  // keep their positions.
  if (button == 0) Problem(u"script: no box button named \"" + std::u16string(buttonName) + u"\"");
  return Box(button);
}

ScriptedUi& ScriptedUi::Dialog(std::vector<Action> actions) {
  Step step;
  step.kind = Shown::Dialog;
  step.actions = std::move(actions);
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedUi& ScriptedUi::Sheet(std::vector<Action> actions) {
  Step step;
  step.kind = Shown::Sheet;
  step.actions = std::move(actions);
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedUi& ScriptedUi::Files(std::vector<std::u16string> paths) {
  Step step;
  step.kind = Shown::OpenFiles;
  step.paths = std::move(paths);
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedUi& ScriptedUi::AtPump(std::function<void(ScriptedUi&)> code) {
  // Each PumpMessages call runs at most one of these, in the order they were added.
  pumpActions_.push_back(std::move(code));
  return *this;
}

std::vector<const Record*> ScriptedUi::Boxes() const {
  std::vector<const Record*> out;
  for (const Record& r : log_) {
    if (r.kind == Shown::Box) out.push_back(&r);
  }
  return out;
}

std::vector<const Record*> ScriptedUi::Windows() const {
  std::vector<const Record*> out;
  for (const Record& r : log_) {
    // Modeless windows and file dialogs are left out.
    if (r.kind == Shown::Dialog || r.kind == Shown::Sheet) out.push_back(&r);
  }
  return out;
}

bool ScriptedUi::RanOut() const {
  return std::any_of(log_.begin(), log_.end(), [](const Record& r) { return r.ranOut; });
}

bool ScriptedUi::Consumed() const {
  // A test that passes this check used every step and pump action, and no window fell back to a
  // default answer or produced a problem.
  return steps_.empty() && pumpActions_.empty() && problems_.empty() && !RanOut();
}

std::string ScriptedUi::Report() const {
  std::string out;
  for (const Record& r : log_) {
    // Example line: `box "Save": "Keep changes?" -> 6`, where the number is the recorded result.
    out += Narrow(KindName(r.kind)) + " \"" + Narrow(r.caption) + "\"";
    if (r.kind == Shown::Box) out += ": \"" + Narrow(r.text) + "\"";
    out += " -> " + std::to_string(r.result);
    if (r.ranOut) out += " (script ran out)";
    out += "\n";
  }
  for (const std::u16string& p : problems_) out += "problem: " + Narrow(p) + "\n";
  if (!steps_.empty()) out += std::to_string(steps_.size()) + " step(s) left unused\n";
  if (!pumpActions_.empty()) out += std::to_string(pumpActions_.size()) + " pump action(s) left\n";
  return out;
}

form::DialogSession* ScriptedUi::OpenModeless() {
  // Searches from the newest window so that the most recently shown modeless window that is still
  // open wins.
  for (auto it = modeless_.rbegin(); it != modeless_.rend(); ++it) {
    if (!(*it)->Ended()) return *it;
  }
  return nullptr;
}

form::SheetSession* ScriptedUi::OpenSheet() {
  // RunSheet pushes and pops around each run, so the back entry is the innermost sheet currently
  // running.
  return sheets_.empty() ? nullptr : sheets_.back();
}

void ScriptedUi::Problem(std::u16string text) {
  problems_.push_back(std::move(text));
}

bool ScriptedUi::TakeStep(Shown kind, Step& step, std::u16string_view what) {
  // An exhausted script records no problem here; the caller marks the window as ranOut instead.
  if (steps_.empty()) return false;
  if (steps_.front().kind != kind) {
    // Leave the step for the window it was meant for; this one gets Escape.
    Problem(u"a " + std::u16string(KindName(kind)) + u" (\"" + std::u16string(what) +
            u"\") was shown while the script's next step is for a " +
            std::u16string(KindName(steps_.front().kind)));
    // The mismatched step stays at the front, so the window it was written for can still use it.
    return false;
  }
  step = std::move(steps_.front());
  steps_.pop_front();
  return true;
}

// ---------------------------------------------------------------- plat::Ui

int ScriptedUi::MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                           Buttons buttons) {
  const std::size_t index = log_.size();
  Record& r = log_.emplace_back();
  r.kind = Shown::Box;
  r.hasOwner = owner != nullptr;
  r.text = std::u16string(text);
  r.caption = std::u16string(caption);
  r.buttons = buttons;
  // With this option, boxes that only offer Ok are answered without consuming a step.
  if (answerOkBoxes_ && buttons == Buttons::Ok) {
    r.result = form::kIdOk;
    return r.result;
  }
  Step step;
  if (!TakeStep(Shown::Box, step, text)) {
    // Unscripted boxes get the box's escape answer, and the record is marked so that Consumed()
    // fails.
    log_[index].ranOut = true;
    log_[index].result = EscapeAnswer(buttons);
    return log_[index].result;
  }
  // The step is used up even when its button is missing from the box; the box then gets its escape
  // answer.
  if (!HasButton(buttons, step.button)) {
    Problem(u"box \"" + std::u16string(text) + u"\" has no button " + DecimalUtf16(step.button));
    log_[index].result = EscapeAnswer(buttons);
    return log_[index].result;
  }
  log_[index].result = step.button;
  return step.button;
}

void ScriptedUi::RunDialogActions(form::DialogSession& session, std::vector<Action>& actions,
                                  std::size_t record) {
  // Actions after the window has closed are reported and skipped instead of run, so extra steps
  // show up as problems.
  for (Action& a : actions) {
    if (session.Ended()) {
      Problem(u"\"" + log_[record].caption + u"\": " + Describe(a) + u" after the window closed");
      continue;
    }
    form::Refusal refusal = form::Refusal::None;
    switch (a.kind) {
      case Action::Kind::Click:
        refusal = session.Click(a.id);
        break;
      case Action::Kind::Check:
        refusal = session.SetChecked(a.id, true);
        break;
      case Action::Kind::Uncheck:
        refusal = session.SetChecked(a.id, false);
        break;
      case Action::Kind::Type:
        refusal = session.TypeText(a.id, a.text);
        break;
      case Action::Kind::SelectIndex:
        refusal = session.SelectItem(a.id, a.index);
        break;
      case Action::Kind::SelectText:
        refusal = session.SelectItemByText(a.id, a.text);
        break;
      case Action::Kind::DoubleClick:
        refusal = session.DoubleClickItem(a.id, a.index);
        break;
      case Action::Kind::Focus:
        refusal = session.Focus(a.id);
        break;
      case Action::Kind::Scroll:
        refusal = session.ScrollBy(a.id, a.request, a.index);
        break;
      case Action::Kind::Ok:
        // If the dialog has no Ok control, Enter is tried instead. A window that is still open
        // afterwards counts as a refused validation, whatever the refusal was.
        refusal = session.Click(form::kIdOk);
        if (refusal == form::Refusal::NoSuchControl) refusal = session.Enter();
        if (!session.Ended()) ++log_[record].refusedValidations;
        break;
      case Action::Kind::Cancel:
        // Cancel falls back to Escape the same way, but a Cancel that leaves the window open is
        // not counted.
        refusal = session.Click(form::kIdCancel);
        if (refusal == form::Refusal::NoSuchControl) refusal = session.Escape();
        break;
      case Action::Kind::Enter:
        refusal = session.Enter();
        break;
      case Action::Kind::Escape:
        refusal = session.Escape();
        break;
      case Action::Kind::Call:
        // The code runs against the live model, and an empty function does nothing.
        if (a.call) a.call(session.Model());
        break;
      case Action::Kind::Capture:
        // Mid-script snapshots go into opened, so Record::Page keeps returning the first one.
        log_[record].opened.push_back(Capture(session.Model()));
        break;
      case Action::Kind::Tab:
      case Action::Kind::TabText:
        // Tabs only exist on sheets, so a tab action inside a plain dialog is reported as the
        // wrong kind of control.
        refusal = form::Refusal::WrongKind;
        break;
    }
    if (refusal != form::Refusal::None) {
      Problem(u"\"" + log_[record].caption + u"\": " + Describe(a) + u": " +
              std::u16string(form::RefusalText(refusal)));
    }
  }
}

int ScriptedUi::RunModal(form::DialogLogic& dialog, form::Form* owner) {
  const std::size_t index = log_.size();
  {
    Record& r = log_.emplace_back();
    r.kind = Shown::Dialog;
    r.hasOwner = owner != nullptr;
  }
  form::DialogSession session(dialog, form::DialogSession::Mode::Modal);
  // Caption and the first snapshot are taken after Init, so they reflect what the dialog set up.
  session.Init();
  log_[index].caption = session.Model().Caption();
  log_[index].opened.push_back(Capture(session.Model()));
  Step step;
  // If Init already ended the dialog, no step is consumed and the record is not marked ranOut.
  if (!session.Ended() && TakeStep(Shown::Dialog, step, log_[index].caption)) {
    RunDialogActions(session, step.actions, index);
  }
  // This covers both a missing step and a step whose actions left the window open. Either way the
  // window is marked ranOut and escaped, so a modal run always returns.
  if (!session.Ended()) {
    log_[index].ranOut = true;
    session.Escape();
  }
  log_[index].closed.push_back(Capture(session.Model()));
  log_[index].result = session.Result();
  return session.Result();
}

void ScriptedUi::RunSheetActions(form::SheetSession& sheet, std::vector<Action>& actions,
                                 std::size_t record) {
  // Captures a page only on its first showing, and only if the current page actually changed. With
  // start page 0 already captured, Tab(1) adds page 1, and a later Tab(0) adds nothing.
  auto noteShown = [&](int before) {
    const int now = sheet.Current();
    form::DialogSession* page = sheet.PageIfShown(now);
    const bool fresh = log_[record].Page(now) == nullptr;
    if (page != nullptr && now != before && fresh) {
      log_[record].opened.push_back(Capture(page->Model(), now));
    }
  };
  for (Action& a : actions) {
    if (sheet.Ended()) {
      Problem(u"\"" + log_[record].caption + u"\": " + Describe(a) + u" after the sheet closed");
      continue;
    }
    // A sheet without pages only accepts the closing actions, since every other action needs a
    // current page.
    if (sheet.PageCount() == 0 && a.kind != Action::Kind::Ok && a.kind != Action::Kind::Cancel &&
        a.kind != Action::Kind::Enter && a.kind != Action::Kind::Escape) {
      Problem(u"\"" + log_[record].caption + u"\": " + Describe(a) + u": the sheet has no page");
      continue;
    }
    switch (a.kind) {
      case Action::Kind::Tab:
      case Action::Kind::TabText: {
        const int target = a.kind == Action::Kind::Tab ? a.index : sheet.FindTab(a.text);
        // A negative index, or a tab text that FindTab does not resolve to a valid page, is
        // reported as no such tab.
        if (target < 0 || target >= sheet.PageCount()) {
          Problem(u"\"" + log_[record].caption + u"\": " + Describe(a) + u": no such tab");
          break;
        }
        const int before = sheet.Current();
        // A tab change that is refused counts as a refused validation, and no snapshot is taken.
        if (!sheet.SelectTab(target)) {
          ++log_[record].refusedValidations;
        } else {
          noteShown(before);
        }
        break;
      }
      case Action::Kind::Ok:
      case Action::Kind::Enter:
        // Ok and Enter both try to close the sheet; a refusal counts against the record.
        if (!sheet.Ok()) ++log_[record].refusedValidations;
        break;
      case Action::Kind::Cancel:
      case Action::Kind::Escape:
        sheet.Cancel();
        break;
      case Action::Kind::Capture:
        log_[record].opened.push_back(Capture(sheet.CurrentPage().Model(), sheet.Current()));
        break;
      default: {
        // Other actions are run on the current page through the dialog runner, so their refusals
        // are reported against the sheet's record with the same wording.
        std::vector<Action> one;
        one.push_back(a);
        RunDialogActions(sheet.CurrentPage(), one, record);
        break;
      }
    }
  }
}

int ScriptedUi::RunSheet(form::SheetLogic& logic) {
  const std::size_t index = log_.size();
  {
    Record& r = log_.emplace_back();
    r.kind = Shown::Sheet;
    r.caption = logic.Caption();
  }
  form::SheetSession sheet(logic);
  // sheets_ holds the address of the local session. Forget is declared after `sheet`, so it is
  // destroyed first and pops that address on every exit path before the session dies.
  sheets_.push_back(&sheet);
  struct Forget {
    std::vector<form::SheetSession*>& sheets;
    ~Forget() { sheets.pop_back(); }
  } forget{sheets_};
  sheet.Start();
  // The start page and tab texts are recorded after Start, which is when the sheet picks them.
  log_[index].startPage = sheet.Current();
  for (int i = 0; i < sheet.PageCount(); ++i) log_[index].tabs.push_back(sheet.TabText(i));
  if (sheet.PageCount() > 0) {
    log_[index].opened.push_back(Capture(sheet.CurrentPage().Model(), sheet.Current()));
  }
  Step step;
  // The step is taken even if Start already ended the sheet; its actions are then each reported as
  // coming after the close.
  if (TakeStep(Shown::Sheet, step, log_[index].caption)) {
    RunSheetActions(sheet, step.actions, index);
  }
  if (!sheet.Ended()) {
    log_[index].ranOut = true;
    sheet.Cancel();
  }
  // Closing snapshots are taken only for pages that were shown, and tab texts are re-read because
  // pages may rename their tabs.
  for (int i = 0; i < sheet.PageCount(); ++i) {
    log_[index].tabsAtClose.push_back(sheet.TabText(i));
    if (form::DialogSession* page = sheet.PageIfShown(i)) {
      log_[index].closed.push_back(Capture(page->Model(), i));
    }
  }
  log_[index].result = sheet.Result();
  return sheet.Result();
}

std::unique_ptr<Modeless> ScriptedUi::ShowModeless(form::DialogLogic& dialog) {
  // This overload records the window without an owner.
  return ShowModeless(dialog, nullptr);
}

std::unique_ptr<Modeless> ScriptedUi::ShowModeless(form::DialogLogic& dialog, form::Form* owner) {
  const std::size_t index = log_.size();
  // The record is added before the window is built, and its index is passed on, because the
  // ScriptedModeless constructor fills in the caption and the first snapshot. No script step is
  // consumed.
  Record& r = log_.emplace_back();
  r.kind = Shown::Modeless;
  r.hasOwner = owner != nullptr;
  return std::make_unique<ScriptedModeless>(*this, dialog, index);
}

bool ScriptedUi::OpenFiles(form::Form* owner, const OpenFileOptions& options,
                           std::vector<std::u16string>& paths) {
  const std::u16string_view title = options.title;
  const std::size_t index = log_.size();
  {
    Record& r = log_.emplace_back();
    r.kind = Shown::OpenFiles;
    r.hasOwner = owner != nullptr;
    r.title = std::u16string(title);
    // The title doubles as the caption, so Report and problem messages show it.
    r.caption = r.title;
    r.filter = options.filter;
    r.openOptions = options;
  }
  Step step;
  if (!TakeStep(Shown::OpenFiles, step, title)) {
    log_[index].ranOut = true;
    log_[index].result = form::kIdCancel;
    return false;
  }
  log_[index].paths = step.paths;
  // A step with no paths scripts a cancel: the result is kIdCancel, false is returned, and the
  // caller's paths are left untouched.
  if (step.paths.empty()) {
    log_[index].result = form::kIdCancel;
    return false;
  }
  log_[index].result = form::kIdOk;
  // The caller's vector is replaced, not appended to.
  paths = std::move(step.paths);
  return true;
}

void ScriptedUi::PumpMessages() {
  // Every call is counted, including those with nothing queued.
  ++pumps_;
  if (pumpActions_.empty()) return;
  std::function<void(ScriptedUi&)> code = std::move(pumpActions_.front());
  // The action is removed before it runs, so it may queue more actions or pump again without
  // running itself twice.
  pumpActions_.pop_front();
  if (code) code(*this);
}

}  // namespace plat::test
