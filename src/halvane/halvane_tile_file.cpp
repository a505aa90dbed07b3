// The white tile data file reader.
#include "halvane/halvane_tile_file.h"

#include <algorithm>
#include <cmath>

#include "halvane/halvane_protocol.h"

namespace halvane {

TileFile ParseTileFile(std::string_view content) {
  TileFile file;
  content = content.substr(0, std::min(content.size(), kTileFileLimit));
  const std::size_t lf = content.find('\n');
  const std::string_view first = content.substr(0, lf);
  if (first.empty() || (first[0] != 'I' && first[0] != 'E')) return file;
  file.valid = true;
  file.set = first[0] == 'E' ? 1 : 0;
  if (first.size() > kTileFirstLineLimit || lf == std::string_view::npos) return file;

  std::size_t pos = lf + 1;
  for (float& value : file.values) {
    const std::optional<double> number = ReadNumber(content, pos);
    if (!number) break;
    const float f = ToFloat(*number);
    // A value a float cannot hold is a field that cannot be read.
    if (!std::isfinite(f)) break;
    value = f;
    ++file.count;
  }
  return file;
}

}  // namespace halvane
