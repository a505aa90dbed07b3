// A driver DLL's windows as a host sees them: the configuration sheet and the
// configure prompt are owned by the host's window (disabled while they are up,
// enabled after) while message boxes have no owner; and loading the library
// does no window-system work, so it loads and answers on a thread without a
// message queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/win32/common_controls.h"

namespace {

// The DLL's path as Windows names it (the build passes the Unix path).
std::wstring DriverPath() {
  std::wstring path = L"Z:";
  for (const char* c = TVK_DRIVER_PATH; *c != 0; ++c) path += *c == '/' ? L'\\' : wchar_t(*c);
  return path;
}

class Driver {
 public:
  Driver() : module_(LoadLibraryW(DriverPath().c_str())) {}
  ~Driver() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  bool Loaded() const { return module_ != nullptr; }
  template <class F>
  F* Get(const char* name) const {
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

// A top-level window standing for the host application's main window.
class HostWindow {
 public:
  HostWindow() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"OwnershipTestHost";
    RegisterClassW(&cls);
    hwnd_ = CreateWindowExW(0, cls.lpszClassName, L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                            300, 200, nullptr, nullptr, cls.hInstance, nullptr);
    SetActiveWindow(hwnd_);
  }
  ~HostWindow() { DestroyWindow(hwnd_); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND Handle() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// What the watcher saw of one driver window while it was up.
struct Seen {
  std::string kind;  // "sheet", "prompt" or "box"
  HWND owner = nullptr;
  bool hostEnabled = true;
};

// Beside the driver's modal loop: finds each window the driver shows, notes
// its owner and whether the host window is enabled, then closes it.
class Watcher {
 public:
  explicit Watcher(HWND host) : host_(host), thread_([this] { Run(); }) {}
  ~Watcher() { Stop(); }
  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const std::vector<Seen>& Windows() const { return seen_; }

 private:
  struct Search {
    HWND host;
    HWND found;
  };
  static BOOL CALLBACK FindShown(HWND hwnd, LPARAM lParam) {
    auto& s = *reinterpret_cast<Search*>(lParam);
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (hwnd != s.host && IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
      s.found = hwnd;
      return FALSE;
    }
    return TRUE;
  }
  HWND Shown() const {
    Search search{host_, nullptr};
    EnumThreadWindows(GetWindowThreadProcessId(host_, nullptr), FindShown,
                      reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  void Run() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done_ && std::chrono::steady_clock::now() < end) {
      HWND window = Shown();
      if (window == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      // Let the modal loop finish disabling its owner.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Seen seen;
      seen.owner = GetWindow(window, GW_OWNER);
      seen.hostEnabled = IsWindowEnabled(host_) != FALSE;
      if (FindWindowExW(window, nullptr, L"SysTabControl32", nullptr) != nullptr) {
        seen.kind = "sheet";
        PostMessageW(window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      } else if (GetDlgItem(window, 1065) != nullptr) {
        seen.kind = "prompt";
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      } else {
        seen.kind = "box";
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
      seen_.push_back(seen);
      while (IsWindow(window) && IsWindowVisible(window) && !done_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  HWND host_;
  std::atomic<bool> done_{false};
  std::vector<Seen> seen_;
  std::thread thread_;
};

// A scratch working directory for the settings file, left afterwards.
class ScratchDir {
 public:
  ScratchDir() : before_(std::filesystem::current_path()) {
    dir_ = before_ / "ownership-scratch";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path before_, dir_;
};

// What a host saw while one export ran with its main window up.
struct Called {
  int result = -1;
  HWND host = nullptr;
  std::vector<Seen> windows;
  bool hostEnabledAfter = false;
};

template <class Signature>
Called CallWithHost(const char* exportName) {
  Called called;
  Driver driver;
  EXPECT_TRUE(driver.Loaded());
  Signature* function = driver.Loaded() ? driver.Get<Signature>(exportName) : nullptr;
  EXPECT_NE(function, nullptr) << exportName;
  if (function == nullptr) return called;
  HostWindow host;
  called.host = host.Handle();
  Watcher watcher(host.Handle());
  if constexpr (std::is_void_v<std::invoke_result_t<Signature*>>) {
    function();
  } else {
    called.result = function();
  }
  watcher.Stop();
  called.windows = watcher.Windows();
  called.hostEnabledAfter = IsWindowEnabled(host.Handle()) != FALSE;
  return called;
}

TEST(Ownership, TheSheetIsOwnedByTheHostWindowWhichIsDisabledMeanwhile) {
  ScratchDir scratch;
  const Called called = CallWithHost<void()>("Instrument_Configure");
  ASSERT_EQ(called.windows.size(), 1u);
  const Seen& sheet = called.windows[0];
  EXPECT_EQ(sheet.kind, "sheet");
  EXPECT_EQ(sheet.owner, called.host);
  EXPECT_FALSE(sheet.hostEnabled);
  EXPECT_TRUE(called.hostEnabledAfter) << "enabled again after the sheet";
}

TEST(Ownership, ThePromptIsOwnedButMessageBoxesAreNot) {
  ScratchDir scratch;
  // Settings naming a port that does not exist: its open error, then the prompt.
  unsigned char record[156] = {};
  const char16_t port[] = u"COM98";
  std::memcpy(record, port, sizeof port);
  const std::int32_t baud = 9600;
  std::memcpy(record + 20, &baud, sizeof baud);
  record[24] = 'N';
  record[25] = '8';
  record[26] = '1';
  std::ofstream("TVK.CAL", std::ios::binary).write(reinterpret_cast<const char*>(record), 156);

  const Called called = CallWithHost<int()>("Instrument_Initialize");
  EXPECT_EQ(called.result, 0) << "the prompt was cancelled";
  ASSERT_EQ(called.windows.size(), 2u);
  const Seen& box = called.windows[0];
  const Seen& prompt = called.windows[1];
  EXPECT_EQ(box.kind, "box");
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(prompt.kind, "prompt");
  EXPECT_EQ(prompt.owner, called.host);
  EXPECT_FALSE(prompt.hostEnabled);
  EXPECT_TRUE(called.hostEnabledAfter);
}

struct StartUpResult {
  bool loaded = false;
  int hiWavelength = 0;
  bool freed = false;
  bool windows = false;
};

BOOL CALLBACK StopAtFirstWindow(HWND, LPARAM) {
  return FALSE;
}

DWORD WINAPI LoadAndAsk(LPVOID data) {
  auto& r = *static_cast<StartUpResult*>(data);
  HMODULE module = LoadLibraryW(DriverPath().c_str());
  r.loaded = module != nullptr;
  if (module == nullptr) return 1;
  auto hi = reinterpret_cast<int (*)()>(
      reinterpret_cast<void*>(GetProcAddress(module, "Instrument_GetHiWavelength")));
  if (hi != nullptr) r.hiWavelength = hi();
  r.windows = !EnumThreadWindows(GetCurrentThreadId(), StopAtFirstWindow, 0);
  r.freed = FreeLibrary(module) != FALSE;
  return 0;
}

TEST(StartUp, TheLibraryLoadsAndAnswersOnAThreadWithoutAMessageQueue) {
  StartUpResult result;
  // A plain thread: no window-system call has given it a message queue.
  HANDLE thread = CreateThread(nullptr, 0, LoadAndAsk, &result, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Loading must not block on anything (a loader lock held over window-system set-up).
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_TRUE(result.loaded);
  EXPECT_EQ(result.hiWavelength, 730);
  EXPECT_FALSE(result.windows) << "loading created windows";
  EXPECT_TRUE(result.freed);
}

}  // namespace
