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

// The view that shows the figure point (300.5, 200.5), the turtle's start,
// at the centre of window pixel (300, 200), scaled by `scale`.
ViewTransform zoomedAboutStart(double scale) {
  ViewTransform view;
  view.zoomAbout(300.5, 200.5, scale);
  return view;
}

TEST(LineFigure, AtEveryZoomThePointerReachesFourWindowPixels) {
  // "F[+F]F" from (300.5, 200.5): the branch's line runs left along y 180.5
  // from x 300.5 to 280.5, 20 figure units above the start; the stem's
  // lines run up along x 300.5.
  struct Case {
    double scale;
    double below;  // window pixels below the branch's line, at its middle
    std::int32_t selection;  // 0: none
  };
  const Case cases[] = {
      {4, 3, 3},    // 0.75 figure units away
      {4, 5, 0},    // 1.25: within 4 units, but not within 4 pixels
      {0.5, 3, 3},  // 6 units away: within 4 pixels
      {0.5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    SCOPED_TRACE(c.below);
    LineFigure figure(linesWith(90, 20), nullptr);
    BranchWalker roots;
    roots.program = "F[+F]F";
    figure.placement(roots.program);
    const ViewTransform view = zoomedAboutStart(c.scale);
    // The pixel whose centre lies `below` pixels under the line's middle.
    const double x = view.windowX(290.5) - 0.5;
    const double y = view.windowY(180.5) + c.below - 0.5;
    figure.draw(nullptr,
                pointerAt(static_cast<int>(std::lround(x)),
                          static_cast<int>(std::lround(y))),
                roots, view);
    EXPECT_EQ(roots.selection, c.selection);
  }
}

TEST(LineFigure, AtEveryZoomADragGrowsToWithinAStepOfThePointer) {
  for (const double scale : {3.0, 0.25}) {
    SCOPED_TRACE(scale);
    LineFigure figure(linesWith(30, 10), nullptr);
    BranchWalker roots;
    roots.program = "FF";
    figure.placement(roots.program);
    roots.selection = 1;
    const ViewTransform view = zoomedAboutStart(scale);
    // A window pixel 150 right of and 120 under the start: at a scale of 3
    // 50 and 40 figure units from it, at a quarter 600 and 480.
    const Input input = pointerAt(450, 320, true);
    for (int frame = 0; frame < 40; ++frame) {
      figure.draw(nullptr, input, roots, view);
    }
    const LinePoint end =
        turtleAfter(roots.program, static_cast<std::size_t>(roots.selection),
                    figure.settings())
            .position();
    EXPECT_LE(
        std::hypot(end.x - view.figureX(450.5), end.y - view.figureY(320.5)),
        10.0);
    ASSERT_NO_FATAL_FAILURE(expectSameSegments(
        figure.segments(), traceSegments(roots.program, figure.settings())));
  }
}

TEST(LineFigure, OnALargeFigureTheLinesADragGrewAreHoveredAtOnce) {
  // 2^13 lines, enough to hover through the index: a square 128 pixels
  // wide up and to the left of the start, drawn 32 times over, and a drag
  // from its first line's end out to the empty right, growing fewer lines
  // than would have the index made again. Hovering the newest grown line
  // then selects it, and the figure's other lines keep their commands.
  std::string word;
  for (int i = 0; i < 8192; ++i) word += i % 64 == 63 ? "F+" : "F";
  LineFigure figure(linesWith(90, 2), nullptr);
  BranchWalker roots;
  roots.program = word;
  figure.placement(roots.program);
  figure.draw(nullptr, pointerAt(0, 0), roots, ViewTransform{});
  ASSERT_GE(figure.segments().size(), LineFigure::kIndexFrom);
  roots.selection = 1;
  for (int frame = 0; frame < 3; ++frame) {
    figure.draw(nullptr, pointerAt(400, 150, true), roots, ViewTransform{});
  }
  const auto newest = static_cast<std::size_t>(roots.selection);
  const std::size_t line = firstSegmentFrom(figure.segments(), newest);
  ASSERT_LT(line, figure.segments().size());
  const LineSegment& grown = figure.segments()[line];
  ASSERT_EQ(grown.command, newest);
  roots.selection = 0;
  // The pixel under the grown line's middle, and one on the first line.
  const double x = (grown.from.x + grown.to.x) / 2;
  const double y = (grown.from.y + grown.to.y) / 2;
  figure.draw(nullptr,
              pointerAt(static_cast<int>(std::floor(x)),
                        static_cast<int>(std::floor(y))),
              roots, ViewTransform{});
  EXPECT_EQ(roots.selection, static_cast<std::int32_t>(newest));
  ASSERT_NO_FATAL_FAILURE(expectSameSegments(
      figure.segments(), traceSegments(roots.program, figure.settings())));
}

// A zoom under a still pointer shows another part of the figure under it:
// the line now there is selected, not the one the pointer was on before.
TEST(LineFigure, AZoomUnderAStillPointerSelectsTheLineNowUnderIt) {
  LineFigure figure(linesWith(90, 20), nullptr);
  BranchWalker roots;
  roots.program = "F[+F]F";
  figure.placement(roots.program);
  // 2 below the branch's line (y 180.5) at a scale of 1.
  const Input still = pointerAt(290, 182);
  figure.draw(nullptr, still, roots, ViewTransform{});
  ASSERT_EQ(roots.selection, 3);
  // Twice as large about (310.5, 158.5): the pointer's pixel centre then
  // shows (300.5, 170.5), on the last line, 10 from every other.
  ViewTransform zoomed;
  zoomed.zoomAbout(310.5, 158.5, 2);
  figure.draw(nullptr, still, roots, zoomed);
  EXPECT_EQ(roots.selection, 5);
  // And back: the branch's line again.
  figure.draw(nullptr, still, roots, ViewTransform{});
  EXPECT_EQ(roots.selection, 3);
}

// The first module's line is hovered like any other, but, as the squares'
// first square, what it selects is none: the branch selected before is
// let go, and a drag from there grows nothing. A word that starts with a
// turn draws its first line with command 1, which is selected.
TEST(LineFigure, TheFirstModuleIsHoveredButNeverSelected) {
  LineFigure figure(linesWith(90, 20), nullptr);
  BranchWalker roots;
  roots.program = "F[+F]F";
  figure.placement(roots.program);
  figure.draw(nullptr, pointerAt(290, 182), roots, ViewTransform{});
  ASSERT_EQ(roots.selection, 3);
  figure.draw(nullptr, pointerAt(300, 195), roots, ViewTransform{});
  EXPECT_EQ(roots.selection, 0);
  for (int frame = 0; frame < 3; ++frame) {
    figure.draw(nullptr, pointerAt(400 + frame * 20, 300, true), roots,
                ViewTransform{});
  }
  EXPECT_EQ(roots.program, "F[+F]F");
  EXPECT_EQ(roots.selection, 0);

  // "+F[+F]F": turned left first, so its first line runs left from the
  // start along y 200.5.
  LineFigure turned(linesWith(90, 20), nullptr);
  BranchWalker turnedRoots;
  turnedRoots.program = "+F[+F]F";
  turned.placement(turnedRoots.program);
  turned.draw(nullptr, pointerAt(290, 198), turnedRoots, ViewTransform{});
  EXPECT_EQ(turnedRoots.selection, 1);
}

}  // namespace
}  // namespace sprout

namespace sprout {
namespace {

// A word whose ! thin its lines: the widths kept while a drag grows it are
// those of the grown word traced afresh, the grown lines in the width where
// they grew.
TEST(LineFigure, ADragKeepsTheWidthsOfTheGrownWord) {
  LineRequest request = linesWith(90, 20);
  request.turtle.parameters = true;
  request.style.width = 4;
  request.style.thinning = 0.5;
  LineFigure figure(request, nullptr);
  BranchWalker roots;
  roots.program = "F!FF[+F]!FF";
  figure.placement(roots.program);
  ASSERT_FALSE(figure.widths().of.empty());
  roots.selection = 2;
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{420, 120}, {100, 350}}) {
    for (int frame = 0; frame < 3; ++frame) {
      figure.draw(nullptr, pointerAt(x, y, true), roots, ViewTransform{});
      LineWidths traced;
      ASSERT_NO_FATAL_FAILURE(expectSameSegments(
          figure.segments(),
          traceSegments(roots.program, figure.settings(), {}, &traced)));
      const std::vector<double>& kept = figure.widths().of;
      ASSERT_EQ(kept.size(), traced.of.size());
      for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(std::isnan(kept[i]) ? std::isnan(traced.of[i])
                                        : kept[i] == traced.of[i])
            << i << ": " << kept[i] << " against " << traced.of[i];
      }
      EXPECT_EQ(figure.widths().widest, traced.widest);
    }
  }
  EXPECT_GE(roots.program.size(), 11U + 6);
  // The second and third lines are 4 * 0.5 wide, and so are the grown.
  EXPECT_EQ(figure.widths().of[1], 2.0);
  EXPECT_EQ(figure.widths().of[3], 2.0);
}

}  // namespace
}  // namespace sprout
