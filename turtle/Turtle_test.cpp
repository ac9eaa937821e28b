#include "turtle/Turtle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "support/Bits.h"

using sprout::Turtle;

namespace {

using sprout::testing::bitsOf;
using sprout::testing::fromBits;

const float kTurnStep = fromBits(0x3E32B769);  // 3.1415 / 18

double wide(float value) { return static_cast<double>(value); }

Turtle startTurtle(int x, int y) {
  Turtle turtle;
  turtle.reset(x, y);
  turtle.turn(-3.1415F);
  return turtle;
}

TEST(Turtle, NewTurtleIsAllZeros) {
  const Turtle turtle;
  EXPECT_EQ(bitsOf(turtle.x), 0U);
  EXPECT_EQ(bitsOf(turtle.y), 0U);
  EXPECT_EQ(bitsOf(turtle.heading), 0U);
  EXPECT_EQ(bitsOf(turtle.step), 0U);
}

TEST(Turtle, ResetGivesWholePositionInitialHeadingAndStep) {
  Turtle turtle;
  turtle.reset(-7, 123);
  EXPECT_EQ(turtle.x, -7.0F);
  EXPECT_EQ(turtle.y, 123.0F);
  EXPECT_EQ(bitsOf(turtle.heading), 0x40490FF9U);
  EXPECT_EQ(bitsOf(turtle.step), 0x41A00000U);
}

TEST(Turtle, StartTurnLeavesATenThousandthOfARadian) {
  // 3.1416 - 3.1415 in single precision: not zero.
  EXPECT_EQ(bitsOf(startTurtle(300, 100).getHeading()), 0x38D18000U);
}

TEST(Turtle, ResetHeadingThenHalfTurnIsTheSameWhateverTheHeading) {
  for (const float before : {0.0F, 3.1416F, -12.5F, 100.0F, kTurnStep}) {
    Turtle turtle;
    turtle.reset(0, 0);
    turtle.heading = before;
    turtle.resetHeading();
    turtle.turn(3.1415F);
    // The exact sum is a tie and rounds to the even, larger value.
    EXPECT_EQ(bitsOf(turtle.heading), 0x40C90F28U) << before;
  }
}

TEST(Turtle, HeadingAccumulatesWithoutWrapping) {
  Turtle turtle;
  turtle.reset(0, 0);
  turtle.heading = 0.0F;
  turtle.turn(7.0F);
  turtle.turn(7.0F);
  EXPECT_EQ(turtle.getHeading(), 14.0F);
}

TEST(Turtle, AdvanceFromTheStartTurtleRunsStraightDown) {
  Turtle turtle = startTurtle(300, 100);
  for (int i = 0; i < 3; ++i) {
    turtle.advance();
  }
  // The cosine rounds to exactly 1, so y grows by exactly one step each time.
  EXPECT_EQ(bitsOf(turtle.x), 0x439600C3U);  // a little above 300
  EXPECT_EQ(bitsOf(turtle.y), 0x43200000U);  // 160 exactly
  EXPECT_EQ(turtle.getX(), 300);
  EXPECT_EQ(turtle.getY(), 160);
}

TEST(Turtle, AdvanceRoundsSineAndCosineToSinglePrecision) {
  // Chosen so that the rounding shows in the last bit: with the sine used in
  // double precision x would be 0x41CDB623, with the cosine y 0x41F51E2F.
  Turtle turtle = startTurtle(0, 0);
  for (int i = 0; i < 4; ++i) {
    turtle.turn(kTurnStep);
  }
  turtle.advance();
  turtle.advance();
  EXPECT_EQ(bitsOf(turtle.x), 0x41CDB624U);
  EXPECT_EQ(bitsOf(turtle.y), 0x41F51E30U);
}

TEST(Turtle, AdvanceMatchesItsRoundingsOnRandomTurtles) {
  // Headings of any size and sign, positions across and well beyond the
  // window, steps long and short: each move must give, to the bit, the sine
  // and cosine rounded to single precision, each product with the step
  // formed in double precision and summed with the coordinate there, then
  // rounded once. (A product rounded to single precision before the sum
  // puts the last bit off for thousands of these.)
  std::uint64_t state = 20240919;
  const auto uniform = [&state](double low, double high) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state >> 11) * 0x1.0p-53;
    return static_cast<float>(low + (high - low) * unit);
  };
  int productRoundingShows = 0;
  for (int i = 0; i < 100000; ++i) {
    // Half of them near the origin, where the product's own rounding
    // matters most.
    const double reach = i % 2 == 0 ? 40.0 : 2000.0;
    Turtle turtle;
    turtle.x = uniform(-reach, reach);
    turtle.y = uniform(-reach, reach);
    turtle.heading = uniform(-100.0, 100.0);
    turtle.step = uniform(0.0, 50.0);
    const Turtle before = turtle;
    turtle.advance();

    const auto s = static_cast<float>(std::sin(wide(before.heading)));
    const auto c = static_cast<float>(std::cos(wide(before.heading)));
    const auto x =
        static_cast<float>(wide(s) * wide(before.step) + wide(before.x));
    const auto y =
        static_cast<float>(wide(c) * wide(before.step) + wide(before.y));
    ASSERT_EQ(bitsOf(turtle.x), bitsOf(x)) << "turtle " << i;
    ASSERT_EQ(bitsOf(turtle.y), bitsOf(y)) << "turtle " << i;
    ASSERT_EQ(bitsOf(turtle.heading), bitsOf(before.heading));
    ASSERT_EQ(bitsOf(turtle.step), bitsOf(before.step));
    const float roundedFirst = s * before.step;
    productRoundingShows +=
        static_cast<float>(wide(roundedFirst) + wide(before.x)) != x;
  }
  // The cases do tell the two roundings apart, often.
  EXPECT_GT(productRoundingShows, 5000);
}

TEST(Turtle, LengthenChangesOnlyTheStep) {
  Turtle turtle;
  turtle.reset(1, 2);
  turtle.lengthen(0.5F);
  EXPECT_EQ(turtle.step, 20.5F);
  EXPECT_EQ(turtle.getStep(), 20);
  EXPECT_EQ(turtle.x, 1.0F);
}

TEST(Turtle, IntegerAccessorsTruncateTowardZero) {
  struct Case {
    float value;
    int expected;
  };
  for (const Case c : {Case{12.9F, 12}, Case{-0.7F, 0}, Case{-3.7F, -3},
                       Case{0.0F, 0}, Case{-0.0F, 0}, Case{299.99F, 299}}) {
    Turtle turtle;
    turtle.x = c.value;
    turtle.y = c.value;
    turtle.step = c.value;
    EXPECT_EQ(turtle.getX(), c.expected) << c.value;
    EXPECT_EQ(turtle.getY(), c.expected) << c.value;
    EXPECT_EQ(turtle.getStep(), c.expected) << c.value;
  }
}

TEST(Turtle, CopyFromTruncatesPositionAndStepButKeepsTheHeading) {
  Turtle source;
  source.x = -3.7F;
  source.y = 160.5F;
  source.heading = fromBits(0x38D18001);
  source.step = 20.9F;

  Turtle lossy;
  lossy.copyFrom(source);
  EXPECT_EQ(lossy.x, -3.0F);
  EXPECT_EQ(lossy.y, 160.0F);
  EXPECT_EQ(bitsOf(lossy.heading), 0x38D18001U);
  EXPECT_EQ(lossy.step, 20.0F);

  const Turtle exact = source;
  EXPECT_EQ(bitsOf(exact.x), bitsOf(source.x));
  EXPECT_EQ(bitsOf(exact.step), bitsOf(20.9F));
}

}  // namespace
