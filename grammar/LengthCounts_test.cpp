#include "grammar/LengthCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"

using sprout::LengthCounts;
using sprout::lengthOf;
using sprout::LSystem;
using sprout::StreamedRewrite;

namespace {

// The recurrence taken one step at a time, in machine words.
std::uint64_t stepByStep(const LengthCounts& c) {
  std::vector<std::uint64_t> x(c.weight.size(), 1);
  for (std::uint64_t t = 0; t < c.steps; ++t) {
    std::vector<std::uint64_t> next(x.size(), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
      next[i] = c.settled[i];
      for (std::size_t j = 0; j < x.size(); ++j)
        next[i] += c.times[i][j] * x[j];
    }
    x = next;
  }
  std::uint64_t total = c.fixed;
  for (std::size_t i = 0; i < x.size(); ++i) total += c.weight[i] * x[i];
  return total;
}

TEST(LengthCounts, HoldTheChangingSymbolsOnly) {
  // "+", "[" and "]" are settled; a and b change. From 2: the branch "ab+"
  // of "x[ab+]y", with "x[" before it and "]y" after.
  const LSystem l("{a:a[+b];b:ba;}x[ab+]y");
  const auto stream = StreamedRewrite::plan(l, 2, 0, 5);
  ASSERT_TRUE(stream.has_value());
  const LengthCounts c = stream->counts();
  EXPECT_EQ(c.times, (std::vector<std::vector<std::uint32_t>>{{1, 1}, {1, 1}}));
  EXPECT_EQ(c.settled, (std::vector<std::uint32_t>{3, 0}));
  EXPECT_EQ(c.weight, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_EQ(c.fixed, 5u);
  EXPECT_EQ(c.steps, 5u);
}

// Every bit pattern of the steps up to 2^6, against the recurrence: each
// bit takes its power of the matrix into the result or leaves it out.
TEST(LengthCounts, PowersBySquaringEqualTheStepsOneByOne) {
  const std::vector<LengthCounts> cases = {
      {{{1, 1}, {1, 0}}, {0, 0}, {1, 0}, 0, 0},  // Fibonacci
      {{{3}}, {6}, {1}, 0, 0},                   // a:a[+a][-a]
      {{{1, 2, 0}, {0, 0, 1}, {1, 0, 0}}, {1, 0, 4}, {2, 0, 1}, 7, 0},
      {{{0}}, {2}, {3}, 1, 0},  // a:[] settles
  };
  for (LengthCounts c : cases) {
    for (std::uint64_t steps = 0; steps <= 64; ++steps) {
      c.steps = steps;
      std::vector<std::uint64_t> heard;
      const std::uint64_t got = lengthOf<std::uint64_t>(
          c, [&](std::uint64_t levels) { heard.push_back(levels); });
      ASSERT_EQ(got, stepByStep(c)) << "steps " << steps;
      // Rising to all of the steps.
      for (std::size_t i = 1; i < heard.size(); ++i) {
        EXPECT_LE(heard[i - 1], heard[i]);
      }
      EXPECT_EQ(heard.empty() ? 0 : heard.back(), steps);
    }
  }
}

}  // namespace
