#ifndef SPROUT_LINES_LINESETTINGS_H
#define SPROUT_LINES_LINESETTINGS_H

// The settings of the line turtle as a command line gives them
// (--turtle lines and the options that only it takes), read the same way by
// every program that draws lines. Standard library only: the window's
// command line reads them too.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lines/LineStyle.h"
#include "lines/LineTurtle.h"

namespace sprout {

// Where the line turtle starts in the window's 600 x 400 when a picture
// does not fit its figure: the centre, on a pixel's centre, so that lines
// one pixel wide along the axes cover whole pixels.
constexpr LinePoint kLineWindowStart{300.5, 200.5};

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
  // --fill: a fitted picture's figure drawn as large as the window's size
  // holds it, every length scaled evenly (see LineBounds::fillScale).
  bool fill = false;
  // The first option given that only the line turtle takes, to name it
  // when the squares turtle is asked for.
  std::string lineOnly;
};

// Whether `name` ("--angle") is one of the line turtle's options; each takes
// a value.
bool isLineOption(std::string_view name);

// Sets option `name` from `value`. Throws std::invalid_argument, its what()
// one line naming the option, for a value that is not one: an angle that is
// not a number, a colour that is not one, a step or scale that is not more
// than 0.
void readLineOption(std::string_view name, std::string_view value,
                    LineRequest& request);

// Sets the text's setting `name` ("draw", without "--"), written on line
// `line` of it, as option "--" + `name` would be set from `value`, save
// that the blanks between the letters of draw and move are read as nothing,
// as a text's "#ignore:" reads them. Throws std::invalid_argument, its
// what() one line naming the line and the setting, not an option ("line 3:
// turtle needs lines or squares, not 'line'").
void readLineSetting(std::string_view name, std::string_view value,
                     std::size_t line, LineRequest& request);

// `settings` with every length, the step's and the parameters', `by` times
// as long.
inline TurtleSettings lengthsTimes(TurtleSettings settings, double by) {
  settings.step *= by;
  settings.scale *= by;
  return settings;
}

// How a text in the field's rule language (modules/) is drawn, by every
// program that draws one: with lines unless its settings say "turtle:
// squares", its modules' parameters read, at its `angle` (its "angle:",
// which that notation reads itself, printed), with the settings among
// `settings` (name and value, as written) that name a line option, setting
// i written on line `lines[i]`. Throws as readLineSetting does; without the
// lines (an empty `lines`), as readLineOption does.
LineRequest moduleDrawing(
    std::string_view angle,
    const std::vector<std::pair<std::string, std::string>>& settings,
    const std::vector<std::size_t>& lines = {});

}  // namespace sprout

#endif  // SPROUT_LINES_LINESETTINGS_H
