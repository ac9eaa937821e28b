#ifndef SPROUT_LSYSTEM_LINEOPTIONS_H
#define SPROUT_LSYSTEM_LINEOPTIONS_H

// The options of the line turtle (--turtle lines and the options that only
// it takes), read apart from the command's other options.

#include <string>
#include <string_view>

#include "lines/LineStyle.h"
#include "lines/LineTurtle.h"

namespace sprout {

// A drawing option as the command line gave it: the text's settings go
// under it.
struct GivenOption {
  std::string name;  // "--angle"
  std::string value;
};

struct LineRequest {
  bool lines = false;  // --turtle lines; squares otherwise
  TurtleSettings turtle;
  LineStyle style;
  // --exact: every line drawn by the turtle, not the figure by blocks.
  bool exact = false;
  // Figures of fewer lines are drawn line by line anyway: the turtle's walk
  // costs them under a tenth of a second, and their pictures stay those of
  // every line to the pixel.
  double blocksFrom = 1 << 20;
  // Threads that draw a picture by blocks; 0: one a core. The picture is
  // the same whatever their number.
  unsigned threads = 0;
  // The first option given that only the line turtle takes, to name it
  // when the squares turtle is asked for.
  std::string lineOnly;
};

// Whether `name` ("--angle") is an option of this file's; each takes a
// value.
bool isLineOption(std::string_view name);

// Whether `name` ("--exact") is an option of this file's that takes no
// value, and sets it.
bool isLineFlag(std::string_view name);
void setLineFlag(std::string_view name, LineRequest& request);

// Sets option `name` from `value`. Throws Failure (status 2) for a value
// that is not one: an angle that is not a number, a colour that is not one,
// a step that is not more than 0.
void setLineOption(std::string_view name, std::string_view value,
                   LineRequest& request);

// Applies an option as the command line gave it: a flag, or a name and its
// value.
void applyGiven(const GivenOption& option, LineRequest& request);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_LINEOPTIONS_H
