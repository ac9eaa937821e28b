/*
 * Adds, multiplies and prints whole numbers by schoolbook methods on 32-bit limbs, with 64-bit
 * intermediates to hold the carries. isZero() and == look only at the limb vector, so every
 * operation has to leave it without a zero top limb. Multiplication gets that from the vector
 * constructor, which trims; addition cannot create such a limb.
 */
#include "grammar/Natural.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace sprout {

Natural::Natural(std::uint64_t value) {
  while (value != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(value));
    value >>= 32;
  }
}

Natural::Natural(std::vector<std::uint32_t> limbs) : limbs_(std::move(limbs)) {
  trim();
}

void Natural::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

Natural& Natural::operator+=(const Natural& other) {
  // Adding a number to itself works: the sizes match, and each limb is read before it is
  // overwritten.
  if (other.limbs_.size() > limbs_.size()) limbs_.resize(other.limbs_.size());
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    const std::uint64_t add = i < other.limbs_.size() ? other.limbs_[i] : 0;
    if (add == 0 && carry == 0 && i >= other.limbs_.size()) break;
    const std::uint64_t sum = limbs_[i] + add + carry;
    limbs_[i] = static_cast<std::uint32_t>(sum);
    carry = sum >> 32;
  }
  // 4294967295 + 1 leaves limb 0 at zero and appends the carry, giving {0, 1}.
  if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  return *this;
}

Natural operator*(const Natural& a, const Natural& b) {
  if (a.isZero() || b.isZero()) return Natural();
  std::vector<std::uint32_t> product(a.limbs_.size() + b.limbs_.size(), 0);
  for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
    const std::uint64_t factor = a.limbs_[i];
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
      // At most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1: no overflow.
      const std::uint64_t t = product[i + j] + factor * b.limbs_[j] + carry;
      product[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // Plain assignment is enough, since earlier rows stopped one limb below this one.
    product[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
  }
  // The top limb may be unused: 2 * 3 gives {6, 0}, trimmed to {6}.
  return Natural(std::move(product));
}

std::string Natural::toString() const {
  if (isZero()) return "0";
  // Nine decimal digits at a time, least significant group first.
  constexpr std::uint32_t kGroup = 1000000000;
  std::vector<std::uint32_t> rest = limbs_;
  std::vector<std::uint32_t> groups;
  while (!rest.empty()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = rest.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | rest[i];
      // The remainder is below kGroup, so the quotient fits in 32 bits.
      rest[i] = static_cast<std::uint32_t>(current / kGroup);
      remainder = current % kGroup;
    }
    groups.push_back(static_cast<std::uint32_t>(remainder));
    while (!rest.empty() && rest.back() == 0) rest.pop_back();
  }
  std::string text = std::to_string(groups.back());
  for (std::size_t i = groups.size() - 1; i-- > 0;) {
    const std::string digits = std::to_string(groups[i]);
    // Lower groups need their inner zeros: 1000000007 splits into 7 and 1, printed as "1" then
    // "000000007".
    text.append(9 - digits.size(), '0');
    text += digits;
  }
  return text;
}

}  // namespace sprout
