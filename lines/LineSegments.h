#ifndef SPROUT_LINES_LINESEGMENTS_H
#define SPROUT_LINES_LINESEGMENTS_H

// The lines of a word kept as values, each with the command that drew it,
// for a program that shows a word and points into it (the window): which
// line lies under the pointer, and where a branch grown from a command goes.
// Standard library only, beside the turtle.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lines/LineTurtle.h"

namespace sprout {

struct LineSegment {
  LinePoint from;
  LinePoint to;
  std::uint32_t depth = 0;  // brackets open around it
  bool straightOn = false;  // continues the line before it (LineTurtle)
  std::size_t command = 0;  // the index of the command that drew it
};

// The parameters of a word's commands, for a word of modules (the rule
// language's), as it keeps them: command k's are values[first[k]] up to
// values[first[k + 1]], of which the turtle reads the first. Empty `first`
// for a word without parameters.
struct ModuleParameters {
  std::vector<std::uint32_t> first;
  std::vector<double> values;

  const double* of(std::size_t command) const {
    return command + 1 < first.size() && first[command + 1] > first[command]
               ? &values[first[command]]
               : nullptr;
  }
  // Commands [at, at + count) were inserted, without parameters.
  void inserted(std::size_t at, std::size_t count);
};

// The widths that a word of modules' ! gave its lines (LineTurtle's
// width()), beside the segments they were traced with: `of` is empty while
// no ! gave one, otherwise of[i] is segment i's width in pixels, NaN where
// it takes its depth's pen. A plain word's lines have none.
struct LineWidths {
  std::vector<double> of;
  // The widest width a ! set, 0 when none did: what a picture's margins
  // make room for, as lsystem's do.
  double widest = 0;
};

// Every line that the turtle draws for `word`, in the word's order: the
// same lines, bit for bit, that a picture of the word is drawn from (of
// the word printed with its parameters, for a word of modules).
// With `widths`, the widths of those lines go there.
std::vector<LineSegment> traceSegments(std::string_view word,
                                       const TurtleSettings& settings,
                                       const ModuleParameters& parameters = {},
                                       LineWidths* widths = nullptr);

// The lines that `turtle` draws for `piece` of a word, appended to `out`,
// the piece's first byte being the word's command `firstCommand`, whose
// parameters are `parameters`'s: a piece inserted into a word is traced
// from the turtle as it stood there. With `widths`, the lines' widths go
// there, its `of` beside `out`.
void appendSegments(LineTurtle& turtle, std::string_view piece,
                    std::size_t firstCommand, std::vector<LineSegment>& out,
                    const ModuleParameters& parameters = {},
                    LineWidths* widths = nullptr);

// The segment nearest `at` whose distance is at most `reach`, or none; of
// two as near, the one drawn later, which shows on top.
std::optional<std::size_t> nearestSegment(
    const std::vector<LineSegment>& segments, const LinePoint& at,
    double reach);

// The segments sorted into a uniform grid over their box, so that the one
// under the pointer is found among the few near it rather than among them
// all: each cell lists the segments whose box meets it. It holds indices
// into the segments it was made from, and is made again when they change.
class SegmentIndex {
 public:
  SegmentIndex() = default;
  explicit SegmentIndex(const std::vector<LineSegment>& segments);

  // nearestSegment(segments, at, reach), the same segment, for the
  // segments the index was made from (and inserted() told of).
  std::optional<std::size_t> nearest(const std::vector<LineSegment>& segments,
                                     const LinePoint& at, double reach) const;

  // Segments [at, at + count) were inserted among those it was made from (a
  // drag grew them): they are looked at on every search, until the index is
  // made again, and those after them have moved on.
  void inserted(std::size_t at, std::size_t count);
  // How many segments every search looks at besides the grid's.
  std::size_t unlisted() const { return wide_.size(); }

 private:
  // The cells' column (or row) of a coordinate, within the grid.
  std::size_t column(double x) const;
  std::size_t row(double y) const;

  bool usable_ = false;  // otherwise nearest() scans the segments
  LinePoint low_;
  double cell_ = 1;
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  // Cell k lists entries_[starts_[k], starts_[k + 1]).
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> entries_;
  // Segments across too many cells to list in each, and those inserted
  // since: looked at every time.
  std::vector<std::uint32_t> wide_;
};

// The first of `segments` whose command is at or after `command` (their
// count when none is).
std::size_t firstSegmentFrom(const std::vector<LineSegment>& segments,
                             std::size_t command);

// The end of the branch from `at`: the index of the "]" that closes it, or
// the word's length when none does.
std::size_t branchEnd(std::string_view word, std::size_t at);

// The turtle as it stands after command `at` of `word` (the whole word when
// `at` is past its end).
LineTurtle turtleAfter(std::string_view word, std::size_t at,
                       const TurtleSettings& settings,
                       const ModuleParameters& parameters = {});

// The branch that grows one step from `turtle` toward `target`: "[", the
// turns that give the reachable heading (the heading now turned by whole
// angles) nearest the direction to `target`, the fewest of them, then "F]".
// Nothing when no reachable heading brings the branch's end nearer to it.
std::optional<std::string> branchToward(const LineTurtle& turtle,
                                        const TurtleSettings& settings,
                                        const LinePoint& target);

}  // namespace sprout

#endif  // SPROUT_LINES_LINESEGMENTS_H
