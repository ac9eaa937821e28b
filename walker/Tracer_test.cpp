#include "walker/Tracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/Lcg.h"
#include "support/Traced.h"
#include "turtle/Turtle.h"
#include "walker/BranchWalker.h"

namespace sprout {
namespace {

using testing::Collect;
using testing::Corner;
using testing::traced;

// The window's pass over the same bytes as its program: rewind, then per
// command stepCommand and the turtle's position.
std::vector<Corner> windowPass(const std::string& program) {
  BranchWalker roots;
  roots.setup(300, 100);
  roots.program = program;
  std::vector<Corner> squares;
  roots.rewind();
  while (!roots.atEnd()) {
    roots.stepCommand();
    squares.emplace_back(roots.getX(), roots.getY());
    roots.next();
  }
  return squares;
}

TEST(TracerTest, TheSeedProgramLeavesTheWindowsSquares) {
  // After every "a" and the "]" the walker's positions; every other command
  // repeats the square before it.
  const std::vector<Corner> moves = {
      {300, 120}, {300, 140}, {300, 160}, {312, 175}, {325, 190},
      {325, 210}, {325, 230}, {310, 243}, {295, 256}, {325, 230},
      {344, 223}, {363, 216}, {363, 236}, {363, 256}, {363, 276}};
  const std::string seed = BranchWalker::kSeedProgram;
  const std::vector<Corner> squares = traced(seed);
  ASSERT_EQ(squares.size(), seed.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < seed.size(); ++i) {
    if (seed[i] == 'a' || seed[i] == ']') {
      ASSERT_LT(next, moves.size());
      EXPECT_EQ(squares[i], moves[next]) << "command " << i;
      ++next;
    } else {
      ASSERT_GT(i, 0U);
      EXPECT_EQ(squares[i], squares[i - 1]) << "command " << i;
    }
  }
  EXPECT_EQ(next, moves.size());
}

TEST(TracerTest, AnyWordInAnyPiecesIsTheWindowsPassOverIt) {
  // Every byte value, unmatched brackets both ways, long runs of turns: the
  // window's walker accepts all of them as a program, and the tracer must
  // leave its squares whatever the cuts between the pieces.
  testing::Lcg dice(1);
  std::vector<std::string> words = {
      "", "]", "]]]a", "[[[[a", "a]a]a[", std::string(1, '\0'), "r+r-r"};
  for (int i = 0; i < 40; ++i) {
    std::string word;
    const int length = dice.below(400);
    for (int j = 0; j < length; ++j) {
      // Mostly the alphabet, now and then any byte.
      static const char kAlphabet[] = "aaaa+-[]r";
      word += dice.below(8) == 0 ? static_cast<char>(dice.below(256))
                                 : kAlphabet[dice.below(9)];
    }
    words.push_back(word);
  }
  for (const std::string& word : words) {
    const std::vector<Corner> expected = windowPass(word);
    EXPECT_EQ(traced(word), expected) << word;
    Collect sink;
    Tracer tracer;
    std::size_t at = 0;
    while (at < word.size()) {
      // Empty pieces and single bytes included.
      const std::size_t length = std::min<std::size_t>(
          static_cast<std::size_t>(dice.below(5)), word.size() - at);
      tracer.feed(std::string_view(word).substr(at, length), sink);
      at += length;
    }
    EXPECT_EQ(sink.squares, expected) << word;
  }
}

TEST(TracerTest, AnUnmatchedCloseLeavesTheTurtleWhereItIs) {
  const std::vector<Corner> squares = traced("]a]]a");
  EXPECT_EQ(squares,
            (std::vector<Corner>{
                {300, 100}, {300, 120}, {300, 120}, {300, 120}, {300, 140}}));
}

TEST(TracerTest, PositionsStayWithinIntsHoweverLongTheWord) {
  // A word can walk one way for ever, but a single-precision coordinate
  // stops growing at 2^29: there a whole float step is 64 and the 20 pixels
  // of a move round away. So every square's corner, and the pictures'
  // arithmetic on it, stays far inside an int.
  constexpr float kLimit = 536870912.0F;  // 2^29
  for (const float heading : {1.5708F, -1.5708F, 0.0F, 3.1416F, 0.7854F}) {
    Turtle turtle;
    turtle.reset(0, 0);
    turtle.heading = heading;
    const float s = std::sin(heading);
    const float c = std::cos(heading);
    turtle.x = std::fabs(s) > 0.5F ? std::copysign(kLimit - 2000.0F, s) : 0.0F;
    turtle.y = std::fabs(c) > 0.5F ? std::copysign(kLimit - 2000.0F, c) : 0.0F;
    for (int i = 0; i < 1000; ++i) {
      turtle.advance();
    }
    EXPECT_LE(std::fabs(turtle.x), kLimit) << heading;
    EXPECT_LE(std::fabs(turtle.y), kLimit) << heading;
    // Wherever the moves had a long way to go, they have stopped.
    const Turtle before = turtle;
    turtle.advance();
    if (std::fabs(s) > 0.5F) {
      EXPECT_EQ(turtle.x, before.x) << heading;
    }
    if (std::fabs(c) > 0.5F) {
      EXPECT_EQ(turtle.y, before.y) << heading;
    }
  }
}

}  // namespace
}  // namespace sprout
