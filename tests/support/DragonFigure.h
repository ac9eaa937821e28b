#ifndef SPROUT_TESTS_SUPPORT_DRAGONFIGURE_H
#define SPROUT_TESTS_SUPPORT_DRAGONFIGURE_H

// The lines figure that the window's and the page's benchmarks draw: a
// dragon curve, 2^steps lines, stepped to fill the window from its centre.

#include <cmath>
#include <string>

#include "lines/LineSettings.h"
#include "support/Expand.h"

namespace sprout::testing {

// The dragon's word after `steps` rewrites: X to X+YF+, Y to -FX-Y.
inline std::string dragonWord(int steps) {
  return expand("FX", {{'X', "X+YF+"}, {'Y', "-FX-Y"}}, steps);
}

// The dragon's lines grow as sqrt(2)^steps: a step that keeps the figure
// within the window from its centre.
inline LineRequest dragonLines(int steps) {
  LineRequest request;
  request.lines = true;
  request.turtle.step = 190.0 / std::pow(2.0, steps / 2.0);
  return request;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_DRAGONFIGURE_H
