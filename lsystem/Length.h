#ifndef SPROUT_LSYSTEM_LENGTH_H
#define SPROUT_LSYSTEM_LENGTH_H

// The streamed word's length in decimal, as --length prints it, counted
// with GMP. A length of more than kMaxLengthDigits digits is not printed:
// its digits are counted, and its leading ones found, from bounds on it
// whose cost grows with the logarithm of the number of steps.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "grammar/LengthCounts.h"
#include "modules/Derivation.h"

namespace sprout {

constexpr std::size_t kMaxLengthDigits = 1000000;

// What is known of a length too long to print: its number of digits (or
// the two it lies between) and the digits it surely starts with.
struct LengthEstimate {
  std::uint64_t fewestDigits;
  std::uint64_t mostDigits;
  std::string leading;  // may be empty
};

// A bound on a length too long to count exactly: its significant digits
// (at most 41) followed by `zeros` zeros.
struct LengthBound {
  std::string digits;
  std::uint64_t zeros;
};

// A lower and an upper bound on the length, each of 40 significant digits,
// rounded down or up at each operation. `onLevel` hears of the levels done,
// as for lengthOf; the two bounds take half of them each.
std::pair<LengthBound, LengthBound> lengthBounds(
    const LengthCounts& counts,
    const std::function<void(std::uint64_t)>& onLevel = {});

// From a lower and an upper bound on the length, each of 40 significant
// digits: the digits are exact unless the length lies within a rounding of
// a power of 10.
// `onLevel` hears of the levels done, as for lengthOf. Its cost grows with
// the cube of the number of changing symbols: about a second for 40 of them
// and 2^31 steps.
LengthEstimate estimateLength(
    const LengthCounts& counts,
    const std::function<void(std::uint64_t)>& onLevel = {});

// The length in decimal. Throws Failure (status 1) with one line giving its
// digits when it has more than `maxDigits` of them.
std::string lengthText(const LengthCounts& counts,
                       const std::function<void(std::uint64_t)>& onLevel = {},
                       std::size_t maxDigits = kMaxLengthDigits);

// A rule-language text's counts (modules/Derivation.h) as the streamed
// word's: its kinds that change, those that are their own successor
// (settled) counted as fixed or settled symbols, so that lengthText gives
// its exact length as it gives the compact notation's. Throws Failure for a
// successor longer than the counts hold (2^32 - 1 modules).
LengthCounts lengthCounts(const modules::KindCounts& kinds);

// Whether the counts' length is found within about a second, bounds and
// all: the changing symbols' cube times the levels of the steps within
// kLengthWork. The compact notation's alphabet keeps it so; a rule-language
// text may have as many kinds as its text holds.
constexpr std::uint64_t kLengthWork = std::uint64_t{1} << 21;
bool countsQuickly(const LengthCounts& counts);

// lengthCounts(kinds) where countsQuickly holds of it, nothing otherwise;
// the kinds that change are counted before their matrix is made.
std::optional<LengthCounts> quickLengthCounts(const modules::KindCounts& kinds);

// The length in double precision (infinite past the largest double), for
// the share done on the progress line.
double approximateLength(const LengthCounts& counts);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_LENGTH_H
