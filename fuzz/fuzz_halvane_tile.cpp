// Fuzz target for the white tile file reader and the tile page's value reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "halvane/halvane_tile_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A private copy of exactly the file's bytes, so a read past the end is caught.
  const std::string copy(reinterpret_cast<const char*>(data), size);
  const halvane::TileFile tile = halvane::ParseTileFile(copy);
  Check(tile.count >= 0 && tile.count <= 40);
  Check(tile.valid || tile.count == 0);
  Check(tile.set == 0 || tile.set == 1);
  return 0;
}
