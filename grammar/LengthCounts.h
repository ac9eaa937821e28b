#ifndef SPROUT_GRAMMAR_LENGTHCOUNTS_H
#define SPROUT_GRAMMAR_LENGTHCOUNTS_H

// The length of a streamed word (StreamedRewrite) as a handful of machine
// counts, and the count itself for any number type. An internal helper of
// the streamed rewrite, public so that a caller may count with a big-number
// library of its own: the grammar uses Natural, which is plain and slow on
// long numbers; the lsystem command fills in GMP.
//
// Only the symbols that change matter: one that is its own replacement
// (settled) stays one symbol long at every level. With x_t[i] the length of
// r^t of the i-th changing symbol,
//   x_0 = 1,   x_{t+1}[i] = sum_j times[i][j] x_t[j] + settled[i],
// and the word's length after the steps is fixed + sum_i weight[i] x_N[i].

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sprout {

struct LengthCounts {
  // times[i][j]: how often changing symbol j occurs in r(changing symbol i).
  std::vector<std::vector<std::uint32_t>> times;
  // How many settled symbols r(changing symbol i) holds.
  std::vector<std::uint32_t> settled;
  // How often each changing symbol occurs in the branch.
  std::vector<std::uint64_t> weight;
  // The symbols around the branch and the settled ones in it.
  std::uint64_t fixed = 0;
  std::uint64_t steps = 0;
};

// fixed + sum_i weight[i] x_N[i], by powers of the step's matrix
//   M = [[times, settled], [0, 1]]   (x_{t+1}; 1) = M (x_t; 1)
// taken by repeated squaring: about 2 log2(steps) matrix products, the last
// ones on numbers of about the answer's size (the very last power is
// applied as two halves, to the row only). Number needs a constructor
// from std::uint64_t, += and *; entries known to be 0 are never multiplied.
// `onLevel`, when given, hears after each squaring how many of the steps
// are taken into the result so far.
template <typename Number>
Number lengthOf(const LengthCounts& counts,
                const std::function<void(std::uint64_t)>& onLevel = {}) {
  const std::size_t n = counts.weight.size() + 1;  // the last one is the 1
  struct Matrix {
    std::vector<Number> at;
    std::vector<bool> nonzero;
  };
  const auto index = [n](std::size_t i, std::size_t j) { return i * n + j; };
  Matrix power{std::vector<Number>(n * n, Number(std::uint64_t{0})),
               std::vector<bool>(n * n, false)};
  const auto set = [&](Matrix& m, std::size_t at, std::uint64_t value) {
    if (value == 0) return;
    m.at[at] = Number(value);
    m.nonzero[at] = true;
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = 0; j + 1 < n; ++j) {
      set(power, index(i, j), counts.times[i][j]);
    }
    set(power, index(i, n - 1), counts.settled[i]);
  }
  set(power, index(n - 1, n - 1), 1);

  // The row (weight, 0), multiplied by M^steps from the right, one bit of
  // steps at a time from the lowest.
  std::vector<Number> row(n, Number(std::uint64_t{0}));
  std::vector<bool> rowNonzero(n, false);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (counts.weight[i] != 0) {
      row[i] = Number(counts.weight[i]);
      rowNonzero[i] = true;
    }
  }
  // row = row * power.
  const auto applyPower = [&] {
    std::vector<Number> next(n, Number(std::uint64_t{0}));
    std::vector<bool> nextNonzero(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      if (!rowNonzero[i]) continue;
      for (std::size_t j = 0; j < n; ++j) {
        if (!power.nonzero[index(i, j)]) continue;
        next[j] += row[i] * power.at[index(i, j)];
        nextNonzero[j] = true;
      }
    }
    row.swap(next);
    rowNonzero.swap(nextNonzero);
  };
  std::uint64_t left = counts.steps;
  std::uint64_t taken = 0;
  std::uint64_t bit = 1;
  while (left != 0) {
    if ((left & 1) != 0) {
      applyPower();
      taken += bit;
    }
    left >>= 1;
    if (left == 1) {
      // The top bit: the row times the power twice costs 2 n^2 products
      // where squaring the power first would cost n^3 more, on the
      // longest numbers of the count.
      applyPower();
      applyPower();
      taken += bit << 1;
      left = 0;
    } else if (left != 0) {
      Matrix square{std::vector<Number>(n * n, Number(std::uint64_t{0})),
                    std::vector<bool>(n * n, false)};
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t l = 0; l < n; ++l) {
          if (!power.nonzero[index(i, l)]) continue;
          for (std::size_t j = 0; j < n; ++j) {
            if (!power.nonzero[index(l, j)]) continue;
            square.at[index(i, j)] +=
                power.at[index(i, l)] * power.at[index(l, j)];
            square.nonzero[index(i, j)] = true;
          }
        }
      }
      power = std::move(square);
    }
    bit <<= 1;
    if (onLevel) onLevel(taken);
  }

  // (x_0; 1) is all ones: the length is the row's sum.
  Number total(counts.fixed);
  for (std::size_t i = 0; i < n; ++i) {
    if (rowNonzero[i]) total += row[i];
  }
  return total;
}

}  // namespace sprout

#endif  // SPROUT_GRAMMAR_LENGTHCOUNTS_H
