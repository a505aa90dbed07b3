// CIlluminantObserver: CIE weighting tables for one illuminant/observer pair,
// read from IlluminantObserver.dat, turning a spectrum into X, Y, Z, x and y.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat {
class Ui;
}

namespace illuminant {

inline constexpr std::size_t kSlots = 45;  // slot i stands for 340 + 10 i nm
inline constexpr std::size_t kRows = 42;   // a block holds 340 .. 750 nm
inline constexpr std::string_view kFileName = "IlluminantObserver.dat";
// Lines are looked at through their first 99 characters; the rest of a
// longer line is passed over.
inline constexpr std::size_t kLineChars = 99;
// The registry value that names the file (its directory is used).
inline constexpr std::u16string_view kRegistryKey = u"Software\\Korvane\\Instruments";
inline constexpr std::u16string_view kRegistryValue = u"Lumo-Vane 3300A";
// The directory and the file name together fit in this many bytes.
inline constexpr std::size_t kMaxPathBytes = 500;

struct Tables {
  std::array<float, kSlots> xWeights{};
  std::array<float, kSlots> yWeights{};
  std::array<float, kSlots> zWeights{};
  std::array<float, 3> whitePoint{};
};

// The block `name` of a file's text: the first line containing the name, one
// line skipped, 42 rows of a wavelength and three weights, one word and the
// white point. Nothing when the name is missing or the block is cut short or
// holds text where a number belongs.
std::optional<Tables> ParseBlock(std::string_view text, std::string_view name);

// Directory from a registry value: everything up to its last `separator`, or
// empty when it has none or the whole path would not fit.
std::u16string DirectoryFromValue(std::u16string_view value, char16_t separator);

// Where the file is looked for: the registered directory, else the current one.
std::u16string FilePath();

struct Colour {
  float X = 0, Y = 0, Z = 0, x = 0, y = 0;
};

}  // namespace illuminant

class CIlluminantObserver {
 public:
  explicit CIlluminantObserver(plat::Ui& ui) : ui_(ui) {}
  virtual ~CIlluminantObserver() = default;

  // Reads block `name` from the file. A file that cannot be opened is
  // reported to the operator ("Can't open file: " and the path); a missing
  // or damaged block is not. False leaves the tables as they were.
  bool Load(std::string_view name);
  bool Load(std::string_view name, std::u16string_view path);

  // X, Y, Z (sums x 0.01) and x, y of `spectrum` (45 slots, -1.0 = no
  // reading) between firstNm and lastNm. With no reading at all, x and y are
  // the white point's.
  illuminant::Colour Compute(const float* spectrum, int firstNm, int lastNm, int stepNm) const;

  std::u16string name;
  illuminant::Tables tables;

 private:
  plat::Ui& ui_;
};
