#ifndef SPROUT_TESTS_SUPPORT_PASSES_H
#define SPROUT_TESTS_SUPPORT_PASSES_H

// What the benchmarks of the window's pass set beside it: the figure's
// walker, a pointer that touches nothing, and the squares a pass draws,
// worked out beforehand for a floor that makes only the pass's own calls.

#include <string>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "walker/BranchWalker.h"

namespace sprout::testing {

// Far beyond the window's corner, where no branch reaches: an idle pass
// selects nothing and grows nothing (the benchmarks check both).
inline const Input kIdle{2 * kWindowWidth, 2 * kWindowHeight, false, false};

// A walker holding the figure, as the app's would after the drags.
inline BranchWalker walkerOf(const std::string& program) {
  BranchWalker roots;
  roots.setup(kSeedX, kSeedY);
  roots.program = program;
  return roots;
}

// One square of a pass: where it is filled, and whether its command is an
// "a", which turns the turtle's heading into a sine and a cosine.
struct PassSquare {
  SDL_Rect rect;
  bool advances;
};

// The squares of a pass in program order, and the heading of every "a" as
// advance() passes it to sine and cosine.
struct PassSquares {
  std::vector<PassSquare> squares;
  std::vector<double> headings;
};

inline PassSquares squaresOf(const std::string& program) {
  BranchWalker walker = walkerOf(program);
  PassSquares out;
  out.squares.reserve(program.size());
  walker.rewind();
  while (!walker.atEnd()) {
    const bool advances = walker.currentSymbol() == 'a';
    if (advances) {
      out.headings.push_back(static_cast<double>(walker.current.heading));
    }
    walker.stepCommand();
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(walker.getX());
    rect.y = static_cast<Sint16>(walker.getY());
    rect.w = kSquareSize;
    rect.h = kSquareSize;
    out.squares.push_back({rect, advances});
    walker.next();
  }
  return out;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_PASSES_H
