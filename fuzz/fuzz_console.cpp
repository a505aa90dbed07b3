// Fuzz target for the console operator: arbitrary standard input driving a
// sheet, a dialog, a box and a file-open dialog must end every window and
// never stall or step outside the form model.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "exact_buffer.h"
#include "platform/console/console_ui.h"
#include "platform/form_model.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using form::Control;
using form::Kind;

const form::DialogTemplate kPage{
    100,
    u"Page",
    200,
    120,
    u"MS Sans Serif",
    8,
    {
        Control{-1, Kind::Label, u"Port:", 5, 5, 40, 8, form::kNone, {}},
        Control{11,
                Kind::Combo,
                u"",
                50,
                5,
                48,
                60,
                form::kDropList | form::kSorted,
                {u"COM2", u"COM10", u"COM1"}},
        Control{12, Kind::Edit, u"", 50, 20, 40, 12, form::kDigits, {}},
        Control{13, Kind::Radio, u"One", 5, 40, 40, 10, form::kGroup, {}},
        Control{14, Kind::Radio, u"Two", 5, 50, 40, 10, form::kNone, {}},
        Control{15, Kind::CheckBox, u"Flag", 5, 60, 40, 10, form::kNone, {}},
        Control{16, Kind::ScrollBar, u"", 5, 70, 100, 10, form::kNone, {}},
        Control{17, Kind::ListBox, u"", 110, 40, 60, 40, form::kMultiSelect, {u"a", u"b"}},
        Control{18, Kind::Button, u"Go", 110, 5, 40, 14, form::kNone, {}},
        Control{19, Kind::Button, u"Off", 110, 20, 40, 14, form::kDisabled, {}},
        Control{20, Kind::Combo, u"", 150, 5, 30, 60, form::kSorted, {u"1", u"2"}, 3},
    }};

const form::DialogTemplate kDialog{
    101,
    u"Dialog",
    100,
    60,
    u"MS Sans Serif",
    8,
    {Control{1, Kind::DefaultButton, u"OK", 5, 40, 40, 14, form::kNone, {}},
     Control{2, Kind::Button, u"Cancel", 50, 40, 40, 14, form::kNone, {}}}};

// Refuses to be left while its edit holds "13", so refusals are reached too.
class Logic : public form::DialogLogic {
 public:
  explicit Logic(const form::DialogTemplate& t) : t_(t) {}
  const form::DialogTemplate& Template() const override { return t_; }
  void OnInit(form::Form& form) override { form.SetScrollRange(16, 0, 50); }
  bool OnValidate(form::Form& form) override { return form.Text(12) != u"13"; }

 private:
  const form::DialogTemplate& t_;
};

class Sheet : public form::SheetLogic {
 public:
  std::u16string Caption() const override { return u"Sheet"; }
  int PageCount() const override { return 2; }
  form::DialogLogic& Page(int index) override { return index == 0 ? first_ : second_; }
  int StartPage() const override { return 1; }

 private:
  Logic first_{kPage};
  Logic second_{kPage};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The operator reads through a stream, which cannot be read past its end.
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  plat::ConsoleUi ui(in, out);

  Sheet sheet;
  const int sheetResult = ui.RunSheet(sheet);
  Check(sheetResult == form::kIdOk || sheetResult == form::kIdCancel);

  Logic dialog(kDialog);
  const int dialogResult = ui.RunModal(dialog, nullptr);
  Check(dialogResult == form::kIdOk || dialogResult == form::kIdCancel);

  const int box = ui.MessageBox(nullptr, u"text", u"caption", plat::Buttons::YesNoCancel);
  Check(box == form::kIdYes || box == form::kIdNo || box == form::kIdCancel);

  std::vector<std::u16string> paths;
  if (ui.OpenFiles(nullptr, {.title = u"Open"}, paths)) Check(!paths.empty());

  // A progress window fed through the message pump, which never waits.
  Logic progress(kPage);
  auto window = ui.ShowModeless(progress, nullptr);
  for (int i = 0; i < 64 && !window->Closed() && !ui.InputClosed(); ++i) ui.PumpMessages();
  Check(window->Window().Text(20).size() <= 3);  // typing stops at the limit

  // The pure pieces on the whole input as one line.
  const fuzz::ExactBuffer<char16_t> copy(data, size);
  const std::u16string_view line = copy.View();
  (void)plat::ParseConsoleCommand(line);
  for (const std::u16string& p : plat::SplitConsolePaths(line)) Check(!p.empty());
  form::FormModel model(kPage);
  const plat::ConsoleTarget target = plat::ResolveConsoleTarget(model, line);
  Check(!target.found || model.Find(target.id) != nullptr);
  return 0;
}
