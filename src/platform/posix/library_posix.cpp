// Shared libraries through dlopen/dlsym.
#include <dlfcn.h>

#include "platform/library.h"

namespace plat {

namespace {

class PosixLibrary : public SharedLibrary {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  ~PosixLibrary() override { dlclose(handle_); }
  void* Symbol(const char* name) const override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<SharedLibrary> LoadSharedLibrary(std::string_view path, std::string& error) {
  // dlopen searches the library path for a bare name; a plug-in is named by path.
  std::string name(path);
  if (name.find('/') == std::string::npos) name = "./" + name;
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : "cannot load the library";
    return nullptr;
  }
  return std::make_unique<PosixLibrary>(handle);
}

}  // namespace plat
