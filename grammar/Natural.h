#ifndef SPROUT_GRAMMAR_NATURAL_H
#define SPROUT_GRAMMAR_NATURAL_H

// A whole number of any size, 0 or more. Word lengths after many steps
// outgrow every machine integer (a doubling rule passes 2^64 symbols at step
// 64), and a length that wrapped or saturated would be a wrong answer, not
// an approximate one.

#include <cstdint>
#include <string>
#include <vector>

namespace sprout {

class Natural {
 public:
  Natural() = default;
  explicit Natural(std::uint64_t value);
  // Takes little-endian 32-bit limbs; zero limbs at the top are dropped.
  explicit Natural(std::vector<std::uint32_t> limbs);

  Natural& operator+=(const Natural& other);
  friend Natural operator+(Natural a, const Natural& b) { return a += b; }
  friend Natural operator*(const Natural& a, const Natural& b);
  friend bool operator==(const Natural& a, const Natural& b) {
    return a.limbs_ == b.limbs_;
  }
  friend bool operator!=(const Natural& a, const Natural& b) {
    return !(a == b);
  }

  bool isZero() const { return limbs_.empty(); }
  // Little-endian 32-bit limbs, no zero limb at the top (none for 0).
  const std::vector<std::uint32_t>& limbs() const { return limbs_; }
  // In decimal, without leading zeros ("0" for 0).
  std::string toString() const;

 private:
  void trim();
  std::vector<std::uint32_t> limbs_;
};

}  // namespace sprout

#endif  // SPROUT_GRAMMAR_NATURAL_H
