#include "lines/LineSegments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lines/LineTurtle.h"

namespace sprout {
namespace {

TurtleSettings rightFromOrigin(double angle) {
  TurtleSettings settings;
  settings.angle = angle;
  settings.heading = 0;
  settings.step = 10;
  return settings;
}

TEST(LineSegments, EachLineKeepsTheCommandThatDrewIt) {
  // x right, y down: a left turn from facing right faces up (-y).
  const std::vector<LineSegment> segments =
      traceSegments("Fa+F[-G]fF", rightFromOrigin(90));
  struct Expected {
    double fromX, fromY, toX, toY;
    std::size_t command;
    std::uint32_t depth;
  };
  const Expected expected[] = {{0, 0, 10, 0, 0, 0},
                               {10, 0, 10, -10, 3, 0},
                               {10, -10, 20, -10, 6, 1},
                               {10, -20, 10, -30, 9, 0}};
  ASSERT_EQ(segments.size(), std::size(expected));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(segments[i].from.x, expected[i].fromX, 1e-12);
    EXPECT_NEAR(segments[i].from.y, expected[i].fromY, 1e-12);
    EXPECT_NEAR(segments[i].to.x, expected[i].toX, 1e-12);
    EXPECT_NEAR(segments[i].to.y, expected[i].toY, 1e-12);
    EXPECT_EQ(segments[i].command, expected[i].command);
    EXPECT_EQ(segments[i].depth, expected[i].depth);
  }
  EXPECT_EQ(firstSegmentFrom(segments, 4), 2U);
  EXPECT_EQ(firstSegmentFrom(segments, 6), 2U);
  EXPECT_EQ(firstSegmentFrom(segments, 10), 4U);
}

// A word of modules held as values draws, bit for bit, the lines of the
// same word printed with its parameters; each line keeps its module, a
// letter that --draw adds as well as F.
TEST(LineSegments, ModulesTracedAsValuesDrawTheirPrintedWordsLines) {
  TurtleSettings settings = rightFromOrigin(90);
  settings.parameters = true;
  settings.draws = "FX";
  const std::string symbols = "F[+X]-F";
  ModuleParameters parameters;
  // X(7,1): a second parameter, which the turtle does not read.
  parameters.first = {0, 0, 0, 1, 3, 3, 4, 5};
  parameters.values = {30, 7, 1, 45, 2.5};
  const std::vector<LineSegment> segments =
      traceSegments(symbols, settings, parameters);

  struct Collect {
    std::vector<LineSegment> lines;
    void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
              bool straightOn) {
      lines.push_back(
          {from, to, static_cast<std::uint32_t>(depth), straightOn, 0});
    }
  } printed;
  LineTurtle turtle(settings);
  turtle.feed("F[+(30)X(7,1)]-(45)F(2.5)", printed);
  turtle.finish(printed);
  ASSERT_EQ(segments.size(), printed.lines.size());
  const std::size_t commands[] = {0, 3, 6};
  ASSERT_EQ(segments.size(), std::size(commands));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(segments[i].from.x, printed.lines[i].from.x);
    EXPECT_EQ(segments[i].from.y, printed.lines[i].from.y);
    EXPECT_EQ(segments[i].to.x, printed.lines[i].to.x);
    EXPECT_EQ(segments[i].to.y, printed.lines[i].to.y);
    EXPECT_EQ(segments[i].straightOn, printed.lines[i].straightOn);
    EXPECT_EQ(segments[i].command, commands[i]);
  }
  EXPECT_NEAR(segments[1].to.y, -3.5, 1e-12);

  // The turtle after a module stands where those lines left it; a grown
  // command without parameters moves it by the step.
  EXPECT_EQ(turtleAfter(symbols, 6, settings, parameters).position().x,
            segments[2].to.x);
  parameters.inserted(6, 1);
  EXPECT_EQ(parameters.of(6), nullptr);
  EXPECT_EQ(*parameters.of(7), 2.5);
}

TEST(LineSegments, TheNearestLineWithinReachWins) {
  // (0, 0) to (10, 0), then (20, 0) up to (20, -10).
  const std::vector<LineSegment> segments =
      traceSegments("F[fff]f[+F]", rightFromOrigin(90));
  ASSERT_EQ(segments.size(), 2U);
  struct Case {
    LinePoint at;
    std::optional<std::size_t> nearest;
  };
  const Case cases[] = {
      {{5, 3.9}, 0},             // above the middle of the first, within 4
      {{5, 4.1}, std::nullopt},  // just beyond
      {{14, 0}, 0},              // past its end: the end is 4 away
      {{19, -2}, 1},             // nearer the second
      {{-4.5, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.x);
    EXPECT_EQ(nearestSegment(segments, c.at, 4), c.nearest);
  }
  // Two as near: the later, drawn on top.
  const std::vector<LineSegment> twice =
      traceSegments("F[|F]", rightFromOrigin(90));
  EXPECT_EQ(nearestSegment(twice, {5, 1}, 4), std::optional<std::size_t>(1));
}

TEST(LineSegments, TheIndexFindsWhatTheScanFinds) {
  // Figures that fill the grid's cells unevenly: a curve of many short
  // lines, every line drawn twice (of two as near, the later), long lines
  // across many cells among short ones, and a line drawn back over itself.
  std::string dragon = "FX";
  for (int i = 0; i < 10; ++i) {
    std::string next;
    for (const char c : dragon) {
      next += c == 'X' ? "X+YF+" : c == 'Y' ? "-FX-Y" : std::string(1, c);
    }
    dragon = next;
  }
  struct Case {
    const char* name;
    std::string word;
    double angle;
  };
  const Case cases[] = {
      {"dragon", dragon, 90},
      {"twice", "F[|F]+F[|F]F[|F]-F[|F]F[|F]", 90},
      {"long and short", "FFFFFFFFFFFFFFFFFFFF[+F[-F]F]" + dragon, 25},
      {"back over itself", "[+f]F[|F]|F", 180},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LineSegment> segments =
        traceSegments(c.word, rightFromOrigin(c.angle));
    const SegmentIndex index(segments);
    std::uniform_real_distribution<double> near(-20, 340);
    int found = 0;
    for (int k = 0; k < 2000; ++k) {
      const LinePoint at{near(random), near(random) - 160};
      // Reaches of a zoomed-in view, of the window's 4 pixels, and of a
      // view zoomed out so far that the reach covers the whole figure.
      for (const double reach : {0.25, 4.0, 400.0}) {
        const std::optional<std::size_t> scanned =
            nearestSegment(segments, at, reach);
        ASSERT_EQ(index.nearest(segments, at, reach), scanned)
            << at.x << ", " << at.y << " within " << reach;
        found += scanned ? 1 : 0;
      }
    }
    // Not only misses.
    EXPECT_GT(found, 100);
  }
  // Segments inserted into the middle, as a drag inserts a branch's:
  // those after them move on, and the new ones are found as well.
  std::vector<LineSegment> grown = traceSegments(dragon, rightFromOrigin(90));
  SegmentIndex index(grown);
  const std::vector<LineSegment> branch =
      traceSegments("[+F-FF]F[-FF]", rightFromOrigin(45));
  grown.insert(grown.begin() + 100, branch.begin(), branch.end());
  index.inserted(100, branch.size());
  EXPECT_EQ(index.unlisted(), branch.size());
  std::uniform_real_distribution<double> near(-40, 40);
  for (int k = 0; k < 2000; ++k) {
    const LinePoint at{near(random), near(random)};
    ASSERT_EQ(index.nearest(grown, at, 4), nearestSegment(grown, at, 4))
        << at.x << ", " << at.y;
  }
  // No segments: nothing is near.
  const std::vector<LineSegment> none;
  EXPECT_EQ(SegmentIndex(none).nearest(none, {0, 0}, 4), std::nullopt);
}

TEST(LineSegments, BranchEndIsTheClosingBracket) {
  struct Case {
    const char* word;
    std::size_t at;
    std::size_t end;
  };
  const Case cases[] = {{"F[F[F]F]F", 2, 7},
                        {"F[F[F]F]F", 4, 5},
                        {"F[F[F]F]F", 0, 9},
                        {"F[F", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(branchEnd(c.word, c.at), c.end);
  }
}

TEST(LineSegments, ABranchTurnsToTheReachableHeadingNearestTheTarget) {
  struct Case {
    double angle;
    LinePoint target;
    std::optional<std::string> branch;
  };
  const Case cases[] = {
      {90, {50, 0}, "[F]"},
      {90, {0, -50}, "[+F]"},  // up is a left turn
      {90, {0, 50}, "[-F]"},
      {90, {-50, 0}, "[++F]"},  // as near either way: the left
      {60, {-50, -60}, "[++F]"},
      {90, {5, 0}, std::nullopt},    // a step would only overshoot it
      {180, {0, 50}, std::nullopt},  // only right and left are reachable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const TurtleSettings settings = rightFromOrigin(c.angle);
    EXPECT_EQ(branchToward(LineTurtle(settings), settings, c.target), c.branch);
  }
}

TEST(LineSegments, GrowingStepByStepEndsWithinAStep) {
  // As the window grows a drag: from the turtle after a command, branch
  // after branch, each from the last one's F.
  for (const double angle : {90.0, 60.0, 25.0, 120.0, 7.5}) {
    for (const LinePoint target : {LinePoint{137, -61}, LinePoint{-80, 95}}) {
      SCOPED_TRACE(angle);
      const TurtleSettings settings = rightFromOrigin(angle);
      std::string word = "FF";
      std::size_t at = 1;
      LineTurtle turtle = turtleAfter(word, at, settings);
      struct Ignore {
        void line(const LinePoint&, const LinePoint&, std::size_t, bool) {}
      } ignore;
      int grown = 0;
      while (std::hypot(turtle.position().x - target.x,
                        turtle.position().y - target.y) > settings.step) {
        const std::optional<std::string> branch =
            branchToward(turtle, settings, target);
        ASSERT_TRUE(branch);
        ASSERT_LT(++grown, 100);
        turtle.feed(std::string_view(*branch).substr(0, branch->size() - 1),
                    ignore);
        word.insert(at + 1, *branch);
        at += branch->size() - 1;
      }
      // The word itself, walked afresh, ends its newest line there.
      const std::vector<LineSegment> segments = traceSegments(word, settings);
      const std::size_t newest = firstSegmentFrom(segments, at);
      ASSERT_LT(newest, segments.size());
      EXPECT_EQ(segments[newest].command, at);
      EXPECT_LE(std::hypot(segments[newest].to.x - target.x,
                           segments[newest].to.y - target.y),
                settings.step);
    }
  }
}

// A drag inserts a branch's segments at any place among the figure's: at
// every place of a small figure, the segment that stood there and every
// one around it, old or new, are found through the index as by a scan.
TEST(LineSegments, TheIndexFindsWhatTheScanFindsAfterAnInsertAnywhere) {
  const std::vector<LineSegment> figure =
      traceSegments("F+F-FF[+F]F-F[-F]F", rightFromOrigin(60));
  TurtleSettings apart = rightFromOrigin(45);
  apart.start = {0, 200};
  const std::vector<LineSegment> branch = traceSegments("[+F-F]F", apart);
  ASSERT_GT(figure.size(), 8U);
  ASSERT_EQ(branch.size(), 3U);
  for (std::size_t at = 0; at <= figure.size(); ++at) {
    SCOPED_TRACE("inserted at " + std::to_string(at));
    std::vector<LineSegment> grown = figure;
    SegmentIndex index(grown);
    grown.insert(grown.begin() + static_cast<std::ptrdiff_t>(at),
                 branch.begin(), branch.end());
    index.inserted(at, branch.size());
    for (std::size_t i = 0; i < grown.size(); ++i) {
      const LinePoint middle{(grown[i].from.x + grown[i].to.x) / 2,
                             (grown[i].from.y + grown[i].to.y) / 2};
      const std::optional<std::size_t> scanned =
          nearestSegment(grown, middle, 1);
      ASSERT_EQ(scanned, std::optional<std::size_t>(i));
      EXPECT_EQ(index.nearest(grown, middle, 1), scanned) << "segment " << i;
    }
  }
}

}  // namespace
}  // namespace sprout
