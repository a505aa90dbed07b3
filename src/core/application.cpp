// The per-library application object.
#include "core/application.h"

#include "core/localisation.h"

ApplicationObject::ApplicationObject(Localisation& texts,
                                     std::optional<std::u16string_view> startupLanguageBase) {
  if (!startupLanguageBase) return;
  try {
    texts.LoadLanguage(*startupLanguageBase, 1033);
  } catch (...) {
    // Library load must not fail over texts: the built-in English stays.
  }
}
