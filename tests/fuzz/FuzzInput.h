#ifndef SPROUT_TESTS_FUZZ_FUZZINPUT_H
#define SPROUT_TESTS_FUZZ_FUZZINPUT_H

// Shared by the fuzz targets: a check that stops the run where a fuzzer (or
// the corpus replay) sees it, and a reader that turns the input's bytes into
// values, reading zeros once they run out so that every input is a valid
// script.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                    \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (false)

namespace sprout::fuzz {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  bool done() const { return at_ >= size_; }

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  // Two bytes, low first.
  std::uint16_t word() {
    const auto low = static_cast<std::uint16_t>(byte());
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }

  // Up to `length` bytes, as many as are left.
  std::string text(std::size_t length) {
    const std::size_t n = std::min(length, size_ - std::min(at_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace sprout::fuzz

#endif  // SPROUT_TESTS_FUZZ_FUZZINPUT_H
