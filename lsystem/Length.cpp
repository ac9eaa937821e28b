#include "lsystem/Length.h"

#include <gmpxx.h>

#include <algorithm>
#include <utility>

#include "lsystem/Failure.h"

namespace sprout {

namespace {

// A count as a GMP integer, whatever the width of GMP's unsigned long.
mpz_class fromCount(std::uint64_t count) {
  mpz_class value;
  mpz_import(value.get_mpz_t(), 1, -1, sizeof count, 0, 0, &count);
  return value;
}

// GMP's integers as lengthOf takes them.
class Big {
 public:
  explicit Big(std::uint64_t count) : value_(fromCount(count)) {}
  Big& operator+=(const Big& other) {
    value_ += other.value_;
    return *this;
  }
  friend Big operator*(const Big& a, const Big& b) {
    Big product(0);
    product.value_ = a.value_ * b.value_;
    return product;
  }
  std::string digits() const { return value_.get_str(); }

 private:
  mpz_class value_;
};

// Significant decimal digits the bounds keep.
constexpr std::size_t kPrecision = 40;

// m * 10^e with m of at most kPrecision (+1, just after a rounding up)
// digits, rounded down (a lower bound) or up (an upper bound) at each
// operation. Every count is at least 0 and only + and * are used, so a
// bound that each operation keeps on its side stays on it to the end.
template <bool kUp>
class Bound {
 public:
  explicit Bound(std::uint64_t value) : m_(fromCount(value)) { normalise(); }

  Bound& operator+=(const Bound& other) {
    if (other.m_ == 0) return *this;
    if (m_ == 0) return *this = other;
    Bound high = e_ >= other.e_ ? *this : other;
    const Bound& low = e_ >= other.e_ ? other : *this;
    const std::int64_t apart = high.e_ - low.e_;
    if (apart > static_cast<std::int64_t>(2 * kPrecision)) {
      // low < 10^(low.e + kPrecision + 1) <= 10^high.e: below one unit of
      // high's last digit.
      if (kUp) high.m_ += 1;
    } else {
      high.m_ *= power(static_cast<unsigned long>(apart));
      high.m_ += low.m_;
      high.e_ = low.e_;
    }
    *this = std::move(high);
    normalise();
    return *this;
  }

  friend Bound operator*(const Bound& a, const Bound& b) {
    Bound product(0);
    product.m_ = a.m_ * b.m_;
    product.e_ = a.e_ + b.e_;
    product.normalise();
    return product;
  }

  // The significant digits and how many zeros follow them.
  std::string digits() const { return m_.get_str(); }
  std::int64_t zeros() const { return e_; }

 private:
  static mpz_class power(unsigned long exponent) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, exponent);
    return p;
  }

  void normalise() {
    if (m_ == 0) {
      e_ = 0;
      return;
    }
    // May say one digit too many: the bound then keeps one fewer.
    const std::size_t digits = mpz_sizeinbase(m_.get_mpz_t(), 10);
    if (digits <= kPrecision) return;
    const std::size_t cut = digits - kPrecision;
    const mpz_class unit = power(cut);
    if (kUp) {
      mpz_cdiv_q(m_.get_mpz_t(), m_.get_mpz_t(), unit.get_mpz_t());
    } else {
      mpz_fdiv_q(m_.get_mpz_t(), m_.get_mpz_t(), unit.get_mpz_t());
    }
    e_ += static_cast<std::int64_t>(cut);
  }

  mpz_class m_;
  std::int64_t e_ = 0;
};

std::string tooLong(const LengthEstimate& estimate, std::size_t maxDigits) {
  std::string digits = std::to_string(estimate.fewestDigits);
  if (estimate.mostDigits != estimate.fewestDigits) {
    digits += " or " + std::to_string(estimate.mostDigits);
  }
  std::string line = "the length has " + digits + " digits";
  if (!estimate.leading.empty()) {
    line += " and starts " + estimate.leading + "...";
  }
  return line + "; lengths of more than " + std::to_string(maxDigits) +
         " digits are not printed";
}

// Leading digits shown of a length too long to print.
constexpr std::size_t kLeadingShown = 30;

}  // namespace

LengthEstimate estimateLength(const LengthCounts& counts) {
  const auto lower = lengthOf<Bound<false>>(counts);
  const auto upper = lengthOf<Bound<true>>(counts);
  std::string low = lower.digits();
  std::string high = upper.digits();
  LengthEstimate estimate{
      low.size() + static_cast<std::uint64_t>(lower.zeros()),
      high.size() + static_cast<std::uint64_t>(upper.zeros()), ""};
  if (estimate.fewestDigits == estimate.mostDigits) {
    // Of the same number of digits, both bounds start with what lies
    // between them starts with.
    const auto width = static_cast<std::size_t>(
        std::min<std::uint64_t>(kLeadingShown, estimate.fewestDigits));
    low.resize(width, '0');
    high.resize(width, '0');
    const auto differ = std::mismatch(low.begin(), low.end(), high.begin());
    estimate.leading.assign(low.begin(), differ.first);
  }
  return estimate;
}

std::string lengthText(const LengthCounts& counts,
                       const std::function<void(std::uint64_t)>& onLevel,
                       std::size_t maxDigits) {
  const LengthEstimate estimate = estimateLength(counts);
  if (estimate.fewestDigits > maxDigits) {
    throw Failure{kRuntimeError, tooLong(estimate, maxDigits)};
  }
  std::string text = lengthOf<Big>(counts, onLevel).digits();
  if (text.size() > maxDigits) {
    throw Failure{kRuntimeError, tooLong({text.size(), text.size(),
                                          text.substr(0, kLeadingShown)},
                                         maxDigits)};
  }
  return text;
}

}  // namespace sprout
