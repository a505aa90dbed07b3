// CIlluminantObserver: the block reader and the tristimulus sums.
#include "lumovane/illuminant_observer.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/utf.h"

namespace illuminant {
namespace {

// The file is a few kilobytes; the cap keeps a device or a runaway file
// behind the name from exhausting memory.
constexpr std::size_t kMaxFileBytes = 4u << 20;

// Checks the same six characters that isspace accepts in the classic locale, so the process locale
// cannot change how the text splits.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads whitespace-separated numbers and words the way a text stream does,
// in the classic notation whatever the process locale is.
class Scanner {
 public:
  // Holds a view, not a copy: the text must outlive the scanner.
  explicit Scanner(std::string_view text) : text_(text) {}

  // The next line (without its line feed), looked at through its first
  // kLineChars characters; false at the end of the text.
  bool Line(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    // For "ab\ncd": the first call gives "ab" and moves to 3, the second finds no line feed and
    // gives "cd" ending at 5, and the third returns false. A CR before the line feed stays in the
    // line.
    const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
    line = text_.substr(pos_, std::min(end - pos_, kLineChars));
    // The position moves past the whole line even when the view was cut to kLineChars.
    pos_ = end < text_.size() ? end + 1 : end;
    return true;
  }

  // Accepts an optional sign and at least one digit, and throws the value away. A lone sign fails
  // and leaves the position after the skipped space.
  bool Integer() {
    SkipSpace();
    std::size_t p = pos_;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
    const std::size_t digits = p;
    while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') ++p;
    if (p == digits) return false;
    pos_ = p;
    return true;
  }

  bool Number(float& value) {
    SkipSpace();
    std::size_t p = pos_;
    // Lets "+1.5" parse as 1.5.
    if (p < text_.size() && text_[p] == '+') ++p;  // from_chars takes no '+'
    double parsed = 0;
    const auto [end, error] = std::from_chars(text_.data() + p, text_.data() + text_.size(), parsed,
                                              std::chars_format::general);
    // Rejects infinities, NaN and magnitudes beyond float's range, so the cast below cannot
    // overflow. On failure the position stays at the start of the number.
    if (error != std::errc{} || !std::isfinite(parsed) || std::fabs(parsed) > 3.4e38) return false;
    value = static_cast<float>(parsed);
    pos_ = static_cast<std::size_t>(end - text_.data());
    return true;
  }

  // Consumes one token of any content; false only when nothing but space is left.
  bool Word() {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    return pos_ > start;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Tables> ParseBlock(std::string_view text, std::string_view name) {
  Scanner scan(text);
  std::string_view line;
  bool found = false;
  while (!found && scan.Line(line)) found = line.find(name) != std::string_view::npos;
  if (!found) return std::nullopt;
  if (!scan.Line(line)) return std::nullopt;  // the heading line
  Tables tables;
  // Rows fill slots 0..41; slots 42..44 keep their zero.
  for (std::size_t row = 0; row < kRows; ++row) {
    if (!scan.Integer() || !scan.Number(tables.xWeights[row]) ||
        !scan.Number(tables.yWeights[row]) || !scan.Number(tables.zWeights[row])) {
      return std::nullopt;
    }
  }
  // Skips the label before the white point.
  if (!scan.Word()) return std::nullopt;
  for (float& value : tables.whitePoint) {
    if (!scan.Number(value)) return std::nullopt;
  }
  return tables;
}

std::u16string DirectoryFromValue(std::u16string_view value, char16_t separator) {
  // For u"C:\Prog\drv.exe" with '\' this gives u"C:\Prog\". The length check counts UTF-8 bytes of
  // the directory plus the file name.
  const std::size_t last = value.find_last_of(separator);
  if (last == std::u16string_view::npos) return {};
  std::u16string directory(value.substr(0, last + 1));
  if (plat::Utf16ToUtf8(directory).size() + kFileName.size() > kMaxPathBytes) return {};
  return directory;
}

std::u16string FilePath() {
  std::u16string value;
  std::u16string directory;
  // A failed read or a value without a separator leaves the directory empty, so the bare file name
  // is resolved against the current directory.
  if (plat::ReadRegistryString(kRegistryKey, kRegistryValue, value)) {
    directory = DirectoryFromValue(value, plat::RegistryPathSeparator());
  }
  return directory + plat::Utf8ToUtf16(kFileName);
}

}  // namespace illuminant

bool CIlluminantObserver::Load(std::string_view blockName) {
  return Load(blockName, illuminant::FilePath());
}

bool CIlluminantObserver::Load(std::string_view blockName, std::u16string_view path) {
  // Binary, so the bytes reach the scanner unchanged.
  std::ifstream file(std::filesystem::path(std::u16string(path)), std::ios::binary);
  if (!file) {
    ui_.MessageBox(nullptr, u"Can't open file: " + std::u16string(path), u"", plat::Buttons::Ok);
    return false;
  }
  std::string text;
  char chunk[16 * 1024];
  // Reads in 16 KiB chunks until end of file or the cap. The text can pass the cap by up to one
  // chunk, and anything after that is never searched.
  while (file && text.size() < illuminant::kMaxFileBytes) {
    file.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  // Only a read error counts as failure; reaching end of file sets eofbit and failbit but not
  // badbit.
  if (file.bad()) {
    ui_.MessageBox(nullptr, u"Can't open file: " + std::u16string(path), u"", plat::Buttons::Ok);
    return false;
  }
  const std::optional<illuminant::Tables> block = illuminant::ParseBlock(text, blockName);
  if (!block) return false;
  // The tables and the name change together, and only after a complete block.
  tables = *block;
  name = plat::Utf8ToUtf16(blockName);
  return true;
}

illuminant::Colour CIlluminantObserver::Compute(const float* spectrum, int firstNm, int lastNm,
                                                int stepNm) const {
  double sx = 0, sy = 0, sz = 0;
  // A step of zero or less would never advance, so no slot is summed.
  if (stepNm > 0) {
    for (int nm = firstNm; nm <= lastNm; nm += stepNm) {
      // 360 nm maps to slot 2 and 750 nm to slot 41. A wavelength that is not a multiple of 10
      // truncates, so 365 nm gives slot 2.
      const int slot = (nm - 340) / 10;
      if (slot < 0 || slot >= static_cast<int>(illuminant::kSlots)) continue;
      const auto i = static_cast<std::size_t>(slot);
      const double r = spectrum[i];
      // An exact comparison works because -1.0f converts to -1.0 exactly.
      if (r == -1.0) continue;  // no reading at this wavelength
      sx += tables.xWeights[i] * r;
      sy += tables.yWeights[i] * r;
      sz += tables.zWeights[i] * r;
    }
  }
  illuminant::Colour colour;
  colour.X = static_cast<float>(0.01 * sx);
  colour.Y = static_cast<float>(0.01 * sy);
  colour.Z = static_cast<float>(0.01 * sz);
  const double sum = sx + sy + sz;
  // A sum of zero comes from no readings or all-zero readings. The chromaticity then falls back to
  // the white point's, or to 0 when that is all zero.
  if (sum != 0) {
    colour.x = static_cast<float>(sx / sum);
    colour.y = static_cast<float>(sy / sum);
  } else {
    const auto& w = tables.whitePoint;
    const double white = double{w[0]} + w[1] + w[2];
    colour.x = white != 0 ? static_cast<float>(w[0] / white) : 0.0f;
    colour.y = white != 0 ? static_cast<float>(w[1] / white) : 0.0f;
  }
  return colour;
}
