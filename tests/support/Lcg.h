#ifndef SPROUT_TESTS_SUPPORT_LCG_H
#define SPROUT_TESTS_SUPPORT_LCG_H

#include <cstdint>

namespace sprout::testing {

// A fixed 64-bit linear congruential generator: scripted sessions and grown
// figures come out the same on every machine and standard library, which
// <random>'s distributions do not promise.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : state_(seed) {}

  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }

  // In [0, bound); bound > 0.
  int below(int bound) {
    return static_cast<int>(next() % static_cast<std::uint32_t>(bound));
  }

 private:
  std::uint64_t state_;
};

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_LCG_H
