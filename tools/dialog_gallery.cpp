// Shows the shared dialogs one after another for screenshots (Windows only).
// For each exhibit it writes "<name>.ready" in the current directory once the
// window is up, waits (at most 10 s) for "<name>.taken", then closes the
// window with Cancel and goes on. scripts/screenshot-dialogs.sh is the other side.
//   dialog_gallery [name...]        (no names: every exhibit)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/localisation.h"
#include "core/serial_port.h"
#include "dialogs/comm_page.h"
#include "dialogs/configure_prompt.h"
#include "dialogs/configure_sheet.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/ui.h"
#include "platform/utf.h"
#include "platform/win32/common_controls.h"
#include "platform/win32/win32_form.h"

namespace {

// Pairs the name used on the command line and in the .ready/.taken file names with the call that
// shows the exhibit; main runs show on its own thread and joins the photographer after it returns.
struct Exhibit {
  const char* name;
  std::function<void(DriverContext&)> show;
};

// Carries the search through the LPARAM: the process id to match on the way in, and the first
// matching window on the way out, left null when nothing matches.
struct ShownSearch {
  DWORD process;
  HWND found;
};

// EnumWindows calls this for each top-level window, and returning FALSE stops the walk at the
// first match. Matching needs this process, the system dialog class "#32770", and a window that is
// visible and enabled, so a dialog disabled by a box it showed is passed over. A class name longer
// than the 16-character buffer is cut short and simply fails to match.
BOOL CALLBACK FindShownWindow(HWND hwnd, LPARAM lParam) {
  auto& s = *reinterpret_cast<ShownSearch*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (process == s.process && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) &&
      std::wstring(cls) == L"#32770") {
    s.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The process's visible dialog window that takes input (a box shown from a
// dialog's handler comes before the dialog it disables), or null.
HWND ShownWindow() {
  ShownSearch search{GetCurrentProcessId(), nullptr};
  EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls every 50 ms and returns whether the condition came true before timeoutMs ran out. A
// condition already true returns at once without sleeping; a 10000 ms timeout allows about 200
// polls.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Runs beside the shown exhibit: announces it, waits for the shot, closes it.
void Photograph(const std::string& name) {
  HWND window = nullptr;
  // The lambda stores each search result in window, so the handle found is kept once the wait
  // succeeds.
  if (!WaitFor([&] { return (window = ShownWindow()) != nullptr; }, 10000)) {
    std::fprintf(stderr, "%s: no window appeared\n", name.c_str());
    return;
  }
  // Let the window finish painting before the picture.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The stream is a temporary, so the file is written and closed by the end of this statement.
  std::ofstream(name + ".ready") << name << "\n";
  const std::string taken = name + ".taken";
  // A missing screenshot is only reported; the window is still closed below so the run goes on.
  if (!WaitFor([&] { return std::filesystem::exists(taken); }, 10000)) {
    std::fprintf(stderr, "%s: no screenshot was taken\n", name.c_str());
  }
  // Close it, and whatever it was shown from, with Cancel.
  for (int closed = 0; window != nullptr && closed < 5; ++closed) {
    if (FindWindowExW(window, nullptr, L"SysTabControl32", nullptr) != nullptr) {
      PostMessageW(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    } else {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    // A copy of the handle, so the wait tests the window just cancelled while window is being
    // replaced.
    HWND gone = window;
    WaitFor([&] { return !IsWindow(gone) || !IsWindowVisible(gone); }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    window = ShownWindow();
  }
}

using form::Control;
using form::Kind;

// A small dialog for one control kind of the form layer, with Cancel.
class Exhibited : public form::DialogLogic {
 public:
  // Keeps references to ui and the template, so both must outlive the object; each exhibit's
  // template is a function static for this reason.
  Exhibited(plat::Ui& ui, const form::DialogTemplate& t) : ui_(ui), template_(t) {}
  const form::DialogTemplate& Template() const override { return template_; }
  // Optional hooks; when one is empty, OnInit or OnCommand does nothing.
  std::function<void(form::Form&)> init;
  std::function<void(plat::Ui&, form::Form&, int, form::Event)> command;
  void OnInit(form::Form& f) override {
    if (init) init(f);
  }
  void OnCommand(form::Form& f, int id, form::Event e) override {
    if (command) command(ui_, f, id, e);
  }

 private:
  plat::Ui& ui_;
  const form::DialogTemplate& template_;
};

// A scroll bar that reports each request; the logic moves it.
void ShowScrollBar(DriverContext& c) {
  // Id 2 is the Win32 IDCANCEL, so the Cancel button and Photograph's posted Cancel both arrive as
  // this id.
  static const form::DialogTemplate t{6001,
                                      u"Scroll bar",
                                      240,
                                      80,
                                      u"MS Sans Serif",
                                      8,
                                      {Control{6017, Kind::ScrollBar, u"", 10, 12, 160, 10},
                                       Control{-1, Kind::Label, u"0%", 10, 26, 20, 8},
                                       Control{-1, Kind::Label, u"100%", 152, 26, 20, 8},
                                       Control{6026, Kind::Field, u"", 180, 11, 50, 12},
                                       Control{-1, Kind::Label, u"Last request:", 10, 42, 50, 8},
                                       Control{6024, Kind::Field, u"", 65, 41, 105, 12},
                                       Control{2, Kind::Button, u"Cancel", 180, 58, 50, 14}}};
  Exhibited dialog(c.ui, t);
  // Reads the position back from the bar rather than taking the requested value, so both fields
  // show what the bar actually holds after the logic moved it.
  auto show = [](form::Form& f, std::u16string_view request) {
    const int pos = f.ScrollPos(6017);
    f.SetText(6026, plat::DecimalUtf16(pos));
    f.SetText(6024, std::u16string(request) + u" at " + plat::DecimalUtf16(pos));
  };
  dialog.init = [show](form::Form& f) {
    f.SetScrollRange(6017, 0, 1008);
    f.SetScrollPage(6017, 10);
    f.SetScrollPos(6017, 500);
    show(f, u"thumb released");
  };
  // Only events from the bar are handled. Line steps move it by 1 and page steps by 10, matching
  // the page size set in init; the thumb events set no position here and only report it.
  dialog.command = [show](plat::Ui&, form::Form& f, int id, form::Event e) {
    if (id != 6017) return;
    const int pos = f.ScrollPos(6017);
    switch (e) {
      case form::Event::ScrollLineLeft:
        f.SetScrollPos(6017, pos - 1);
        return show(f, u"line left");
      case form::Event::ScrollLineRight:
        f.SetScrollPos(6017, pos + 1);
        return show(f, u"line right");
      case form::Event::ScrollPageLeft:
        f.SetScrollPos(6017, pos - 10);
        return show(f, u"page left");
      case form::Event::ScrollPageRight:
        f.SetScrollPos(6017, pos + 10);
        return show(f, u"page right");
      case form::Event::ScrollThumbTrack:
        return show(f, u"thumb dragged");
      case form::Event::ScrollThumbPosition:
        return show(f, u"thumb released");
      default:
        return;
    }
  };
  c.ui.RunModal(dialog, nullptr);
}

// A focus check: leaving the target edit with 0 in it shows a box from the
// focus-loss handler and puts the focus back (the Store click is dropped).
void ShowFocusCheck(DriverContext& c) {
  static const form::DialogTemplate t{
      6001,
      u"Focus check",
      200,
      70,
      u"MS Sans Serif",
      8,
      {Control{-1, Kind::Label, u"Target Index:", 10, 12, 50, 8},
       Control{6021, Kind::Edit, u"0.0000", 65, 10, 60, 12, form::kDigits},
       Control{6019, Kind::Button, u"Store", 135, 9, 50, 14},
       Control{2, Kind::Button, u"Cancel", 135, 48, 50, 14}}};
  Exhibited dialog(c.ui, t);
  // Focus goes to the edit first, then a button down and up at (3,3) inside Store are posted. They
  // arrive once the modal loop runs, so the edit loses focus while it still holds "0.0000".
  // dynamic_cast to a reference throws if the form is not an HwndForm.
  dialog.init = [](form::Form& f) {
    f.SetFocus(6021);
    // The operator clicks Store while the edit holds 0.
    HWND store = GetDlgItem(dynamic_cast<plat::win32::HwndForm&>(f).Handle(), 6019);
    PostMessageW(store, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    PostMessageW(store, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  };
  dialog.command = [](plat::Ui& ui, form::Form& f, int id, form::Event e) {
    if (id != 6021 || e != form::Event::KillFocus) return;
    // On Windows wchar_t is 16-bit UTF-16, so the char16_t text can be read as wchar_t. Text with
    // no leading number parses as 0 and fails the check. For example, "0.0000" gives 0, which is
    // not above 0, so the box shows; "12.5" returns quietly.
    const double target =
        std::wcstod(reinterpret_cast<const wchar_t*>(f.Text(6021).c_str()), nullptr);
    if (target > 0 && target <= 300) return;
    ui.MessageBox(&f, u"Target UV value must be greater than 0 and no more than 300", u"",
                  plat::Buttons::Ok);
    // Focus is put back after the box closes, so the user has to correct the value before leaving
    // the edit.
    f.SetFocus(6021);
  };
  c.ui.RunModal(dialog, nullptr);
}

// A drop-down combo holding typed text that matches no item.
void ShowTypedCombo(DriverContext& c) {
  static const form::DialogTemplate t{
      1001,
      u"Drop-down combo",
      200,
      70,
      u"MS Sans Serif",
      8,
      {Control{1030, Kind::Label, u"Number Of Reads Per Measurement:", 10, 12, 130, 8},
       Control{1027,
               Kind::Combo,
               u"",
               145,
               9,
               29,
               70,
               form::kSorted,
               {u"1", u"2", u"3", u"4", u"5"},
               2},
       Control{2, Kind::Button, u"Cancel", 135, 48, 50, 14}}};
  Exhibited dialog(c.ui, t);
  // "7" matches none of the items 1 to 5, so the combo shows typed text with no item selected.
  dialog.init = [](form::Form& f) { f.SetText(1027, u"7"); };
  c.ui.RunModal(dialog, nullptr);
}

// The modeless progress window with its Cancel, owned by the window it was shown from.
void ShowProgress(DriverContext& c) {
  static const form::DialogTemplate t{
      6002,
      u"Lumo-Vane 3300A UV Calibration",
      200,
      60,
      u"MS Sans Serif",
      8,
      {Control{6044, Kind::Label,
               u"Calibrating the spectrophotometer for UV, this may take some time.", 10, 10, 180,
               20, form::kWrap},
       Control{2, Kind::Button, u"Cancel", 75, 38, 50, 14}}};
  Exhibited progress(c.ui, t);
  // Only Cancel ends the window; every other id and event is ignored.
  progress.command = [](plat::Ui&, form::Form& f, int id, form::Event) {
    if (id == 2) f.End(2);
  };
  // ShowModeless returns at once, so this function has to keep the window's messages moving
  // itself.
  std::unique_ptr<plat::Modeless> window = c.ui.ShowModeless(progress, nullptr);
  // The search's settling wait: keep the messages flowing until Cancel.
  for (int i = 0; i < 2000 && !window->Closed(); ++i) {
    c.ui.PumpMessages();
    Sleep(10);
  }
}

// The white tile page's file-open dialog with its options.
void ShowOpenFiles(DriverContext& c) {
  const plat::OpenFileOptions options{
      .filter = {{u"White Tile Files (*.DAT)", u"*.DAT"}, {u"All Files (*.*)", u"*.*"}},
      .initialFileName = u"WHITESI.DAT",
      .defaultExtension = u"DAT",
      .multiSelect = true,
      .fileMustExist = true,
      .pathMustExist = true,
      .hideReadOnly = true,
      .hideNetworkButton = true,
  };
  std::vector<std::u16string> paths;
  c.ui.OpenFiles(nullptr, options, paths);
}

// The sheet exhibits capture port by reference, so it must outlive the returned vector; main's
// port does. The layouts are static so the SheetLayout objects built from them stay valid after
// the call.
std::vector<Exhibit> Exhibits(PortSettings& port) {
  static constexpr TabRelabel kTvkTabs[] = {{0, 9001}};
  static constexpr SheetLayout kTvk{kTvkTabs};
  static constexpr TabRelabel kCommonTabs[] = {{0, 1003}};
  static constexpr SheetLayout kCommon{kCommonTabs};
  return {
      {"sheet-1003",
       [&port](DriverContext& c) {
         CConfigure sheet(c, u"HALVANE Configuration", 0, kCommon);
         sheet.Add<SetupDlg>(true, c, port, SetupDlg::kHalvaneDefaultBaudItem);
         sheet.DoModal();
       }},
      {"sheet-9001",
       [&port](DriverContext& c) {
         CConfigure sheet(c, u"TVK Configuration", 0, kTvk);
         sheet.Add<CCommunicationSetupDlg>(true, c, port);
         sheet.DoModal();
       }},
      {"prompt-1011",
       [](DriverContext& c) {
         MBConfigureDlg(c,
                        u"The instrument is not responding.  Make sure the instrument is "
                        u"connected and powered on or check communications port settings.",
                        u"HALVANE", 1011)
             .DoModal();
       }},
      {"prompt-9004",
       [](DriverContext& c) {
         MBConfigureDlg(c,
                        u"Can not open commnuications port.  Check Communications port settings.",
                        u"TVK", 9004)
             .DoModal();
       }},
      {"box-error",
       [](DriverContext& c) {
         c.ui.MessageBox(nullptr, u"Data from instrument was incomplete", u"Instrument Error",
                         plat::Buttons::Ok);
       }},
      {"scroll-bar", ShowScrollBar},
      {"focus-check", ShowFocusCheck},
      {"typed-combo", ShowTypedCombo},
      {"progress", ShowProgress},
      {"file-open", ShowOpenFiles},
  };
}

}  // namespace

// A fake clock and an in-memory serial offering COM1, COM2 and COM10 give the communication pages
// ports to list without hardware. The localisation starts from an empty built-in string table.
int main(int argc, char** argv) {
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial(clock);
  for (const char16_t* name : {u"COM1", u"COM2", u"COM10"}) serial.AddPort(name);
  Localisation texts{std::span<const BuiltInString>{}};
  DriverContext context{serial, plat::SystemUi(), clock, texts};

  // With no arguments every exhibit is shown. A name that matches no exhibit is skipped without a
  // message.
  std::vector<std::string> wanted(argv + 1, argv + argc);
  int shown = 0;
  PortSettings port{};
  for (const Exhibit& exhibit : Exhibits(port)) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), exhibit.name) == wanted.end()) {
      continue;
    }
    // The photographer starts before show, so it is already polling when the modal loop blocks
    // this thread; its search finds the window because both threads are in one process.
    std::thread photographer(Photograph, std::string(exhibit.name));
    exhibit.show(context);
    photographer.join();
    ++shown;
  }
  std::printf("%d exhibits shown\n", shown);
  // Exits with 1 when nothing was shown, for example when every name given was misspelled.
  return shown > 0 ? 0 : 1;
}
