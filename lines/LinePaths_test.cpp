// The paths both painters are handed (the window's Cairo, the page's
// canvas), recorded as text: which runs become one line, where a stroke
// ends, and what of a line far out of sight is left.

#include "lines/LinePaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lines/LineSegments.h"
#include "lines/LineTurtle.h"

namespace sprout {
namespace {

// "M x y", "L x y", "S" and "P r g b width", in pixels.
struct Recorder {
  LineTransform transform;
  std::vector<std::string> calls;

  void point(char what, const LinePoint& p) {
    const LinePoint at = transform.pixel(p);
    char text[64];
    std::snprintf(text, sizeof text, "%c %g %g", what, at.x, at.y);
    calls.emplace_back(text);
  }
  void pen(const Rgb& colour, double width) {
    char text[64];
    std::snprintf(text, sizeof text, "P %d %d %d %g", colour.red, colour.green,
                  colour.blue, width * transform.scale);
    calls.emplace_back(text);
  }
  void moveTo(const LinePoint& p) { point('M', p); }
  void lineTo(const LinePoint& p) { point('L', p); }
  void stroke() { calls.emplace_back("S"); }
};

std::vector<std::string> paths(const std::string& word, const LineStyle& style,
                               const LineTransform& transform,
                               std::optional<Rgb> colour = std::nullopt) {
  TurtleSettings settings;
  settings.heading = 0;  // right
  settings.step = 10;
  settings.start = {100, 100};
  const std::vector<LineSegment> segments = traceSegments(word, settings);
  Recorder recorder{transform, {}};
  traceLinePaths(recorder, segments, 0, segments.size(), style, transform,
                 colour, LineBand{0, 400, 600});
  return recorder.calls;
}

using Calls = std::vector<std::string>;

TEST(LinePaths, RunsCornersPensAndColours) {
  LineStyle twoPens;
  twoPens.strokes = {Rgb{1, 2, 3}, Rgb{4, 5, 6}};
  // Named rather than braced in place: GCC 12 at -O3 takes a braced style
  // among the cases for one whose vector may be read uninitialized.
  const LineStyle onePen;
  struct Case {
    const char* word;
    LineStyle style;
    LineTransform transform;
    std::optional<Rgb> colour;
    Calls expected;
  };
  const Case cases[] = {
      // Straight on is one line; a corner ends it and starts the next.
      {"FFF+F",
       onePen,
       {},
       {},
       {"P 0 0 0 1", "M 100 100", "L 130 100", "L 130 90", "S"}},
      // A branch at another depth changes pen: the path so far is stroked.
      {"F[+F]F",
       twoPens,
       {},
       {},
       {"P 1 2 3 1", "M 100 100", "L 110 100", "S", "P 4 5 6 1", "M 110 100",
        "L 110 90", "S", "P 1 2 3 1", "M 110 100", "L 120 100", "S"}},
      // One colour given: one pen, whatever the depth; the branch goes on
      // from the line before it.
      {"F[+F]F",
       twoPens,
       {},
       Rgb{9, 9, 9},
       {"P 9 9 9 1", "M 100 100", "L 110 100", "L 110 90", "M 110 100",
        "L 120 100", "S"}},
      // Through a view: points and widths in pixels.
      {"F+F",
       onePen,
       {5, -50, 2},
       {},
       {"P 0 0 0 2", "M 205 150", "L 225 150", "L 225 130", "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(paths(c.word, c.style, c.transform, c.colour), c.expected);
  }
}

TEST(LinePaths, AStrokeEveryPieceOfLines) {
  // Round a square again and again: every line a corner, each one given.
  std::string word;
  for (std::size_t i = 0; i < kLinePathPiece + 10; ++i) word += "F+";
  const Calls calls = paths(word, {}, {});
  std::size_t lines = 0;
  std::vector<std::size_t> strokedAfter;
  for (const std::string& call : calls) {
    if (call[0] == 'L') ++lines;
    if (call == "S") strokedAfter.push_back(lines);
  }
  // The piece's last corner ends it; the next piece starts there.
  ASSERT_EQ(strokedAfter.size(), 2U);
  EXPECT_EQ(strokedAfter[0], kLinePathPiece);
  EXPECT_EQ(strokedAfter[1], kLinePathPiece + 10);
}

TEST(LinePaths, LinesOutOfSightAreSkippedAndFarOnesCut) {
  TurtleSettings settings;
  settings.heading = 0;
  settings.start = {100, 100};
  // Far above the window, and across it from far left to far right.
  const std::vector<LineSegment> segments = {
      {{0, -5000}, {50, -5000}, 0, false, 0},
      {{-1e9, 200}, {1e9, 200}, 0, false, 1},
  };
  Recorder recorder{{}, {}};
  traceLinePaths(recorder, segments, 0, segments.size(), LineStyle{}, {},
                 std::nullopt, LineBand{0, 400, 600});
  // The guard reaches 2^16 pixels past the window's box, widened by half
  // the line's width and a pixel: from x -1.5 to 601.5.
  EXPECT_EQ(recorder.calls,
            (Calls{"P 0 0 0 1", "M -65537.5 200", "L 66137.5 200", "S"}));
}

TEST(LinePaths, ClipLineKeepsThePartInsideTheBox) {
  const LineBox box{0, 0, 10, 10};
  struct Case {
    LinePoint from, to;
    std::optional<std::pair<LinePoint, LinePoint>> inside;
  };
  const Case cases[] = {
      {{2, 2}, {8, 8}, {{{2, 2}, {8, 8}}}},      // inside
      {{-10, 5}, {20, 5}, {{{0, 5}, {10, 5}}}},  // across
      {{5, -5}, {5, 5}, {{{5, 0}, {5, 5}}}},     // in from above
      {{-5, -5}, {-1, 20}, std::nullopt},        // beside it
      {{11, 0}, {11, 10}, std::nullopt},         // parallel, outside
      {{-5, 4}, {4, -5}, std::nullopt},          // past the corner
  };
  for (const Case& c : cases) {
    const auto inside = clipLine(c.from, c.to, box);
    ASSERT_EQ(inside.has_value(), c.inside.has_value());
    if (!inside) continue;
    EXPECT_DOUBLE_EQ(inside->first.x, c.inside->first.x);
    EXPECT_DOUBLE_EQ(inside->first.y, c.inside->first.y);
    EXPECT_DOUBLE_EQ(inside->second.x, c.inside->second.x);
    EXPECT_DOUBLE_EQ(inside->second.y, c.inside->second.y);
  }
}

}  // namespace
}  // namespace sprout
