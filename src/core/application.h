// The per-library application object: exists from load to unload and, in the
// drivers that want it, chooses the start-up language.
#pragma once

#include <optional>
#include <string_view>

class Localisation;

class ApplicationObject {
 public:
  // With `startupLanguageBase`, loads language 1033 under that base literal.
  // A failure there leaves the built-in texts; nothing escapes library load.
  ApplicationObject(Localisation& texts, std::optional<std::u16string_view> startupLanguageBase);
  virtual ~ApplicationObject() = default;
  ApplicationObject(const ApplicationObject&) = delete;
  ApplicationObject& operator=(const ApplicationObject&) = delete;
};
