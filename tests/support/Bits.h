#ifndef SPROUT_TESTS_SUPPORT_BITS_H
#define SPROUT_TESTS_SUPPORT_BITS_H

#include <cstdint>
#include <cstring>

namespace sprout::testing {

// A float's bit pattern, so that the geometry is compared to the bit: two
// values that print the same, or -0.0 and 0.0, still differ here.
inline std::uint32_t bitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The float with that bit pattern, for constants written in hexadecimal.
inline float fromBits(std::uint32_t bits) {
  float value = 0.0F;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_BITS_H
