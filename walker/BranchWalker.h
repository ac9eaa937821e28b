#ifndef SPROUT_WALKER_BRANCHWALKER_H
#define SPROUT_WALKER_BRANCHWALKER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stack>
#include <string>

#include "turtle/Turtle.h"

namespace sprout {

// Interprets a string of one-byte turtle commands, one command per step, and
// remembers one selected command by its index.
//
//   "a" forward   "+" / "-" turn ten degrees   "[" save   "]" restore
//   "r" face straight down   any other byte: nothing
//
// The walker draws nothing: after each stepCommand() its owner reads the
// turtle's position and draws there. growToward() inserts a bracketed branch
// after the cursor; since atEnd() measures the program as it is at that
// moment, the inserted commands are walked later in the same pass.
class BranchWalker {
 public:
  // -3.1415: the start turtle's turn, leaving it almost straight down.
  static constexpr float kStartTurn = -3.1415F;
  // 3.1415 / 18 rounded to single precision (bits 0x3E32B769).
  static constexpr float kTurnStep = static_cast<float>(3.1415 / 18.0);
  // Second half of "r"; against the initial heading 3.1416 it leaves the
  // turtle facing down to within a ten-thousandth of a radian.
  static constexpr float kHalfTurn = 3.1415F;
  // Quarter turn and turn step of growToward(), both double precision.
  static constexpr double kQuarterTurn = 1.57075;
  static constexpr double kGrowTurnStep = 3.1415 / 18.0;

  static constexpr const char* kSeedProgram =
      "aaa++++aa----aa+++++[----------aa]++++++aaraaa";

  BranchWalker() = default;

  // Places the start turtle at (x, y) and loads the seed program. Leaves
  // saved and selection as they are.
  void setup(int x, int y);
  void rewind();
  // The length is read afresh, so branches inserted during a pass are walked
  // in the same pass.
  bool atEnd() const { return index() >= program.size(); }
  void stepCommand();
  // What stepCommand() does with the command at the cursor, for a command
  // byte that comes from elsewhere: a word traced into a picture passes
  // through here one byte at a time, so the window and the picture share one
  // reading of the alphabet. An unmatched "]" leaves the turtle where it is.
  void interpret(char command);
  void next() { ++cursor; }

  int getX() const { return current.getX(); }
  int getY() const { return current.getY(); }

  void select() { selection = cursor; }
  void clearSelection() { selection = 0; }
  bool hasSelection() const { return selection != 0; }
  bool isSelected() const { return hasSelection() && cursor == selection; }

  unsigned length() const { return static_cast<unsigned>(program.size()); }
  char currentSymbol() const { return atEnd() ? '\0' : program[index()]; }
  int getCursor() const { return cursor; }

  // Inserts "[r", n turn characters, "a]" after the cursor, aimed at (x, y),
  // and raises the selection by n + 3 (onto the new "a" when it was the
  // cursor).
  void growToward(int x, int y);
  // The turn characters of growToward()'s branch for a heading `target`
  // (0 straight down, pi/2 right): the fewest whole turn steps whose running
  // sum reaches it, all "+" or all "-".
  static std::string turnsToward(float target);
  // Inserts text right after the command at the cursor, or appends it when
  // no command follows the cursor.
  void insertAfterCursor(std::string text);

  Turtle current;
  Turtle start;
  std::stack<Turtle, std::deque<Turtle>> saved;
  std::int32_t cursor = 0;
  // Index of the selected command; 0 means none, so command 0 is never
  // selected.
  std::int32_t selection = 0;
  std::string program;

 private:
  // The drawing pass calls the accessors above once or more per command of
  // an ever-growing figure; defined here, they inline into it.
  std::size_t index() const { return static_cast<std::size_t>(cursor); }
};

}  // namespace sprout

#endif  // SPROUT_WALKER_BRANCHWALKER_H
