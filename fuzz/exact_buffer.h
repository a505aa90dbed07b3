// Copies of fuzz input on the heap with exactly the size of the data, so
// AddressSanitizer reports a read even one element past it (a std::string's
// terminating zero and inline buffer would hide such a read).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace fuzz {

template <typename Char>
class ExactBuffer {
 public:
  // The elements of `from` converted one by one (bytes widen to char16_t unchanged).
  template <typename From>
  ExactBuffer(const From* from, std::size_t size)
      : size_(size), data_(std::make_unique<Char[]>(size)) {
    std::transform(from, from + size, data_.get(),
                   [](From c) { return static_cast<Char>(static_cast<unsigned char>(c)); });
  }

  std::basic_string_view<Char> View() const { return {data_.get(), size_}; }
  const Char* Data() const { return data_.get(); }

 private:
  std::size_t size_;
  std::unique_ptr<Char[]> data_;
};

}  // namespace fuzz
