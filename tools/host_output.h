// What the host program prints and writes: the spectrum table, a terminal
// plot, CSV and CGATS.17 files, and guarded buffers that catch a driver
// writing past the sizes it was given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace host {

inline constexpr int kFirstNm = 340;
inline constexpr int kStepNm = 10;
inline constexpr int kRowValues = 45;

struct Spectrum {
  std::array<float, 2 * kRowValues> values{};
  int loNm = kFirstNm;
  int hiNm = kFirstNm + kStepNm * (kRowValues - 1);
};

// The wavelengths of the grid inside [loNm, hiNm] (empty for a reversed range).
std::vector<int> Wavelengths(const Spectrum& spectrum);
float ValueAt(const Spectrum& spectrum, int row, int nm);
// Row 1 is shown only when it holds a measured value inside the range: the
// drivers leave unmeasured slots at -1.0 or 0.0.
bool RowMeasured(const Spectrum& spectrum, int row);

// "nm<TAB>value" per line (a third column for row 1 when measured).
std::string FormatTable(const Spectrum& spectrum);
// One line per wavelength with a bar for 0..100 %, `width` characters at 100.
std::string FormatPlot(const Spectrum& spectrum, int width = 50);
std::string FormatCsv(const Spectrum& spectrum);
// CGATS.17 with one data set per measured row. `created` is an ISO date.
std::string FormatCgats(const Spectrum& spectrum, const std::string& model,
                        const std::string& serial, const std::string& created);

// A buffer of `size` elements between two guard zones; a driver that writes
// past `size` (or before the start) spoils a guard.
template <class T>
class GuardedBuffer {
 public:
  static constexpr std::size_t kGuard = 64;
  static constexpr unsigned char kPattern = 0xA5;

  explicit GuardedBuffer(std::size_t size, unsigned char fill = kPattern)
      : size_(size), bytes_(sizeof(T) * size + 2 * kGuard, kPattern) {
    std::memset(bytes_.data() + kGuard, fill, sizeof(T) * size);
  }
  T* data() { return reinterpret_cast<T*>(bytes_.data() + kGuard); }
  std::size_t size() const { return size_; }
  bool Intact() const {
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kPattern || bytes_[bytes_.size() - 1 - i] != kPattern) return false;
    }
    return true;
  }
  // True when no byte of the buffer itself changed since construction with `fill`.
  bool Untouched(unsigned char fill = kPattern) const {
    for (std::size_t i = 0; i < sizeof(T) * size_; ++i) {
      if (bytes_[kGuard + i] != fill) return false;
    }
    return true;
  }
  // The text up to the first zero inside the buffer (all of it without one).
  std::string Text() const {
    const char* begin = reinterpret_cast<const char*>(bytes_.data() + kGuard);
    return std::string(begin, strnlen(begin, size_ * sizeof(T)));
  }

 private:
  std::size_t size_;
  // Aligned for T by the allocator; the guard is a multiple of every alignment we use.
  std::vector<unsigned char> bytes_;
};

}  // namespace host
