// Shared libraries through LoadLibraryW/GetProcAddress.
#include <memory>
#include <string>
#include <type_traits>

#include "platform/library.h"
#include "platform/utf.h"
#include "platform/win32/system_error.h"
#include "platform/win32/windows_wrap.h"

namespace plat {

namespace {

// The module is freed when its Win32Library is destroyed, so addresses from Symbol are usable only
// while that object lives.
struct ModuleDeleter {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

class Win32Library : public SharedLibrary {
 public:
  explicit Win32Library(HMODULE module) : module_(module) {}
  // Null when the module does not export the name.
  void* Symbol(const char* name) const override {
    return reinterpret_cast<void*>(GetProcAddress(module_.get(), name));
  }

 private:
  ModuleHandle module_;
};

}  // namespace

std::unique_ptr<SharedLibrary> LoadSharedLibrary(std::string_view path, std::string& error) {
  // The path is taken in the ANSI code page, not UTF-8: the first call measures the wide length
  // and the second converts into a buffer of exactly that size.
  const int units =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), units);
  HMODULE module = LoadLibraryW(wide.c_str());
  if (module == nullptr) {
    // The system's message for the failure, converted to UTF-8 for the caller.
    error = Utf16ToUtf8(win32::SystemErrorText(GetLastError()));
    return nullptr;
  }
  return std::make_unique<Win32Library>(module);
}

}  // namespace plat
