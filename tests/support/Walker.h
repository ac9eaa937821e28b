#ifndef SPROUT_TESTS_SUPPORT_WALKER_H
#define SPROUT_TESTS_SUPPORT_WALKER_H

#include <cstdint>
#include <string>

#include "walker/BranchWalker.h"

namespace sprout::testing {

// Every "]" closes an earlier "[" and every "[" is closed: what growth must
// keep true of a command string.
inline bool isBalanced(const std::string& program) {
  long depth = 0;
  for (const char c : program) {
    depth += c == '[' ? 1 : c == ']' ? -1 : 0;
    if (depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

// Walks from the start to the command at `index` and steps it, as a pass
// does: the cursor is on it and the turtle stands where it left it.
inline void stepTo(BranchWalker& walker, std::int32_t index) {
  walker.rewind();
  while (walker.getCursor() < index) {
    walker.stepCommand();
    walker.next();
  }
  walker.stepCommand();
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_WALKER_H
