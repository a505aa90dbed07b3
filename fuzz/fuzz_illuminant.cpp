// Fuzz target for the illuminant/observer block reader.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "lumovane/illuminant_observer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exactly sized copy: any read past the text is a sanitizer finding.
  auto bytes = std::make_unique<char[]>(size);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::string_view text(bytes.get(), size);
  for (std::string_view name : {"D65", "D50", ""}) {
    const auto tables = illuminant::ParseBlock(text, name);
    if (!tables) continue;
    for (float value : tables->whitePoint) {
      if (!std::isfinite(value)) std::abort();
    }
  }
  return 0;
}
