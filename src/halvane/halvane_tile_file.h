// The white tile data file ("WHITESI.DAT"): a first line whose first
// character names the set ('I' included, 'E' excluded), then 40 numbers in
// the classic notation for 360..750 nm. A pure reader over the file's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace halvane {

// Longest first line that is read whole; a longer one still names the set
// but no value is read after it.
inline constexpr std::size_t kTileFirstLineLimit = 99;
// Bytes of a tile file read at most; the rest is never looked at.
inline constexpr std::size_t kTileFileLimit = 64 * 1024;

struct TileFile {
  bool valid = false;  // first character 'I' or 'E'
  int set = 0;         // 0 included, 1 excluded
  // The values read, in order; reading stops at the first field that is not a number.
  std::array<float, 40> values{};
  int count = 0;
};

TileFile ParseTileFile(std::string_view content);

}  // namespace halvane
