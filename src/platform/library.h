// Loading a shared library (a driver plug-in) by path and finding its
// functions by name; for host programs and loader tests, not the drivers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace plat {

class SharedLibrary {
 public:
  virtual ~SharedLibrary() = default;  // unloads the library
  // The address of the exported function `name`, or null.
  virtual void* Symbol(const char* name) const = 0;
};

// Loads the library at `path` (as given on the command line: UTF-8 on Linux,
// the ANSI code page on Windows). Null on failure, with `error` set to the
// system's text.
std::unique_ptr<SharedLibrary> LoadSharedLibrary(std::string_view path, std::string& error);

}  // namespace plat
