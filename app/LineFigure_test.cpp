// The lines document's hover and growth, without pixels (no painter): the
// segments it keeps while a drag grows the word are, bit for bit, those of
// the grown word traced afresh, and the pointer selects as it should.

#include "app/LineFigure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lines/LineSegments.h"

namespace sprout {
namespace {

LineRequest linesWith(double angle, double step) {
  LineRequest request;
  request.lines = true;
  request.turtle.angle = angle;
  request.turtle.step = step;
  return request;
}

Input pointerAt(int x, int y, bool drag = false) {
  Input input;
  input.px = x;
  input.py = y;
  input.drag = drag;
  return input;
}

void expectSameSegments(const std::vector<LineSegment>& kept,
                        const std::vector<LineSegment>& traced) {
  ASSERT_EQ(kept.size(), traced.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept[i].from.x, traced[i].from.x);
    EXPECT_EQ(kept[i].from.y, traced[i].from.y);
    EXPECT_EQ(kept[i].to.x, traced[i].to.x);
    EXPECT_EQ(kept[i].to.y, traced[i].to.y);
    EXPECT_EQ(kept[i].command, traced[i].command);
    EXPECT_EQ(kept[i].depth, traced[i].depth);
    EXPECT_EQ(kept[i].straightOn, traced[i].straightOn);
  }
}

TEST(LineFigure, ADragKeepsTheSegmentsOfTheGrownWord) {
  struct Case {
    const char* word;
    double angle;
    double step;
  };
  // Words whose lines continue straight on across the grown command, with
  // branches and turns after it, and angles that reach few or many headings.
  const Case cases[] = {
      {"FFFF[+FF]-FF", 90, 20}, {"FF+F-F[F[-F]F]FF", 25, 15}, {"F|FF", 60, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    LineFigure figure(linesWith(c.angle, c.step), nullptr);
    BranchWalker roots;
    roots.program = c.word;
    figure.placement(roots.program);
    roots.selection = 1;
    // The pointer wanders, a few frames at each place, as a hand drags.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{420, 120}, {100, 350}, {520, 380}}) {
      for (int frame = 0; frame < 3; ++frame) {
        figure.draw(nullptr, pointerAt(x, y, true), roots, ViewTransform{});
        ASSERT_NO_FATAL_FAILURE(expectSameSegments(
            figure.segments(),
            traceSegments(roots.program, figure.settings())));
      }
      // The newest line ends within a step of the pointer's pixel centre.
      const LinePoint end =
          turtleAfter(roots.program, static_cast<std::size_t>(roots.selection),
                      figure.settings())
              .position();
      EXPECT_LE(std::hypot(end.x - (x + 0.5), end.y - (y + 0.5)), c.step);
    }
    // At least a branch of 3 bytes or more toward each of the three places.
    EXPECT_GE(roots.program.size(), std::string(c.word).size() + 9);
  }
}

TEST(LineFigure, ThePointerSelectsTheNearestLinesCommandButNeverTheFirst) {
  // From (300.5, 200.5) up: F to y 180.5, then [+F] left to x 280.5, then F
  // up to y 160.5.
  LineFigure figure(linesWith(90, 20), nullptr);
  BranchWalker roots;
  roots.program = "F[+F]F";
  figure.placement(roots.program);
  struct Step {
    int x, y;
    bool drag;
    std::int32_t selection;  // after the frame
  };
  const Step steps[] = {
      {300, 195, false, 0},  // on the first line: never selected
      {290, 182, false, 3},  // 1.5 below the branch's line
      {200, 300, false, 3},  // far from every line: the selection holds
      {300, 165, false, 5},  // on the last line
      // Dragging near the branch's line selects nothing else: the last
      // line grows "[++F]" down toward the pointer, and its F is selected.
      {290, 182, true, 9},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.y);
    figure.draw(nullptr, pointerAt(step.x, step.y, step.drag), roots,
                ViewTransform{});
    EXPECT_EQ(roots.selection, step.selection);
  }
  EXPECT_EQ(roots.program, "F[+F]F[++F]");
  // Through a view, the pointer hovers where the lines are shown.
  roots.selection = 0;
  ViewTransform shifted;
  shifted.left = 40;
  shifted.top = -30;
  figure.draw(nullptr, pointerAt(290 + 40, 182 - 30), roots, shifted);
  EXPECT_EQ(roots.selection, 3);
}

}  // namespace
}  // namespace sprout
