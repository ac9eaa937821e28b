/*
 * Pins the exact text of the progress line: how figures are shortened, what a line says in each
 * phase and how the share done is rounded. The tests compare whole strings, so a change of
 * wording, unit or rounding fails here. The phase test carries one ProgressFigures from check to
 * check and sets only what differs, so its checks depend on their order.
 */
#include "lsystem/Progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sprout {
namespace {

TEST(ProgressTest, FiguresStayWholeBelowTenThousand) {
  // A unit is kept until its number gets too long: 1.5e9 is still 1500.0 M, while 15e9 moves on to
  // 15.0 G. The 18.4 E case is 2^64, one more than a 64-bit count holds.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1000"},
      {9999, "9999"},
      {10000, "10.0 k"},
      {12345, "12.3 k"},
      {999949, "999.9 k"},
      {12345678, "12.3 M"},
      {1.5e9, "1500.0 M"},
      {15e9, "15.0 G"},
      {18446744073709551616.0, "18.4 E"},
      // Past the last unit, the number grows.
      {1e25, "10000000.0 E"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(formatFigure(value), text) << value;
  }
}

TEST(ProgressTest, EachPhaseHasItsLine) {
  ProgressFigures figures;
  figures.step = 3;
  figures.steps = 35;
  figures.wordSize = 12345678;
  EXPECT_EQ(formatProgress(figures),
            "lsystem: step 3/35, rewriting a word of 12.3 M symbols");

  figures.phase = ProgressPhase::kCounting;
  EXPECT_EQ(formatProgress(figures), "lsystem: step 3/35, counting the length");

  figures.phase = ProgressPhase::kDrawing;
  figures.step = 35;
  figures.written = 5000;
  figures.seconds = 2;
  EXPECT_EQ(formatProgress(figures),
            "lsystem: step 35/35, 5000 symbols drawn, 2500 symbols/s");

  figures.phase = ProgressPhase::kWriting;
  figures.written = 30000000;
  // 30000000 symbols in half a second make 60000000 a second, shortened like the count.
  figures.seconds = 0.5;
  EXPECT_EQ(formatProgress(figures),
            "lsystem: step 35/35, 30.0 M symbols written, 60.0 M symbols/s");

  // At the very start of a phase, the rate is over a millisecond at least.
  figures.written = 7;
  figures.seconds = 0;
  EXPECT_EQ(formatProgress(figures),
            "lsystem: step 35/35, 7 symbols written, 7000 symbols/s");
}

TEST(ProgressTest, TheShareIsInWholePercentsAndFullOnlyAtTheEnd) {
  struct Case {
    std::uint64_t done;
    double total;
    const char* shown;
  };
  // Shares are cut, not rounded: 999 of 1000 is 99.9 and shows 99. A count past its total stays at
  // 100.
  const Case cases[] = {
      {0, 100, " (0 %)"},       {37, 100, " (37 %)"}, {999, 1000, " (99 %)"},
      {1000, 1000, " (100 %)"}, {1, 3e20, " (0 %)"},  {1000000, 3e6, " (33 %)"},
      {1200, 1000, " (100 %)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressShare(c.done, c.total), c.shown)
        << c.done << " of " << c.total;
  }
}

}  // namespace
}  // namespace sprout
