// Shows the shared dialogs one after another for screenshots (Windows only).
// For each exhibit it writes "<name>.ready" in the current directory once the
// window is up, waits (at most 10 s) for "<name>.taken", then closes the
// window with Cancel and goes on. scripts/screenshot-dialogs.sh is the other side.
//   dialog_gallery [name...]        (no names: every exhibit)
#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "platform/win32/common_controls.h"

namespace {

struct Exhibit {
  const char* name;
  std::function<void(DriverContext&)> show;
};

// The process's visible dialog window, or null.
HWND ShownWindow() {
  struct Search {
    DWORD process;
    HWND found;
  } search{GetCurrentProcessId(), nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(lParam);
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (process == s.process && IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
          s.found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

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
  if (!WaitFor([&] { return (window = ShownWindow()) != nullptr; }, 10000)) {
    std::fprintf(stderr, "%s: no window appeared\n", name.c_str());
    return;
  }
  // Let the window finish painting before the picture.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ofstream(name + ".ready") << name << "\n";
  const std::string taken = name + ".taken";
  if (!WaitFor([&] { return std::filesystem::exists(taken); }, 10000)) {
    std::fprintf(stderr, "%s: no screenshot was taken\n", name.c_str());
  }
  if (FindWindowExW(window, nullptr, L"SysTabControl32", nullptr) != nullptr) {
    PostMessageW(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  } else {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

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
  };
}

}  // namespace

int main(int argc, char** argv) {
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial(clock);
  for (const char16_t* name : {u"COM1", u"COM2", u"COM10"}) serial.AddPort(name);
  Localisation texts{std::span<const BuiltInString>{}};
  DriverContext context{serial, plat::SystemUi(), clock, texts};

  std::vector<std::string> wanted(argv + 1, argv + argc);
  int shown = 0;
  PortSettings port{};
  for (const Exhibit& exhibit : Exhibits(port)) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), exhibit.name) == wanted.end()) {
      continue;
    }
    std::thread photographer(Photograph, std::string(exhibit.name));
    exhibit.show(context);
    photographer.join();
    ++shown;
  }
  std::printf("%d exhibits shown\n", shown);
  return shown > 0 ? 0 : 1;
}
