// The Windows auto-operator: answers this process's windows from a script.
#include "win32_auto_operator.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "platform/utf.h"
#include "platform/win32/common_controls.h"

namespace autoop {
namespace {

// ---- Script -------------------------------------------------------------

// Splits a line into words; "quoted" words keep blanks. False on an open quote.
bool Words(std::string_view line, std::vector<std::string>& words) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
          continue;
        }
        word += c;
      }
      if (!closed) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return true;
}

bool Number(const std::string& word, int& value) {
  if (word.empty() || word.size() > 9) return false;
  int v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A step may wait at most an hour.
constexpr int kMaxWaitSeconds = 3600;

// Parses one non-empty line; returns the reason when it is not a step.
std::string ParseStep(const std::vector<std::string>& w, Step& step) {
  const std::string verb = Lower(w[0]);
  const std::size_t n = w.size();
  if (verb == "box") {
    if (n != 2) return "box needs one button: OK, Cancel, Yes or No";
    const std::string button = Lower(w[1]);
    step.action = Action::Box;
    if (button == "ok")
      step.id = IDOK;
    else if (button == "cancel")
      step.id = IDCANCEL;
    else if (button == "yes")
      step.id = IDYES;
    else if (button == "no")
      step.id = IDNO;
    else
      return "unknown button '" + w[1] + "'";
    return {};
  }
  if (verb == "dialog") {
    if (n != 2 && n != 4) return "dialog needs a caption part, optionally 'click <id>'";
    if (w[1].empty()) return "dialog needs a caption part";
    step.action = Action::Dialog;
    step.text = plat::Utf8ToUtf16(w[1]);
    if (n == 4) {
      if (Lower(w[2]) != "click" || !Number(w[3], step.id)) return "expected 'click <id>'";
      step.click = true;
    }
    return {};
  }
  if (verb == "click") {
    step.action = Action::Click;
    if (n != 2 || !Number(w[1], step.id)) return "click needs a control id";
    return {};
  }
  if (verb == "select") {
    step.action = Action::Select;
    if (n != 3 || !Number(w[1], step.id)) return "select needs a control id and an item text";
    step.text = plat::Utf8ToUtf16(w[2]);
    return {};
  }
  if (verb == "type") {
    step.action = Action::Type;
    if (n != 3 || !Number(w[1], step.id)) return "type needs a control id and a text";
    step.text = plat::Utf8ToUtf16(w[2]);
    return {};
  }
  if (verb == "sheet") {
    step.action = Action::Tab;
    if (n != 3 || Lower(w[1]) != "tab" || !Number(w[2], step.id)) return "expected 'sheet tab <n>'";
    return {};
  }
  if (verb == "key") {
    step.action = Action::Key;
    const std::string key = n == 2 ? Lower(w[1]) : std::string();
    if (key == "enter")
      step.id = VK_RETURN;
    else if (key == "escape")
      step.id = VK_ESCAPE;
    else
      return "key needs enter or escape";
    return {};
  }
  if (verb == "focus") {
    step.action = Action::Focus;
    if (n != 2 || !Number(w[1], step.id)) return "focus needs a control id";
    return {};
  }
  if (verb == "scroll") {
    step.action = Action::Scroll;
    const char* usage = "expected 'scroll <id> lineleft|lineright|pageleft|pageright|thumb <pos>'";
    if (n < 3 || !Number(w[1], step.id)) return usage;
    const std::string request = Lower(w[2]);
    if (request == "thumb") {
      // The message carries the position in 16 bits.
      if (n != 4 || !Number(w[3], step.value) || step.value > 0xFFFF) return usage;
      step.request = SB_THUMBPOSITION;
      return {};
    }
    const struct {
      const char* name;
      int request;
    } requests[] = {{"lineleft", SB_LINELEFT},
                    {"lineright", SB_LINERIGHT},
                    {"pageleft", SB_PAGELEFT},
                    {"pageright", SB_PAGERIGHT}};
    for (const auto& r : requests) {
      if (request != r.name) continue;
      if (n != 3) return usage;
      step.request = r.request;
      return {};
    }
    return usage;
  }
  if (verb == "progress") {
    step.action = Action::Progress;
    if (n != 2 || w[1].empty()) return "progress needs a caption part";
    step.text = plat::Utf8ToUtf16(w[1]);
    return {};
  }
  if (verb == "wait") {
    step.action = Action::Wait;
    int seconds = 0;
    if (n != 2 || !Number(w[1], seconds) || seconds < 1 || seconds > kMaxWaitSeconds) {
      return "wait needs seconds from 1 to " + std::to_string(kMaxWaitSeconds);
    }
    step.value = seconds * 1000;
    return {};
  }
  const struct {
    const char* name;
    Action action;
  } bare[] = {{"ok", Action::Ok}, {"cancel", Action::Cancel}, {"log", Action::Log}};
  for (const auto& b : bare) {
    if (verb != b.name) continue;
    if (n != 1) return verb + " takes nothing more";
    step.action = b.action;
    return {};
  }
  return "unknown step '" + w[0] + "'";
}

// ---- Windows ------------------------------------------------------------

// Bounded sends: the operator must never hang on a busy window.
constexpr UINT kSendTimeoutMs = 1000;
// Actions that may start a nested modal loop (a box from OK) are only waited
// for briefly; the message is still handled.
constexpr UINT kActionTimeoutMs = 200;
// How long a window may outlive the script before it counts as unexpected.
constexpr int kGraceMs = 1000;
// How long an action may take to close its window.
constexpr int kSettleMs = 1000;

bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr,
          UINT timeoutMs = kSendTimeoutMs) {
  DWORD_PTR value = 0;
  const bool ok =
      SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, &value) != 0;
  if (result != nullptr) *result = ok ? static_cast<LRESULT>(value) : -1;
  return ok;
}

std::u16string TextOf(HWND hwnd) {
  std::u16string text(4096, u'\0');
  LRESULT got = 0;
  if (!Send(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &got) ||
      got < 0) {
    return {};
  }
  text.resize(std::min<std::size_t>(static_cast<std::size_t>(got), text.size() - 1));
  return text;
}

std::u16string ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  const int length = GetClassNameW(hwnd, name, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(name),
                        static_cast<std::size_t>(std::max(0, length)));
}

bool IsClass(HWND hwnd, std::u16string_view name) {
  const std::u16string cls = ClassOf(hwnd);
  if (cls.size() != name.size()) return false;
  return std::equal(cls.begin(), cls.end(), name.begin(), [](char16_t a, char16_t b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

int IdOf(HWND hwnd) {
  const int id = GetDlgCtrlID(hwnd);
  return id == 0xFFFF ? -1 : id;
}

std::vector<HWND> DirectChildren(HWND parent) {
  std::vector<HWND> children;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    children.push_back(c);
  }
  return children;
}

HWND TabsOf(HWND window) {
  return FindWindowExW(window, nullptr, L"SysTabControl32", nullptr);
}
bool IsSheet(HWND window) {
  return TabsOf(window) != nullptr;
}

bool IsBox(HWND window) {
  if (IsSheet(window)) return false;
  bool button = false;
  for (HWND c : DirectChildren(window)) {
    if (IsClass(c, u"Button")) {
      const int id = GetDlgCtrlID(c);
      if (id < IDOK || id > 11) return false;  // IDOK ... IDCONTINUE
      button = true;
    } else if (!IsClass(c, u"Static")) {
      return false;
    }
  }
  return button;
}

struct FindState {
  DWORD process;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lParam) {
  auto& state = *reinterpret_cast<FindState*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process == state.process && IsWindowVisible(hwnd) && IsClass(hwnd, u"#32770")) {
    state.windows.push_back(hwnd);
  }
  return TRUE;
}

// Visible dialogs of this process, topmost first.
std::vector<HWND> ProcessDialogs() {
  FindState state{GetCurrentProcessId(), {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&state));
  return state.windows;
}

struct ControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchControl(HWND hwnd, LPARAM lParam) {
  auto& search = *reinterpret_cast<ControlSearch*>(lParam);
  if (GetDlgCtrlID(hwnd) == (search.id & 0xFFFF) && IsWindowVisible(hwnd)) {
    search.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A visible control `id` anywhere inside `window` (a sheet's current page included).
HWND FindControl(HWND window, int id) {
  ControlSearch search{id, nullptr};
  EnumChildWindows(window, MatchControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : plat::Utf16ToUtf8(text)) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string KindOf(HWND control) {
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  if (IsClass(control, u"Static")) return "static";
  if (IsClass(control, u"Edit")) return "edit";
  if (IsClass(control, u"ComboBox")) return "combo";
  if (IsClass(control, u"ListBox")) return "list";
  if (IsClass(control, u"ScrollBar")) return "scrollbar";
  if (IsClass(control, u"Button")) {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        return "check";
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return "radio";
      case BS_GROUPBOX:
        return "group";
      default:
        return "button";
    }
  }
  return plat::Utf16ToUtf8(ClassOf(control));  // any other class by its name
}

std::u16string SelectedText(HWND control, bool combo) {
  LRESULT sel = -1;
  if (!Send(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0, &sel) || sel < 0) return {};
  LRESULT length = -1;
  if (!Send(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0,
            &length) ||
      length < 0) {
    return {};
  }
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  LRESULT got = -1;
  if (!Send(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(sel),
            reinterpret_cast<LPARAM>(text.data()), &got) ||
      got < 0) {
    return {};
  }
  text.resize(
      std::min<std::size_t>(static_cast<std::size_t>(got), static_cast<std::size_t>(length)));
  return text;
}

std::u16string TabText(HWND tabs, int index) {
  std::u16string text(512, u'\0');
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = reinterpret_cast<wchar_t*>(text.data());
  item.cchTextMax = static_cast<int>(text.size());
  LRESULT ok = 0;
  if (!Send(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item), &ok) ||
      !ok) {
    return {};
  }
  const auto* units = reinterpret_cast<const char16_t*>(item.pszText);
  std::size_t length = 0;
  while (length < text.size() - 1 && units[length] != 0) ++length;
  return std::u16string(units, length);
}

// A scroll bar control's position, range and page, asked of its own thread.
bool ScrollState(HWND bar, SCROLLINFO& info) {
  info = SCROLLINFO{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS | SIF_RANGE | SIF_PAGE;
  LRESULT ok = 0;
  return Send(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info), &ok) && ok;
}

void DescribeControls(HWND parent, std::vector<std::string>& lines) {
  for (HWND c : DirectChildren(parent)) {
    if (IsClass(c, u"SysTabControl32")) continue;
    if (IsClass(c, u"#32770")) continue;  // sheet pages: the current one is listed apart
    const std::string kind = KindOf(c);
    const std::u16string text = kind == "combo"  ? SelectedText(c, true)
                                : kind == "list" ? SelectedText(c, false)
                                                 : TextOf(c);
    std::string line = "  control " + std::to_string(IdOf(c)) + " " + kind + " " + Quote(text);
    SCROLLINFO info{};
    if (kind == "scrollbar" && ScrollState(c, info)) {
      line += " pos " + std::to_string(info.nPos) + " range " + std::to_string(info.nMin) + ".." +
              std::to_string(info.nMax) + " page " + std::to_string(info.nPage);
    }
    if (!IsWindowEnabled(c)) line += " disabled";
    if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) line += " hidden";
    lines.push_back(std::move(line));
  }
}

std::vector<std::string> Describe(HWND window) {
  std::vector<std::string> lines{"window " + Quote(TextOf(window))};
  if (HWND tabs = TabsOf(window)) {
    LRESULT count = 0;
    LRESULT current = -1;
    Send(tabs, TCM_GETITEMCOUNT, 0, 0, &count);
    Send(tabs, TCM_GETCURSEL, 0, 0, &current);
    for (int i = 0; i < count; ++i) {
      lines.push_back("  tab " + std::to_string(i) + (i == current ? "* " : " ") +
                      Quote(TabText(tabs, i)));
    }
    LRESULT page = 0;
    if (Send(window, PSM_GETCURRENTPAGEHWND, 0, 0, &page) && page != 0) {
      DescribeControls(reinterpret_cast<HWND>(page), lines);
    }
  }
  DescribeControls(window, lines);
  return lines;
}

std::u16string BoxText(HWND box) {
  std::u16string text;
  for (HWND c : DirectChildren(box)) {
    if (!IsClass(c, u"Static")) continue;
    std::u16string t = TextOf(c);
    if (t.size() > text.size()) text = std::move(t);  // the message, not the icon
  }
  return text;
}

std::string ButtonName(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return std::to_string(id);
  }
}

// Presses a button as the operator's click would reach the dialog. True for
// a push button (which may close its window), false for check and radio boxes.
bool Press(HWND control) {
  const int id = GetDlgCtrlID(control);
  const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  if (type == BS_AUTOCHECKBOX) {
    LRESULT state = 0;
    Send(control, BM_GETCHECK, 0, 0, &state);
    Send(control, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (type == BS_AUTORADIOBUTTON) {
    Send(control, BM_SETCHECK, BST_CHECKED, 0);
  }
  Send(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
       reinterpret_cast<LPARAM>(control), nullptr, kActionTimeoutMs);
  return type != BS_AUTOCHECKBOX && type != BS_AUTORADIOBUTTON;
}

// The scroll request as the script names it.
std::string ScrollName(const Step& step) {
  switch (step.request) {
    case SB_LINELEFT:
      return "lineleft";
    case SB_LINERIGHT:
      return "lineright";
    case SB_PAGELEFT:
      return "pageleft";
    case SB_PAGERIGHT:
      return "pageright";
    default:
      return "thumb " + std::to_string(step.value);
  }
}

// Moves scroll bar `bar` as the operator's use of it would reach its owner:
// each request the control sends, ended by SB_ENDSCROLL. The owner may talk
// to an instrument meanwhile, so each send may take up to `timeoutMs`.
void ScrollBy(HWND bar, const Step& step, UINT timeoutMs) {
  HWND owner = GetParent(bar);
  const auto lParam = reinterpret_cast<LPARAM>(bar);
  const auto position = static_cast<WORD>(step.value);
  if (step.request == SB_THUMBPOSITION) {
    // A drag: the thumb tracks to the place, then is let go there.
    Send(owner, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), lParam, nullptr, timeoutMs);
    Send(owner, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), lParam, nullptr, timeoutMs);
  } else {
    Send(owner, WM_HSCROLL, MAKEWPARAM(step.request, 0), lParam, nullptr, timeoutMs);
  }
  Send(owner, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), lParam, nullptr, timeoutMs);
}

// Closes a window as Cancel would: a box by its Cancel (or No, or OK).
void Dismiss(HWND window) {
  if (IsSheet(window)) {
    PostMessageW(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    return;
  }
  for (int id : {IDCANCEL, IDNO, IDOK}) {
    if (!IsBox(window) && id != IDCANCEL) break;
    if (HWND button = FindControl(window, id)) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
      return;
    }
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace

bool ParseScript(std::string_view script, std::vector<Step>& steps, std::string& error) {
  std::vector<Step> parsed;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start <= script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> words;
    if (!Words(line, words)) {
      error = "line " + std::to_string(lineNumber) + ": unterminated quote";
      return false;
    }
    Step step;
    step.line = lineNumber;
    step.source = std::string(line);
    const std::string why = ParseStep(words, step);
    if (!why.empty()) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
    parsed.push_back(std::move(step));
  }
  steps = std::move(parsed);
  return true;
}

AutoOperator::AutoOperator(std::vector<Step> steps, Options options)
    : steps_(std::move(steps)), options_(options) {}

AutoOperator::~AutoOperator() {
  Stop();
}

void AutoOperator::Start() {
  if (thread_.joinable()) return;
  // The window system is set up here, on the caller's thread, before the
  // operator's thread first touches it: under Wine that first use, made on the
  // new thread while the caller loads the driver, now and then deadlocked on
  // the loader lock and hung the run.
  GetDesktopWindow();
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void AutoOperator::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool AutoOperator::Succeeded() const {
  return !failed_ && done_ == steps_.size();
}

std::vector<std::string> AutoOperator::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::string AutoOperator::LogText() const {
  std::string text;
  for (const std::string& line : Log()) text += line + "\n";
  return text;
}

void AutoOperator::Record(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(std::move(line));
}

void AutoOperator::Run() {
  using Clock = std::chrono::steady_clock;
  enum class Outcome { Done, NotYet, Failed };
  std::set<HWND> finished;                      // answered or closed: never matched again
  std::map<HWND, Clock::time_point> firstSeen;  // after the script: when first seen
  std::map<HWND, Clock::time_point> dismissedAt;
  std::set<HWND> acted;  // windows a step acted on
  HWND current = nullptr;
  HWND awaited = nullptr;  // the progress window seen and not yet closed
  std::u16string awaitedCaption;
  int waitMs = options_.waitMs;  // per step, until a `wait` step changes it
  bool givenUp = false;
  std::string failure;
  auto stepStart = Clock::now();

  auto describe = [&](HWND window) {
    for (std::string& line : Describe(window)) Record(std::move(line));
  };
  auto usable = [&](HWND w) {
    return w != nullptr && IsWindow(w) && IsWindowVisible(w) && finished.count(w) == 0;
  };
  bool described = false;  // target() has just recorded a window it switched to
  // The window later steps act on: the current one while it lasts, else the topmost dialog.
  auto target = [&]() -> HWND {
    described = false;
    if (usable(current)) return current;
    for (HWND w : ProcessDialogs()) {
      if (usable(w) && !IsBox(w)) {
        current = w;
        describe(w);
        described = true;
        return w;
      }
    }
    return nullptr;
  };
  // After an action that may close `w`: wait until it is gone, or a moment
  // passed (a refused OK, a box opened from the handler). A closing window
  // must not be taken for the next step's window.
  auto settle = [&](HWND w) {
    const auto end = Clock::now() + std::chrono::milliseconds(kSettleMs);
    while (IsWindow(w) && IsWindowVisible(w) && Clock::now() < end && !stop_) {
      Sleep(static_cast<DWORD>(options_.pollMs));
    }
    if (!IsWindow(w) || !IsWindowVisible(w)) finished.insert(w);
  };

  auto perform = [&](const Step& step) -> Outcome {
    switch (step.action) {
      case Action::Box: {
        for (HWND w : ProcessDialogs()) {
          if (!usable(w) || !IsBox(w)) continue;
          HWND button = FindControl(w, step.id);
          const std::string line = "box " + Quote(TextOf(w)) + " " + Quote(BoxText(w));
          if (button == nullptr) {
            Record(line);
            failure = "the box has no " + ButtonName(step.id) + " button";
            return Outcome::Failed;
          }
          Record(line + " -> " + ButtonName(step.id));
          finished.insert(w);
          acted.insert(w);
          Send(w, WM_COMMAND, MAKEWPARAM(step.id, BN_CLICKED), reinterpret_cast<LPARAM>(button),
               nullptr, kActionTimeoutMs);
          return Outcome::Done;
        }
        return Outcome::NotYet;
      }
      case Action::Dialog: {
        for (HWND w : ProcessDialogs()) {
          if (!usable(w) || TextOf(w).find(step.text) == std::u16string::npos) continue;
          HWND button = step.click ? FindControl(w, step.id) : nullptr;
          if (step.click && button == nullptr) return Outcome::NotYet;
          current = w;
          describe(w);
          if (step.click) {
            Record("click " + std::to_string(step.id));
            if (Press(button)) settle(w);
          }
          return Outcome::Done;
        }
        return Outcome::NotYet;
      }
      case Action::Click: {
        HWND w = target();
        HWND button = w ? FindControl(w, step.id) : nullptr;
        if (button == nullptr) return Outcome::NotYet;
        Record("click " + std::to_string(step.id));
        if (Press(button)) settle(w);
        return Outcome::Done;
      }
      case Action::Select: {
        HWND w = target();
        HWND list = w ? FindControl(w, step.id) : nullptr;
        if (list == nullptr) return Outcome::NotYet;
        const bool combo = IsClass(list, u"ComboBox");
        if (!combo && !IsClass(list, u"ListBox")) {
          failure = "control " + std::to_string(step.id) + " is no list";
          return Outcome::Failed;
        }
        const std::u16string item = step.text;
        LRESULT index = -1;
        Send(list, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
             reinterpret_cast<LPARAM>(item.c_str()), &index);
        if (index < 0) {
          failure = "no item " + Quote(item) + " in " + std::to_string(step.id);
          return Outcome::Failed;
        }
        Send(list, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Record("select " + std::to_string(step.id) + " " + Quote(item));
        const WORD code = combo ? CBN_SELCHANGE : LBN_SELCHANGE;
        Send(GetParent(list), WM_COMMAND, MAKEWPARAM(step.id, code), reinterpret_cast<LPARAM>(list),
             nullptr, kActionTimeoutMs);
        return Outcome::Done;
      }
      case Action::Type: {
        HWND w = target();
        HWND field = w ? FindControl(w, step.id) : nullptr;
        if (field == nullptr) return Outcome::NotYet;
        if (IsClass(field, u"ComboBoxEx32")) {
          // The extended combo (as in the file dialogs) types into its own edit.
          LRESULT inner = 0;
          if (Send(field, CBEM_GETEDITCONTROL, 0, 0, &inner) && inner != 0) {
            field = reinterpret_cast<HWND>(inner);
          }
        }
        const bool edit = IsClass(field, u"Edit");
        if (!edit && !IsClass(field, u"ComboBox")) {
          failure = "control " + std::to_string(step.id) + " takes no typing";
          return Outcome::Failed;
        }
        const std::u16string value = step.text;
        Send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
        Record("type " + std::to_string(step.id) + " " + Quote(value));
        // An edit tells its owner itself; a combo's edit tells only the combo.
        if (!edit) {
          Send(GetParent(field), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(field), CBN_EDITCHANGE),
               reinterpret_cast<LPARAM>(field), nullptr, kActionTimeoutMs);
        }
        return Outcome::Done;
      }
      case Action::Tab: {
        HWND w = target();
        if (w == nullptr) return Outcome::NotYet;
        if (!IsSheet(w)) {
          failure = "the current window is no property sheet";
          return Outcome::Failed;
        }
        LRESULT tabs = 0;
        Send(TabsOf(w), TCM_GETITEMCOUNT, 0, 0, &tabs);
        if (step.id >= tabs) {
          failure = "the sheet has no tab " + std::to_string(step.id);
          return Outcome::Failed;
        }
        Record("tab " + std::to_string(step.id));
        // A page that refuses to be left keeps the sheet where it is; the log shows it.
        Send(w, PSM_SETCURSEL, static_cast<WPARAM>(step.id), 0);
        describe(w);
        return Outcome::Done;
      }
      case Action::Ok:
      case Action::Cancel: {
        HWND w = target();
        if (w == nullptr) return Outcome::NotYet;
        const bool ok = step.action == Action::Ok;
        Record(ok ? "ok" : "cancel");
        if (IsSheet(w)) {
          // Posted: Wine's sheet loop notices its end only when a posted message arrives.
          PostMessageW(w, PSM_PRESSBUTTON, ok ? PSBTN_OK : PSBTN_CANCEL, 0);
        } else {
          const int id = ok ? IDOK : IDCANCEL;
          Send(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(FindControl(w, id)), nullptr, kActionTimeoutMs);
        }
        // OK refused by a page's validation keeps the sheet: it stays usable.
        settle(w);
        return Outcome::Done;
      }
      case Action::Key: {
        HWND w = target();
        if (w == nullptr) return Outcome::NotYet;
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        const DWORD thread = GetWindowThreadProcessId(w, nullptr);
        HWND focus = GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : w;
        Record(step.id == VK_RETURN ? "key enter" : "key escape");
        // Posted like typed keys, so the dialog's own loop turns them into commands.
        PostMessageW(focus, WM_KEYDOWN, static_cast<WPARAM>(step.id), 1);
        PostMessageW(focus, WM_KEYUP, static_cast<WPARAM>(step.id), 0xC0000001);
        settle(w);
        return Outcome::Done;
      }
      case Action::Log: {
        HWND w = target();
        if (w == nullptr) return Outcome::NotYet;
        if (!described) describe(w);
        return Outcome::Done;
      }
      case Action::Focus: {
        HWND w = target();
        HWND control = w ? FindControl(w, step.id) : nullptr;
        if (control == nullptr) return Outcome::NotYet;
        Record("focus " + std::to_string(step.id));
        // The dialog moves the focus on its own thread; an edit left behind
        // may check its text and show a box, so the wait is short.
        Send(GetParent(control), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE, nullptr,
             kActionTimeoutMs);
        return Outcome::Done;
      }
      case Action::Scroll: {
        HWND w = target();
        HWND bar = w ? FindControl(w, step.id) : nullptr;
        if (bar == nullptr) return Outcome::NotYet;
        if (!IsClass(bar, u"ScrollBar")) {
          failure = "control " + std::to_string(step.id) + " is no scroll bar";
          return Outcome::Failed;
        }
        ScrollBy(bar, step, static_cast<UINT>(waitMs));
        SCROLLINFO info{};
        Record("scroll " + std::to_string(step.id) + " " + ScrollName(step) + " -> " +
               (ScrollState(bar, info) ? std::to_string(info.nPos) : std::string("?")));
        return Outcome::Done;
      }
      case Action::Progress: {
        if (awaited == nullptr) {
          for (HWND w : ProcessDialogs()) {
            if (!usable(w)) continue;
            std::u16string caption = TextOf(w);
            if (caption.find(step.text) == std::u16string::npos) continue;
            // No later step acts on it, and it is nobody's unexpected window.
            finished.insert(w);
            awaited = w;
            awaitedCaption = std::move(caption);
            describe(w);
            break;
          }
          return Outcome::NotYet;
        }
        if (IsWindow(awaited) && IsWindowVisible(awaited)) return Outcome::NotYet;
        Record("closed " + Quote(awaitedCaption));
        awaited = nullptr;
        return Outcome::Done;
      }
      case Action::Wait:
        waitMs = step.value;
        return Outcome::Done;
    }
    return Outcome::Failed;
  };

  auto giveUp = [&](std::string reason) {
    Record(std::move(reason));
    failed_ = true;
    givenUp = true;
    // A progress window that did not close in time is closed like the rest.
    if (awaited != nullptr) finished.erase(std::exchange(awaited, nullptr));
    for (HWND w : ProcessDialogs()) {
      if (finished.count(w) != 0) continue;
      finished.insert(w);
      dismissedAt[w] = Clock::now();
      Dismiss(w);
    }
  };

  while (!stop_) {
    const std::size_t index = done_;
    if (!givenUp && index < steps_.size()) {
      const Step& step = steps_[index];
      const Outcome outcome = perform(step);
      if (outcome == Outcome::Done) {
        if (current != nullptr) acted.insert(current);
        ++done_;
        stepStart = Clock::now();
      } else if (outcome == Outcome::Failed) {
        giveUp("error: " + failure + " (" + step.source + ")");
      } else if (Clock::now() - stepStart > std::chrono::milliseconds(waitMs)) {
        giveUp("timeout: " + step.source);
      }
    } else {
      // Nothing left to answer: close whatever still turns up. A window the
      // script acted on may take up to `waitMs` to close; any other gets a moment.
      const auto now = Clock::now();
      for (HWND w : ProcessDialogs()) {
        const auto dismissed = dismissedAt.find(w);
        if (dismissed != dismissedAt.end() &&
            now - dismissed->second < std::chrono::milliseconds(waitMs)) {
          continue;
        }
        const auto seen = firstSeen.emplace(w, now).first->second;
        const bool known = acted.count(w) != 0;
        const int graceMs = known ? waitMs : givenUp ? 0 : kGraceMs;
        if (now - seen < std::chrono::milliseconds(graceMs)) continue;
        finished.insert(w);
        dismissedAt[w] = now;
        Record((known ? "still open " : "unexpected ") + Quote(TextOf(w)) + " closed");
        failed_ = true;
        Dismiss(w);
      }
    }
    Sleep(static_cast<DWORD>(options_.pollMs));
  }
}

}  // namespace autoop
