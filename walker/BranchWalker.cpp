#include "walker/BranchWalker.h"

#include <cmath>
#include <cstddef>

namespace sprout {

void BranchWalker::setup(int x, int y) {
  start.reset(x, y);
  start.turn(kStartTurn);
  current.copyFrom(start);
  program = kSeedProgram;
  cursor = 0;
}

void BranchWalker::rewind() {
  cursor = 0;
  current.copyFrom(start);
  while (!saved.empty()) {
    saved.pop();
  }
}

void BranchWalker::stepCommand() {
  // The owner tests atEnd() first; a cursor at or past the end finds no
  // command.
  if (index() >= program.size()) {
    return;
  }
  interpret(program[index()]);
}

void BranchWalker::interpret(char command) {
  switch (command) {
    case 'a':
      current.advance();
      break;
    case '+':
      current.turn(kTurnStep);
      break;
    case '-':
      current.turn(-kTurnStep);
      break;
    case '[':
      saved.push(current);
      break;
    case ']':
      // The window's programs are balanced, so saved is never empty at one
      // of their "]"; a word traced from elsewhere may hold an unmatched
      // one, and the turtle then simply stays where it is.
      if (!saved.empty()) {
        current = saved.top();
        saved.pop();
      }
      break;
    case 'r':
      current.resetHeading();
      current.turn(kHalfTurn);
      break;
    default:
      break;
  }
}

void BranchWalker::growToward(int x, int y) {
  // Differences of two ints are exact in double; each is then rounded once.
  const float dx =
      static_cast<float>(static_cast<double>(x) - static_cast<double>(getX()));
  const float dy =
      static_cast<float>(static_cast<double>(y) - static_cast<double>(getY()));
  const float angle = static_cast<float>(
      std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
  const float target =
      static_cast<float>(kQuarterTurn - static_cast<double>(angle));

  const std::string turns = turnsToward(target);
  const auto count = static_cast<std::int32_t>(turns.size()) + 3;
  insertAfterCursor("[r" + turns + "a]");
  selection += count;
}

std::string BranchWalker::turnsToward(float target) {
  std::string turns;
  // The running sum is rounded to single precision after every step, and
  // compared in single precision: for far points this decides the last turn.
  float acc = 0.0F;
  if (target > 0.0F) {
    while (target > acc) {
      turns += '+';
      acc = static_cast<float>(static_cast<double>(acc) + kGrowTurnStep);
    }
  } else if (target < 0.0F) {
    while (target < acc) {
      turns += '-';
      acc = static_cast<float>(static_cast<double>(acc) - kGrowTurnStep);
    }
  }
  return turns;
}

void BranchWalker::insertAfterCursor(std::string text) {
  const std::size_t after = index() + 1;
  if (after < program.size()) {
    program.insert(after, text);
  } else {
    program += text;
  }
}

}  // namespace sprout
