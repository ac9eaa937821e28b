#include "lsystem/Length.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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

// From this many changing symbols on, the recurrence's polynomial takes
// longer to find (n^4 products) than the matrix powers save.
constexpr std::size_t kMostForRecurrence = 24;

// The exact length by the recurrence that it follows. With M the step's
// matrix (grammar/LengthCounts.h) of order n and chi(x) = x^n + c[n-1]
// x^(n-1) + ... + c[0] its characteristic polynomial, s_t = (weight, 0) M^t
// (1, ..., 1) satisfies chi (Cayley-Hamilton), so s_N = sum_i r_i s_i for
// x^N mod chi = sum_i r_i x^i. Squaring a polynomial of degree n - 1 costs
// about n^2 / 2 products where squaring M costs n^3.
mpz_class byRecurrence(const LengthCounts& counts,
                       const std::function<void(std::uint64_t)>& onLevel) {
  const std::size_t n = counts.weight.size() + 1;
  std::vector<mpz_class> a(n * n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = 0; j + 1 < n; ++j) {
      a[i * n + j] = fromCount(counts.times[i][j]);
    }
    a[i * n + n - 1] = fromCount(counts.settled[i]);
  }
  a[n * n - 1] = 1;

  // chi by Faddeev and LeVerrier: M_1 = I, c[n-k] = -tr(A M_k) / k,
  // M_(k+1) = A M_k + c[n-k] I; the divisions are exact.
  std::vector<mpz_class> c(n + 1);
  c[n] = 1;
  std::vector<mpz_class> m(n * n);
  for (std::size_t i = 0; i < n; ++i) m[i * n + i] = 1;
  for (std::size_t k = 1; k <= n; ++k) {
    std::vector<mpz_class> am(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t l = 0; l < n; ++l) {
        if (a[i * n + l] == 0) continue;
        for (std::size_t j = 0; j < n; ++j) {
          am[i * n + j] += a[i * n + l] * m[l * n + j];
        }
      }
    }
    mpz_class trace;
    for (std::size_t i = 0; i < n; ++i) trace += am[i * n + i];
    mpz_divexact_ui(trace.get_mpz_t(), trace.get_mpz_t(), k);
    c[n - k] = -trace;
    for (std::size_t i = 0; i < n; ++i) am[i * n + i] += c[n - k];
    m = std::move(am);
  }

  // s_0 .. s_(n-1), with z = M^t (1, ..., 1).
  std::vector<mpz_class> first(n);
  std::vector<mpz_class> z(n, 1);
  for (std::size_t t = 0; t < n; ++t) {
    for (std::size_t i = 0; i + 1 < n; ++i) {
      first[t] += fromCount(counts.weight[i]) * z[i];
    }
    std::vector<mpz_class> next(n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) next[i] += a[i * n + j] * z[j];
    }
    z = std::move(next);
  }

  // Takes the polynomial p (of degree < 2n - 1) down to degree < n.
  const auto reduce = [&](std::vector<mpz_class>& p) {
    for (std::size_t d = p.size(); d-- > n;) {
      if (p[d] == 0) continue;
      for (std::size_t i = 0; i < n; ++i) p[d - n + i] -= p[d] * c[i];
      p[d] = 0;
    }
    p.resize(n);
  };
  // x^N mod chi, from the highest bit of N down.
  std::vector<mpz_class> r(n);
  r[0] = 1;
  int bit = 63;
  while (bit >= 0 && ((counts.steps >> bit) & 1) == 0) --bit;
  for (; bit >= 0; --bit) {
    std::vector<mpz_class> square(2 * n - 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (r[i] == 0) continue;
      mpz_addmul(square[2 * i].get_mpz_t(), r[i].get_mpz_t(), r[i].get_mpz_t());
      for (std::size_t j = i + 1; j < n; ++j) {
        if (r[j] == 0) continue;
        mpz_class twice = r[i] * r[j];
        square[i + j] += twice << 1;
      }
    }
    reduce(square);
    r = std::move(square);
    if (((counts.steps >> bit) & 1) != 0) {
      r.insert(r.begin(), mpz_class(0));  // times x
      reduce(r);
    }
    if (onLevel) onLevel(counts.steps >> bit);
  }

  mpz_class total = fromCount(counts.fixed);
  for (std::size_t i = 0; i < n; ++i) total += r[i] * first[i];
  return total;
}

// Whether the length has at most maxDigits digits by a crude bound: no
// symbol's expansion grows faster than the longest replacement, R, so the
// length is at most fixed + (sum of weights) R^N. Spares the bounds' n^3
// products per level when the answer is printed anyway.
bool surelyShort(const LengthCounts& counts, std::size_t maxDigits) {
  double start = static_cast<double>(counts.fixed);
  double longest = 1;
  for (std::size_t i = 0; i < counts.weight.size(); ++i) {
    start += static_cast<double>(counts.weight[i]);
    double length = counts.settled[i];
    for (const std::uint32_t times : counts.times[i]) length += times;
    longest = std::max(longest, length);
  }
  // A digit to spare for the rounding of the logarithms.
  const double digits = std::log10(start + 1) +
                        static_cast<double>(counts.steps) * std::log10(longest);
  return digits + 2 < static_cast<double>(maxDigits);
}

}  // namespace

std::pair<LengthBound, LengthBound> lengthBounds(
    const LengthCounts& counts,
    const std::function<void(std::uint64_t)>& onLevel) {
  const std::uint64_t half = counts.steps / 2;
  const auto lower = lengthOf<Bound<false>>(counts, [&](std::uint64_t done) {
    if (onLevel) onLevel(done / 2);
  });
  const auto upper = lengthOf<Bound<true>>(counts, [&](std::uint64_t done) {
    if (onLevel) onLevel(half + done / 2);
  });
  return {{lower.digits(), static_cast<std::uint64_t>(lower.zeros())},
          {upper.digits(), static_cast<std::uint64_t>(upper.zeros())}};
}

LengthEstimate estimateLength(
    const LengthCounts& counts,
    const std::function<void(std::uint64_t)>& onLevel) {
  const auto [lower, upper] = lengthBounds(counts, onLevel);
  std::string low = lower.digits;
  std::string high = upper.digits;
  LengthEstimate estimate{low.size() + lower.zeros, high.size() + upper.zeros,
                          ""};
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
  if (!surelyShort(counts, maxDigits)) {
    const LengthEstimate estimate = estimateLength(counts, onLevel);
    if (estimate.fewestDigits > maxDigits) {
      throw Failure{kRuntimeError, tooLong(estimate, maxDigits)};
    }
  }
  std::string text = counts.weight.size() < kMostForRecurrence
                         ? byRecurrence(counts, onLevel).get_str()
                         : lengthOf<Big>(counts, onLevel).digits();
  if (text.size() > maxDigits) {
    throw Failure{kRuntimeError, tooLong({text.size(), text.size(),
                                          text.substr(0, kLeadingShown)},
                                         maxDigits)};
  }
  return text;
}

LengthCounts lengthCounts(const modules::KindCounts& kinds) {
  const std::size_t n = kinds.successors.size();
  const auto settled = [&](std::size_t k) {
    return kinds.successors[k].size() == 1 && kinds.successors[k][0] == k;
  };
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> place(n, kNone);
  std::size_t changing = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!settled(k)) place[k] = changing++;
  }
  LengthCounts counts;
  counts.steps = kinds.steps;
  counts.fixed = kinds.around;
  counts.times.assign(changing, std::vector<std::uint32_t>(changing, 0));
  counts.settled.assign(changing, 0);
  counts.weight.assign(changing, 0);
  const auto bump = [](std::uint32_t& count) {
    if (count == std::numeric_limits<std::uint32_t>::max()) {
      throw Failure{kRuntimeError,
                    "--length: a successor of more than 4294967295 modules"};
    }
    ++count;
  };
  for (std::size_t k = 0; k < n; ++k) {
    if (place[k] == kNone) {
      counts.fixed += kinds.start[k];
      continue;
    }
    counts.weight[place[k]] += kinds.start[k];
    for (const std::size_t t : kinds.successors[k]) {
      bump(place[t] == kNone ? counts.settled[place[k]]
                             : counts.times[place[k]][place[t]]);
    }
  }
  return counts;
}

namespace {

bool quickly(std::uint64_t changing, std::uint64_t steps) {
  std::uint64_t levels = 0;
  for (std::uint64_t left = steps; left != 0; left >>= 1) ++levels;
  if (changing > 1 << 10) return false;
  return changing * changing * changing * levels <= kLengthWork;
}

}  // namespace

bool countsQuickly(const LengthCounts& counts) {
  return quickly(counts.weight.size(), counts.steps);
}

std::optional<LengthCounts> quickLengthCounts(
    const modules::KindCounts& kinds) {
  std::uint64_t changing = 0;
  for (std::size_t k = 0; k < kinds.successors.size(); ++k) {
    const auto& next = kinds.successors[k];
    if (next.size() != 1 || next[0] != k) ++changing;
  }
  if (!quickly(changing, kinds.steps)) return std::nullopt;
  return lengthCounts(kinds);
}

namespace {

// A length in double precision, as lengthOf takes it.
struct Approximate {
  double value;
  explicit Approximate(std::uint64_t count)
      : value(static_cast<double>(count)) {}
  explicit Approximate(double figure) : value(figure) {}
  Approximate& operator+=(const Approximate& other) {
    value += other.value;
    return *this;
  }
  friend Approximate operator*(const Approximate& a, const Approximate& b) {
    return Approximate(a.value * b.value);
  }
};

}  // namespace

double approximateLength(const LengthCounts& counts) {
  return lengthOf<Approximate>(counts).value;
}

}  // namespace sprout
