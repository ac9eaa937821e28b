/*
 * Checks the walker's passes, its selection and its branch growth, comparing integer positions
 * where the drawn figure matters and raw float bits where rounding matters. seeded() supplies a
 * walker on the seed program, walk() makes a full pass and records where the turtle stands after
 * each command, and stepTo() brings the walker to one chosen command. The growth tests then edit
 * the program in mid-pass or set cursor, selection and turtle directly, so they can pin down the
 * inserted text and the index arithmetic separately. No walker is shared between tests, so their
 * order does not matter.
 */
#include "walker/BranchWalker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/Bits.h"
#include "support/Walker.h"

using sprout::BranchWalker;
using sprout::Turtle;

namespace {

using sprout::testing::bitsOf;
using sprout::testing::isBalanced;
using sprout::testing::stepTo;

struct Position {
  int x;
  int y;
  bool operator==(const Position& other) const {
    return x == other.x && y == other.y;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Position; without it a failed comparison would show raw bytes instead of coordinates.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << '(' << p.x << ", " << p.y << ')';
}

// All four fields, bit for bit.
bool sameBits(const Turtle& a, const Turtle& b) {
  // Comparing bits is stricter than == on floats: 0.0 and -0.0 count as different, and a NaN
  // equals an identical NaN.
  return bitsOf(a.x) == bitsOf(b.x) && bitsOf(a.y) == bitsOf(b.y) &&
         bitsOf(a.heading) == bitsOf(b.heading) &&
         bitsOf(a.step) == bitsOf(b.step);
}

// The expected coordinates in the tests below depend on this start: from (300, 100), facing down,
// the first "a" lands on (300, 120).
BranchWalker seeded() {
  BranchWalker walker;
  walker.setup(300, 100);
  return walker;
}

// One pass as the application makes it; returns the position after each
// command.
std::vector<Position> walk(BranchWalker& walker) {
  std::vector<Position> positions;
  walker.rewind();
  while (!walker.atEnd()) {
    // Recording between the step and next() makes positions[i] the place reached by command i. The
    // walker is left with its cursor at the program's length, which the tests of the end state
    // rely on.
    walker.stepCommand();
    positions.push_back({walker.getX(), walker.getY()});
    walker.next();
  }
  return positions;
}

TEST(BranchWalker, Constants) {
  // The start turn and the half turn differ in the sign bit alone, as do the two turn steps. Bit
  // patterns also catch a change in the last place, which would shift the headings summed from
  // these constants.
  EXPECT_EQ(bitsOf(BranchWalker::kStartTurn), 0xC0490E56U);
  EXPECT_EQ(bitsOf(BranchWalker::kTurnStep), 0x3E32B769U);
  EXPECT_EQ(bitsOf(-BranchWalker::kTurnStep), 0xBE32B769U);
  EXPECT_EQ(bitsOf(BranchWalker::kHalfTurn), 0x40490E56U);
}

TEST(BranchWalker, ConstructedWalkerIsEmptyWithNoSelection) {
  const BranchWalker walker;
  EXPECT_TRUE(walker.program.empty());
  EXPECT_TRUE(walker.saved.empty());
  EXPECT_FALSE(walker.hasSelection());
  EXPECT_TRUE(walker.atEnd());
}

TEST(BranchWalker, SetupStandsBeforeTheSeedProgram) {
  const BranchWalker walker = seeded();
  EXPECT_EQ(walker.getCursor(), 0);
  EXPECT_FALSE(walker.atEnd());
  EXPECT_EQ(walker.getX(), 300);
  EXPECT_EQ(walker.getY(), 100);
  EXPECT_EQ(walker.length(), 46U);
  EXPECT_EQ(walker.currentSymbol(), 'a');
  EXPECT_FALSE(walker.hasSelection());
  // About 0.0001, what remains of the initial 3.1416 after the start turn of -3.1415: almost
  // straight down, but not zero.
  EXPECT_EQ(bitsOf(walker.start.heading), 0x38D18000U);
  EXPECT_EQ(walker.program, "aaa++++aa----aa+++++[----------aa]++++++aaraaa");
}

TEST(BranchWalker, SetupKeepsSelectionAndSaved) {
  BranchWalker walker;
  walker.selection = 7;
  walker.saved.push(Turtle{});
  walker.setup(10, 20);
  EXPECT_EQ(walker.selection, 7);
  EXPECT_EQ(walker.saved.size(), 1U);
}

TEST(BranchWalker, SeedPassVisitsTheSeedPositions) {
  BranchWalker walker = seeded();
  const std::vector<Position> positions = walk(walker);
  ASSERT_EQ(positions.size(), 46U);

  // Positions after each "a" and "]"; every other command stays put.
  const std::vector<Position> expected = {
      {300, 120}, {300, 140}, {300, 160}, {312, 175}, {325, 190},
      {325, 210}, {325, 230}, {310, 243}, {295, 256}, {325, 230},
      {344, 223}, {363, 216}, {363, 236}, {363, 256}, {363, 276}};
  std::vector<Position> moves;
  // The start position stands in as the predecessor of command 0. After that, a command that
  // should not move the turtle is compared with the position recorded just before it.
  Position before{300, 100};
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const char command = walker.program[i];
    if (command == 'a' || command == ']') {
      moves.push_back(positions[i]);
    } else {
      EXPECT_EQ(positions[i], before) << "command " << i;
    }
    before = positions[i];
  }
  EXPECT_EQ(moves, expected);
  EXPECT_TRUE(walker.atEnd());
  EXPECT_TRUE(walker.saved.empty());
  // The last three steps run down from the "r".
  EXPECT_EQ(bitsOf(walker.current.x), 0x43B5A725U);
  EXPECT_EQ(bitsOf(walker.current.y), 0x438A7A89U);
}

TEST(BranchWalker, RestoreIsExactWhileRewindTruncates) {
  BranchWalker walker = seeded();
  stepTo(walker, 33);                                      // the "]"
  EXPECT_EQ(bitsOf(walker.current.x), 0x43A2DCA7U);        // 325.72...
  EXPECT_EQ(bitsOf(walker.current.y), 0x4366A3C6U);        // 230.64...
  EXPECT_EQ(bitsOf(walker.current.heading), 0x3F5F6BCFU);  // as at the "["

  // A start turtle with fractions is copied through the integer accessors.
  walker.start.x = 12.75F;
  walker.start.step = 20.5F;
  walker.rewind();
  EXPECT_EQ(walker.current.x, 12.0F);
  EXPECT_EQ(walker.current.step, 20.0F);
  // The heading must not take the integer route: about 0.0001 would be cut to 0.
  EXPECT_EQ(bitsOf(walker.current.heading), bitsOf(walker.start.heading));
}

TEST(BranchWalker, FaceDownGivesTheSameHeadingAfterAnyTurns) {
  for (const std::string turns : {"", "+", "-----", "+++++++++++++++++++++"}) {
    BranchWalker walker = seeded();
    walker.program = turns + "r";
    walk(walker);
    // This is about 6.2831, the sum 3.1416 + 3.1415, so facing down is stored as nearly a full
    // circle and not as a value near zero. The bits agree for every prefix because "r" discards
    // the heading built up before it.
    EXPECT_EQ(bitsOf(walker.current.heading), 0x40C90F28U) << turns;
  }
}

TEST(BranchWalker, BytesOutsideTheAlphabetDoNothingButTakeAPlace) {
  BranchWalker walker = seeded();
  // The zero byte is added as a char because a string built from a literal would end at it. The
  // program has 11 commands: an "a" at 0, nine idle bytes at 1 to 9, and an "a" at 10.
  walker.program = std::string("a 7\x80\x01Z{}b") + '\0' + "a";
  const Turtle before = [&] {
    stepTo(walker, 0);
    return walker.current;
  }();
  const std::vector<Position> positions = walk(walker);
  ASSERT_EQ(positions.size(), walker.program.size());
  for (std::size_t i = 1; i + 1 < positions.size(); ++i) {
    EXPECT_EQ(positions[i], (Position{300, 120})) << i;
  }
  EXPECT_EQ(positions.back(), (Position{300, 140}));
  stepTo(walker, 9);
  EXPECT_TRUE(sameBits(walker.current, before));
}

TEST(BranchWalker, UnmatchedRestoreLeavesTheTurtle) {
  BranchWalker walker = seeded();
  walker.program = "a]a";
  const std::vector<Position> positions = walk(walker);
  EXPECT_EQ(positions,
            (std::vector<Position>{{300, 120}, {300, 120}, {300, 140}}));
}

TEST(BranchWalker, SelectionOfCommandZeroIsNone) {
  BranchWalker walker = seeded();
  walker.rewind();
  // With the cursor at 0 this stores 0, the very value that means no selection.
  walker.select();
  EXPECT_FALSE(walker.hasSelection());
  EXPECT_FALSE(walker.isSelected());

  walker.next();
  walker.next();
  walker.select();
  EXPECT_TRUE(walker.hasSelection());
  EXPECT_TRUE(walker.isSelected());
  walker.next();
  EXPECT_FALSE(walker.isSelected());
  walker.clearSelection();
  EXPECT_FALSE(walker.hasSelection());
}

TEST(BranchWalker, StepAtOrPastTheEndDoesNothing) {
  BranchWalker walker = seeded();
  walk(walker);
  const Turtle before = walker.current;
  walker.stepCommand();
  // Moves the cursor from 46 to 47, so the second step is tried beyond the end and not just at it.
  walker.next();
  walker.stepCommand();
  EXPECT_TRUE(sameBits(walker.current, before));
  EXPECT_EQ(walker.currentSymbol(), '\0');
}

TEST(BranchWalker, RewindEmptiesSavedAndIsIdempotent) {
  BranchWalker walker = seeded();
  stepTo(walker, 25);  // inside the bracket
  EXPECT_EQ(walker.saved.size(), 1U);
  walker.rewind();
  EXPECT_TRUE(walker.saved.empty());
  const BranchWalker once = walker;
  walker.rewind();
  EXPECT_EQ(walker.getCursor(), once.getCursor());
  EXPECT_TRUE(sameBits(walker.current, once.current));
  EXPECT_TRUE(walker.saved.empty());
}

// The turn characters for a point in each main direction from the turtle.
TEST(BranchWalker, GrowTowardTurnsForTheEightDirections) {
  struct Case {
    int dx;
    int dy;
    std::string turns;
  };
  // The count is the fewest steps that reach the target: 45 degrees is 4.5 steps, hence five.
  // Straight below gives one "-" and not an empty string, since the target there falls just under
  // zero. Up and to the left takes 23 "+" although fewer "-" would do, so the shorter way round is
  // not sought. The turtle's own point counts as one to its right.
  const std::vector<Case> cases = {
      {50, 0, std::string(9, '+')},
      {50, 50, std::string(5, '+')},
      {0, 50, "-"},
      {-50, 50, std::string(5, '-')},
      {-50, 0, std::string(10, '-')},
      {-50, -50, std::string(23, '+')},
      {0, -50, std::string(19, '+')},
      {50, -50, std::string(14, '+')},
      {0, 0, std::string(9, '+')},
      {3, 0, std::string(9, '+')},
  };
  for (const Case& c : cases) {
    BranchWalker walker;
    walker.program = "ab";
    walker.current.x = 100.9F;  // the integer position counts
    walker.current.y = 100.2F;
    walker.cursor = 0;
    walker.selection = 0;
    walker.growToward(100 + c.dx, 100 + c.dy);
    EXPECT_EQ(walker.program, "a[r" + c.turns + "a]b") << c.dx << ", " << c.dy;
    // From a selection of 0 the new value is the index of the new "a": "[" at 1, "r" at 2, then n
    // turns, then "a" at n + 3. Nine turns put it at 12.
    EXPECT_EQ(walker.selection, static_cast<int>(c.turns.size()) + 3);
  }
}

TEST(BranchWalker, GrowTowardAFarPointSumsTurnsInSinglePrecision) {
  // A double-precision running sum would stop at nineteen.
  BranchWalker walker;
  walker.program = "a";
  walker.current.x = 175.0F;
  walker.current.y = 430.0F;
  // The point is 1 to the right and 21613 up, which puts the target at almost exactly eighteen
  // steps, where rounding alone decides the count.
  walker.growToward(176, -21183);
  EXPECT_EQ(walker.program, "a[r" + std::string(18, '+') + "a]");
}

// At, just short of and just past the running sum after each step, on
// both sides: the sum of the turn step in double precision, rounded to single
// after every step, is reached after exactly that many steps and passed one
// step later.
TEST(BranchWalker, TurnsReachEachRunningSumOfTheTurnStep) {
  EXPECT_EQ(BranchWalker::turnsToward(0.0F), "");
  for (const float sign : {1.0F, -1.0F}) {
    const char turn = sign > 0.0F ? '+' : '-';
    float sum = 0.0F;
    for (std::size_t k = 1; k <= 28; ++k) {
      // The factor is 3.1415 / 18 written out, so the expected sums do not lean on the walker's
      // constant. The cast after every addition is essential: rounding only once at the end could
      // give other sums.
      sum = static_cast<float>(static_cast<double>(sum) +
                               static_cast<double>(sign) * 0.17452777777777778);
      const float infinity = sign * std::numeric_limits<float>::infinity();
      const std::pair<float, std::size_t> cases[] = {
          {std::nextafter(sum, 0.0F), k},
          {sum, k},
          {std::nextafter(sum, infinity), k + 1},
      };
      for (const auto& [target, steps] : cases) {
        EXPECT_EQ(BranchWalker::turnsToward(target), std::string(steps, turn))
            << std::hexfloat << target;
      }
    }
  }
}

TEST(BranchWalker, GrowTowardPlacesTheBranchAfterTheCursor) {
  BranchWalker walker = seeded();
  stepTo(walker, 5);
  walker.select();
  walker.growToward(walker.getX() + 40, walker.getY());
  const std::string branch = "[r+++++++++a]";
  EXPECT_EQ(walker.program.substr(6, branch.size()), branch);
  EXPECT_EQ(walker.length(), 46U + branch.size());
  // The branch is 13 characters long and starts at index 6: "[" at 6, "r" at 7, nine "+" at 8 to
  // 16, and "a" at 17, which is 5 + 9 + 3.
  EXPECT_EQ(walker.selection, 5 + 12);
  EXPECT_EQ(walker.program[static_cast<std::size_t>(walker.selection)], 'a');
  EXPECT_TRUE(isBalanced(walker.program));

  // On the last command the branch is appended, its "a" still at cursor+3+n.
  walker.cursor = static_cast<std::int32_t>(walker.length()) - 1;
  walker.selection = walker.cursor;
  walker.growToward(walker.getX(), walker.getY() + 40);
  EXPECT_EQ(walker.program.substr(walker.program.size() - 5), "[r-a]");
  EXPECT_EQ(walker.program[static_cast<std::size_t>(walker.selection)], 'a');
}

TEST(BranchWalker, GrowTowardRaisesSelectionWhateverItWas) {
  for (const std::int32_t before : {0, 3, 40}) {
    BranchWalker walker = seeded();
    walker.cursor = 10;
    walker.selection = before;
    walker.growToward(walker.getX(), walker.getY() + 30);  // one "-"
    // One turn character makes the raise 1 + 3 = 4, wherever the selection was. A selection of 0
    // thus becomes 4, so growing with nothing selected leaves a command selected.
    EXPECT_EQ(walker.selection, before + 4);
  }
}

TEST(BranchWalker, InsertAfterCursor) {
  struct Case {
    std::string program;
    std::int32_t cursor;
    std::string expected;
  };
  for (const Case& c :
       {Case{"abc", 0, "aXYbc"}, Case{"abc", 1, "abXYc"},
        Case{"abc", 2, "abcXY"}, Case{"abc", 9, "abcXY"}, Case{"", 0, "XY"}}) {
    BranchWalker walker;
    walker.program = c.program;
    walker.cursor = c.cursor;
    walker.selection = 1;
    walker.insertAfterCursor("XY");
    EXPECT_EQ(walker.program, c.expected);
    EXPECT_EQ(walker.cursor, c.cursor);
    // The selection stays 1 even where the text goes in before that command: with "abc" and cursor
    // 0, "b" moves to index 3. A caller that wants to keep the same command selected has to raise
    // the index itself.
    EXPECT_EQ(walker.selection, 1);
  }
}

TEST(BranchWalker, InsertedCommandsAreWalkedInTheSamePass) {
  BranchWalker walker = seeded();
  walker.rewind();
  int steps = 0;
  while (!walker.atEnd()) {
    walker.stepCommand();
    // The cursor passes 2 once in a pass, so the insertion happens once; inserting on every step
    // would keep the end out of reach.
    if (walker.getCursor() == 2) {
      walker.insertAfterCursor("[raa]");
    }
    ++steps;
    walker.next();
  }
  EXPECT_EQ(steps, 46 + 5);
  EXPECT_TRUE(walker.saved.empty());
}

// A chain grown the way the application grows it: each new "a" selected and
// grown again until it is within reach.
TEST(BranchWalker, RepeatedGrowthNestsBranches) {
  BranchWalker walker = seeded();
  stepTo(walker, 2);
  walker.select();
  int grown = 0;
  while (!walker.atEnd()) {
    if (walker.isSelected()) {
      const int dx = 300 - walker.getX();
      const int dy = 400 - walker.getY();
      // 400 is the square of one 20-pixel step. From (300, 160) the goal is 240 pixels below, so
      // about twelve steps are needed; cutting positions to integers can cost one more, which is
      // why 12 and 13 are both accepted below.
      if (dx * dx + dy * dy >= 400) {
        walker.growToward(300, 400);
        ++grown;
      }
    }
    // stepTo() has already carried out command 2, so here next() comes before stepCommand(), the
    // reverse of walk(). The selection test then sees the turtle after the selected "a" has moved
    // it. The last round steps at the end of the program, which does nothing.
    walker.next();
    walker.stepCommand();
  }
  EXPECT_GE(grown, 12);
  EXPECT_LE(grown, 13);
  EXPECT_TRUE(isBalanced(walker.program));
  // Each branch goes in right after the selected "a" and before the "]" that follows it, so the
  // second "[" opens inside the first branch.
  EXPECT_EQ(walker.program.substr(0, 8), "aaa[r-a[");
}

}  // namespace
