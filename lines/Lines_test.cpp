#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "lines/LineBlocks.h"
#include "lines/LineCanvas.h"
#include "lines/LineStyle.h"
#include "lines/LineTurtle.h"
#include "support/Expand.h"
#include "support/Png.h"

namespace sprout {
namespace {

struct Line {
  LinePoint from;
  LinePoint to;
  std::size_t depth;
  bool straightOn;
};

struct Collect {
  std::vector<Line> lines;
  std::vector<LinePoint> dots;
  void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
            bool straightOn) {
    lines.push_back({from, to, depth, straightOn});
  }
  void dot(const LinePoint& low, const LinePoint& high, std::size_t /*depth*/) {
    dots.push_back({(low.x + high.x) / 2, (low.y + high.y) / 2});
  }
};

using sprout::testing::expand;

// The lines of the word from the definition of the turtle, in the plane
// turned upside down: a position and a heading as complex numbers, a turn a
// multiplication by a unit number, y up; the y of every point is negated at
// the end. A line is straight on when the byte before it, inert ones aside,
// drew one too.
std::vector<Line> reference(const std::string& word, double angle,
                            double heading, double step, LinePoint start) {
  using Complex = std::complex<double>;
  const double radian = std::acos(-1.0) / 180;
  const Complex left = std::polar(1.0, angle * radian);
  Complex at(start.x, -start.y);
  Complex facing = std::polar(1.0, heading * radian);
  std::vector<std::pair<Complex, Complex>> saved;
  std::vector<Line> lines;
  bool drew = false;
  const auto point = [](Complex z) { return LinePoint{z.real(), -z.imag()}; };
  for (const char symbol : word) {
    if (symbol == 'F' || symbol == 'G') {
      lines.push_back(
          {point(at), point(at + step * facing), saved.size(), drew});
    }
    if (std::string_view("FGfg+-|[]").find(symbol) != std::string_view::npos) {
      drew = symbol == 'F' || symbol == 'G';
    }
    if (symbol == 'F' || symbol == 'G' || symbol == 'f' || symbol == 'g') {
      at += step * facing;
    } else if (symbol == '+') {
      facing *= left;
    } else if (symbol == '-') {
      facing /= left;
    } else if (symbol == '|') {
      facing = -facing;
    } else if (symbol == '[') {
      saved.emplace_back(at, facing);
    } else if (symbol == ']' && !saved.empty()) {
      at = saved.back().first;
      facing = saved.back().second;
      saved.pop_back();
    }
  }
  return lines;
}

struct Classic {
  const char* name;
  std::map<char, std::string> rules;
  std::string axiom;
  int steps;
  double angle;
  double heading;
};

// The classics at small depths, a word of every symbol the turtle reads, an
// unmatched ] and inert bytes among them, and a heading that comes back to
// the same slot of the turtle's cache of directions, 256 turns on.
const std::vector<Classic>& classics() {
  static const std::vector<Classic> table = {
      {"koch", {{'F', "F+F--F+F"}}, "F", 4, 60, 0},
      {"dragon", {{'X', "X+YF+"}, {'Y', "-FX-Y"}}, "FX", 8, 90, 90},
      {"plant", {{'X', "F+[[X]-X]-F[-FX]+X"}, {'F', "FF"}}, "X", 4, 25, 65},
      {"sierpinski", {{'F', "F-G+F+G-F"}, {'G', "GG"}}, "F-G-G", 4, 120, 0},
      {"weed", {{'F', "F[+F]F[-F]F"}}, "F", 3, 25.7, 90},
      {"every symbol",
       {},
       "]FfG+gF|F-xF[F[+G]|F]F]g+++F--F[f]a--F[[--F]",
       0,
       33.3,
       -17},
      {"256 turns", {}, std::string(256, '+') + "F-F", 0, 1, 90},
  };
  return table;
}

TEST(LineTurtleTest, TheClassicsDrawTheLinesOfTheirDefinition) {
  const LinePoint start{300.5, 200.5};
  const double step = 7;
  for (const Classic& classic : classics()) {
    SCOPED_TRACE(classic.name);
    const std::string word =
        expand(classic.axiom, classic.rules, classic.steps);
    const std::vector<Line> want =
        reference(word, classic.angle, classic.heading, step, start);
    Collect got;
    LineTurtle turtle({classic.angle, step, classic.heading, start});
    turtle.feed(word, got);
    ASSERT_EQ(got.lines.size(), want.size());
    ASSERT_FALSE(want.empty());
    // Both sides round differently (turn counts against products of unit
    // numbers): a millionth of a pixel after thousands of lines of 7 pixels
    // is a wide margin for double rounding and a tiny one for any mistake.
    constexpr double kTolerance = 1e-6;
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got.lines[i].from.x, want[i].from.x, kTolerance);
      EXPECT_NEAR(got.lines[i].from.y, want[i].from.y, kTolerance);
      EXPECT_NEAR(got.lines[i].to.x, want[i].to.x, kTolerance);
      EXPECT_NEAR(got.lines[i].to.y, want[i].to.y, kTolerance);
      EXPECT_EQ(got.lines[i].depth, want[i].depth);
      EXPECT_EQ(got.lines[i].straightOn, want[i].straightOn);
      if (got.lines[i].straightOn) {
        EXPECT_EQ(got.lines[i].from.x, got.lines[i - 1].to.x);
        EXPECT_EQ(got.lines[i].from.y, got.lines[i - 1].to.y);
      }
    }
  }
}

TEST(LineTurtleTest, PiecesChangeNothingAndHeadingsRepeatToTheBit) {
  const std::string word = expand("F", {{'F', "F+F--F+F"}}, 6);
  Collect whole;
  LineTurtle one({60, 3, 0, {}});
  one.feed(word, whole);
  Collect pieces;
  LineTurtle many({60, 3, 0, {}});
  for (std::size_t at = 0; at < word.size(); at += 5) {
    many.feed(std::string_view(word).substr(at, 5), pieces);
  }
  ASSERT_EQ(whole.lines.size(), pieces.lines.size());
  for (std::size_t i = 0; i < whole.lines.size(); ++i) {
    ASSERT_EQ(whole.lines[i].to.x, pieces.lines[i].to.x);
    ASSERT_EQ(whole.lines[i].to.y, pieces.lines[i].to.y);
  }
  // Six turns of 60 degrees and back: the same direction, bit for bit, so
  // the closed hexagon ends exactly where it started in x.
  Collect hexagon;
  LineTurtle turtle({60, 5, 0, {}});
  turtle.feed("F+F+F+F+F+F+F", hexagon);
  EXPECT_EQ(hexagon.lines[6].to.x - hexagon.lines[6].from.x,
            hexagon.lines[0].to.x - hexagon.lines[0].from.x);
  EXPECT_EQ(hexagon.lines[6].to.y - hexagon.lines[6].from.y,
            hexagon.lines[0].to.y - hexagon.lines[0].from.y);
}

// Modules with parameters, fed in pieces that split them, against a turtle
// of complex numbers walking the same moves as written out here.
TEST(LineTurtleTest, ParametersSetLengthsAndTurns) {
  const std::string word =
      "F(10)+(30)F(5)[-(45)G(2.5,9)]f(3)F!(2)&(10)F(1)|F(2)+F";
  struct Move {
    char kind;  // d draws, m moves, t turns by `by`, u turns around
    double by;
  };
  const std::vector<Move> moves = {
      {'d', 10},  {'t', 30}, {'d', 5},  {'[', 0}, {'t', -45},
      {'d', 2.5}, {']', 0},  {'m', 3},  {'d', 7}, {'d', 1},
      {'u', 0},   {'d', 2},  {'t', 90}, {'d', 7},
  };
  using Complex = std::complex<double>;
  const double radian = std::acos(-1.0) / 180;
  Complex at(0, 0);
  Complex facing = std::polar(1.0, 90 * radian);
  std::vector<std::pair<Complex, Complex>> saved;
  std::vector<Line> expected;
  for (const Move& move : moves) {
    switch (move.kind) {
      case 'd':
      case 'm': {
        const Complex from = at;
        at += move.by * facing;
        if (move.kind == 'd') {
          expected.push_back({{from.real(), -from.imag()},
                              {at.real(), -at.imag()},
                              saved.size(),
                              false});
        }
        break;
      }
      case 't':
        facing *= std::polar(1.0, move.by * radian);
        break;
      case 'u':
        facing = -facing;
        break;
      case '[':
        saved.emplace_back(at, facing);
        break;
      default:
        std::tie(at, facing) = saved.back();
        saved.pop_back();
        break;
    }
  }
  TurtleSettings settings{90, 7, 90, {}};
  settings.parameters = true;
  LineTurtle turtle(settings);
  Collect drawn;
  for (std::size_t piece = 0; piece < word.size(); piece += 3) {
    turtle.feed(std::string_view(word).substr(piece, 3), drawn);
  }
  turtle.finish(drawn);
  ASSERT_EQ(drawn.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(drawn.lines[i].from.x, expected[i].from.x, 1e-9) << i;
    EXPECT_NEAR(drawn.lines[i].from.y, expected[i].from.y, 1e-9) << i;
    EXPECT_NEAR(drawn.lines[i].to.x, expected[i].to.x, 1e-9) << i;
    EXPECT_NEAR(drawn.lines[i].to.y, expected[i].to.y, 1e-9) << i;
    EXPECT_EQ(drawn.lines[i].depth, expected[i].depth) << i;
  }
}

// The width of each line as the turtle's width() calls leave it, worked
// out by hand for each word: !(w) sets it, ! alone thins the width in use
// (the style's at the branch depth when none is set), ] restores the one
// saved with [, and a plain word's ! is no command.
TEST(LineTurtleTest, BangSetsTheWidthOfTheLinesThatFollow) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  struct Widths {
    double now = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> of;
    std::vector<bool> straightOn;
    int calls = 0;
    void line(const LinePoint&, const LinePoint&, std::size_t, bool straight) {
      of.push_back(now);
      straightOn.push_back(straight);
    }
    void width(double pixels) {
      now = pixels;
      ++calls;
    }
  };
  struct Case {
    const char* word;
    bool parameters;
    double width;
    double thinning;
    std::vector<double> widths;
    int calls;
  };
  const std::vector<Case> cases = {
      {"F!(3)F[!(5)F]F", true, 1, 1, {none, 3, 5, 3}, 3},
      {"F[!(2)F]F", true, 1, 1, {none, 2, none}, 2},
      {"!(3)!(3)F", true, 1, 1, {3}, 1},
      {"!F[!F]!F", true, 4, 0.5, {2, 1, 1}, 4},
      {"[[!F]]F", true, 4, 0.5, {0.5, none}, 2},
      {"!F", true, 4, 1, {4}, 1},
      {"!(-2)F!(nan)F", true, 1, 1, {0, 0}, 1},
      {"F!(3)F", false, 1, 1, {none, none}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TurtleSettings settings{90, 10, 90, {}};
    settings.parameters = c.parameters;
    settings.width = c.width;
    settings.thinning = c.thinning;
    LineTurtle turtle(settings);
    Widths drawn;
    turtle.feed(c.word, drawn);
    turtle.finish(drawn);
    ASSERT_EQ(drawn.of.size(), c.widths.size());
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      if (std::isnan(c.widths[i])) {
        EXPECT_TRUE(std::isnan(drawn.of[i])) << i << ": " << drawn.of[i];
      } else {
        EXPECT_EQ(drawn.of[i], c.widths[i]) << i;
      }
    }
    EXPECT_EQ(drawn.calls, c.calls);
  }
  // A line of a new width does not continue the one before it; the width
  // changes nothing else.
  TurtleSettings settings{90, 10, 90, {}};
  settings.parameters = true;
  Widths bang;
  LineTurtle turtle(settings);
  turtle.feed("FF!(2)F", bang);
  turtle.finish(bang);
  EXPECT_EQ(bang.straightOn, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(turtle.position().y, -30);
}

TEST(LineTurtleTest, AnglesPastAFullTurnTurnByTheirRemainder) {
  // 1e308 degrees twice over is no number: the turtle turns by what is left
  // of an angle after its full turns, which fmod finds exactly, so the
  // lines are those of the remainder to the bit, and finite.
  const std::string word = "F+F+F-F|F--F[+++F]F";
  for (const double angle : {1e308, -1e308, 1e20, 780.0, -420.5}) {
    SCOPED_TRACE(angle);
    for (const double heading : {90.0, 1e308}) {
      Collect huge;
      LineTurtle big({angle, 5, heading, {10, 20}});
      big.feed(word, huge);
      Collect small;
      LineTurtle reduced(
          {std::fmod(angle, 360.0), 5, std::fmod(heading, 360.0), {10, 20}});
      reduced.feed(word, small);
      ASSERT_EQ(huge.lines.size(), small.lines.size());
      for (std::size_t i = 0; i < huge.lines.size(); ++i) {
        ASSERT_TRUE(std::isfinite(huge.lines[i].to.x) &&
                    std::isfinite(huge.lines[i].to.y));
        EXPECT_EQ(huge.lines[i].to.x, small.lines[i].to.x);
        EXPECT_EQ(huge.lines[i].to.y, small.lines[i].to.y);
      }
    }
  }
}

// The classic's word as blocks see it: its axiom as the branch, rewritten
// its steps deep.
LineProduction productionOf(const Classic& classic) {
  LineProduction production;
  for (const auto& [symbol, replacement] : classic.rules) {
    production.rewritten[static_cast<unsigned char>(symbol)] = true;
    production.replacement[static_cast<unsigned char>(symbol)] = replacement;
  }
  production.branch = classic.axiom;
  production.levels = static_cast<std::uint64_t>(classic.steps);
  return production;
}

// Blocks opened all the way down draw the turtle's lines, in its order, at
// its depths, within the rounding of positions summed block by block; the
// box of the figure is that of the turtle's lines; and blocks under a pixel
// become dots, each inside the box, far fewer than the lines.
TEST(LineBlocksTest, BlocksDrawTheTurtlesLinesAndTheirBox) {
  const LinePoint start{300.5, 200.5};
  for (const Classic& classic : classics()) {
    SCOPED_TRACE(classic.name);
    const TurtleSettings settings{classic.angle, 7, classic.heading, start};
    const std::optional<LineBlocks> blocks =
        LineBlocks::plan(productionOf(classic), settings);
    ASSERT_TRUE(blocks.has_value());
    Collect want;
    LineBounds exact;
    LineTurtle turtle(settings);
    const std::string word =
        expand(classic.axiom, classic.rules, classic.steps);
    turtle.feed(word, want);
    LineTurtle(settings).feed(word, exact);
    EXPECT_EQ(blocks->lines(), static_cast<double>(want.lines.size()));

    LineBox everywhere;
    everywhere.add({-1e9, -1e9});
    everywhere.add({1e9, 1e9});
    Collect got;
    blocks->draw(got, everywhere, 0);
    ASSERT_EQ(got.lines.size(), want.lines.size());
    EXPECT_TRUE(got.dots.empty());
    constexpr double kTolerance = 1e-9;
    for (std::size_t i = 0; i < want.lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got.lines[i].from.x, want.lines[i].from.x, kTolerance);
      EXPECT_NEAR(got.lines[i].from.y, want.lines[i].from.y, kTolerance);
      EXPECT_NEAR(got.lines[i].to.x, want.lines[i].to.x, kTolerance);
      EXPECT_NEAR(got.lines[i].to.y, want.lines[i].to.y, kTolerance);
      EXPECT_EQ(got.lines[i].depth, want.lines[i].depth);
    }

    const LineBounds bounds = blocks->bounds();
    EXPECT_NEAR(bounds.low().x, exact.low().x, kTolerance);
    EXPECT_NEAR(bounds.low().y, exact.low().y, kTolerance);
    EXPECT_NEAR(bounds.high().x, exact.high().x, kTolerance);
    EXPECT_NEAR(bounds.high().y, exact.high().y, kTolerance);

    // 30-pixel dots: none outside the box, none past the view.
    Collect coarse;
    LineBox view;
    view.add(exact.low());
    view.add({(exact.low().x + exact.high().x) / 2, exact.high().y});
    blocks->draw(coarse, view, 30);
    if (classic.steps >= 3) {
      EXPECT_LT(coarse.dots.size() + coarse.lines.size(),
                want.lines.size() / 2);
    }
    for (const LinePoint& dot : coarse.dots) {
      EXPECT_GE(dot.x, exact.low().x - 30);
      EXPECT_LE(dot.x, (exact.low().x + exact.high().x) / 2 + 30);
      EXPECT_GE(dot.y, exact.low().y);
      EXPECT_LE(dot.y, exact.high().y);
    }
  }
}

TEST(LineBlocksTest, WordsThatAreNotBlocksAreRefused) {
  // A rewritten bracket, a replacement that closes a branch it did not
  // open, one that leaves one open, and levels past the limit.
  const struct {
    const char* name;
    char symbol;
    const char* replacement;
    std::uint64_t levels;
  } cases[] = {{"bracket", '[', "[+", 2},
               {"closes", 'F', "F]F", 2},
               {"opens", 'F', "F[F", 2},
               {"deep", 'F', "FF", LineBlocks::kMaxLevels + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineProduction production;
    production.rewritten[static_cast<unsigned char>(c.symbol)] = true;
    production.replacement[static_cast<unsigned char>(c.symbol)] =
        c.replacement;
    production.branch = "F[+F]F";
    production.levels = c.levels;
    EXPECT_FALSE(LineBlocks::plan(production, {}).has_value());
  }
}

// Letters named to draw and move behave as F and f do, bit for bit; the
// default ones then do nothing, a letter named for both draws, and the
// turtle's own commands cannot be renamed away.
TEST(LineTurtleTest, TheLettersThatDrawAndMoveAreTheSettings) {
  struct Case {
    const char* name;
    std::string draws;
    std::string moves;
    std::string word;
    std::string asDefault;  // the same figure in F and f
  };
  const std::string arrowhead =
      expand("A", {{'A', "B-A-B"}, {'B', "A+B+A"}}, 4);
  std::string arrowheadInF = arrowhead;
  std::replace(arrowheadInF.begin(), arrowheadInF.end(), 'A', 'F');
  std::replace(arrowheadInF.begin(), arrowheadInF.end(), 'B', 'F');
  const std::vector<Case> cases = {
      {"arrowhead", "AB", "fg", arrowhead, arrowheadInF},
      {"moves renamed", "FG", "m", "FmF+mFfgF", "FfF+fFxxF"},
      {"F and G no longer draw", "X", "", "FXGf+X", "xFxx+F"},
      {"in both, a letter draws", "Ff", "f", "FfF", "FFF"},
      {"commands stay", "F+[", "-]", "F+F[F-F]F", "F+F[F-F]F"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TurtleSettings renamed{60, 3, 0, {10, 20}};
    renamed.draws = test.draws;
    renamed.moves = test.moves;
    Collect got;
    LineTurtle turtle(renamed);
    turtle.feed(test.word, got);
    Collect want;
    LineTurtle plain({60, 3, 0, {10, 20}});
    plain.feed(test.asDefault, want);
    ASSERT_EQ(got.lines.size(), want.lines.size());
    ASSERT_FALSE(want.lines.empty());
    for (std::size_t i = 0; i < want.lines.size(); ++i) {
      EXPECT_EQ(got.lines[i].from.x, want.lines[i].from.x);
      EXPECT_EQ(got.lines[i].from.y, want.lines[i].from.y);
      EXPECT_EQ(got.lines[i].to.x, want.lines[i].to.x);
      EXPECT_EQ(got.lines[i].to.y, want.lines[i].to.y);
      EXPECT_EQ(got.lines[i].depth, want.lines[i].depth);
      EXPECT_EQ(got.lines[i].straightOn, want.lines[i].straightOn);
    }
  }
}

TEST(LineStyleTest, ColoursAreNamesOrHex) {
  struct Case {
    const char* text;
    bool valid;
    Rgb rgb;
  };
  const Case cases[] = {
      {"black", true, {0, 0, 0}},
      {"White", true, {255, 255, 255}},
      {"forestgreen", true, {0x22, 0x8B, 0x22}},
      {"#1a2B3c", true, {0x1A, 0x2B, 0x3C}},
      {"#f80", true, {0xFF, 0x88, 0x00}},
      {"", false, {}},
      {"#", false, {}},
      {"#12345", false, {}},
      {"#1234567", false, {}},
      {"#12345g", false, {}},
      {"blu", false, {}},
      {"red ", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Rgb> got = parseColour(c.text);
    ASSERT_EQ(got.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(*got, c.rgb);
    }
  }
}

TEST(LineStyleTest, DeeperBranchesTakeTheNextColourAndThin) {
  LineStyle style;
  style.width = 4;
  style.strokes = {{1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(style.penIndex(0), 0U);
  EXPECT_EQ(style.penIndex(1), 1U);
  EXPECT_EQ(style.penIndex(7), 1U);
  EXPECT_EQ(style.pen(style.penIndex(7)).colour, (Rgb{2, 0, 0}));
  EXPECT_EQ(style.pen(1).width, 4);
  style.thinning = 0.5;
  EXPECT_EQ(style.penIndex(7), 7U);
  EXPECT_EQ(style.pen(3).width, 0.5);
  EXPECT_EQ(style.penIndex(1000), LineStyle::kDeepest);
}

class LineCanvasTest : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }

  // The picture of `word` from `start`, drawn on a canvas of `area`.
  testing::PngImage draw(const std::string& word, const LineArea& area,
                         const LineStyle& style, LinePoint start, double step,
                         double angle = 90) {
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    {
      LineCanvas canvas(LineFormat::kPng, out, area, style);
      LineTurtle turtle({angle, step, 0, start});
      turtle.feed(word, canvas);
      canvas.finish();
    }
    std::fclose(out);
    return testing::readPng(path_);
  }

  std::string path_ = "lines_test_" + std::to_string(::getpid()) + ".png";
};

TEST_F(LineCanvasTest, LinesShowInTheirColourOnTheBackground) {
  // A square of side 40 from (20.5, 60.5), right then up, lines 3 wide; a
  // second, thinner square inside it only through a branch.
  LineStyle style;
  style.width = 3;
  style.strokes = {{200, 10, 20}, {0, 0, 255}};
  style.background = {250, 240, 230};
  const testing::PngImage image = draw("FFFF+FFFF+FFFF+FFFF[+f+f-FF+FF+FF+FF]",
                                       {0, 0, 80, 70}, style, {20.5, 60.5}, 10);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 80);
  EXPECT_EQ(image.height, 70);
  const unsigned char stroke[3] = {200, 10, 20};
  const unsigned char inner[3] = {0, 0, 255};
  const unsigned char background[3] = {250, 240, 230};
  // Middles of the four sides, where the line covers the whole pixel.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {40, 60}, {60, 40}, {40, 20}, {20, 40}}) {
    EXPECT_TRUE(image.is(x, y, stroke)) << x << "," << y;
  }
  // The inner square, 20 wide from (30.5, 50.5).
  EXPECT_TRUE(image.is(40, 50, inner));
  EXPECT_TRUE(image.is(30, 40, inner));
  // Far from every line: between the squares, at the centre, outside.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {25, 55}, {40, 40}, {5, 5}, {79, 69}, {70, 40}, {40, 66}}) {
    EXPECT_TRUE(image.is(x, y, background)) << x << "," << y;
  }
}

TEST_F(LineCanvasTest, AnAreaPastTheLimitIsScaledDownWithLinesStillShown) {
  // 20,000 pixels of line to the right: the canvas keeps its proportions at
  // 8192 wide, and the line, a pixel wide there, still shows.
  LineStyle style;
  const LineArea area{0, 0, 20000, 100};
  std::FILE* out = std::fopen(path_.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  {
    LineCanvas canvas(LineFormat::kPng, out, area, style);
    EXPECT_TRUE(canvas.scaled());
    EXPECT_EQ(canvas.width(), 8192);
    EXPECT_EQ(canvas.height(), 41);  // 100 * 8192 / 20000, rounded up
    // Lines with moves between: a path of many pieces.
    LineTurtle turtle({90, 2, 0, {0, 50}});
    std::string word;
    for (int i = 0; i < 5000; ++i) word += "Ff";
    turtle.feed(word, canvas);
    canvas.finish();
  }
  std::fclose(out);
  const testing::PngImage image = testing::readPng(path_);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 8192);
  for (const int x : {100, 4000, 8000}) {
    EXPECT_LT(image.pixel(x, 20)[0], 128) << x;
    EXPECT_EQ(image.pixel(x, 5)[0], 255) << x;
  }
}

TEST_F(LineCanvasTest, AScaledDownCanvasHoldsTheWholeArea) {
  // One line across the whole width of each area, along its middle: the
  // scaled canvas is the area's proportions rounded up, and the line shows
  // from one end to the other, wherever the area starts and however far
  // its sides reach past 64 bits once multiplied by the limit.
  struct Case {
    const char* name;
    LineArea area;
    LinePoint start;
    std::int64_t width;
    std::int64_t height;
  };
  const Case cases[] = {
      {"starting far from 0",
       {-20000, -50, 20000, 100},
       {-20000, 0.5},
       8192,
       41},
      {"just past the limit", {0, 0, 8193, 100}, {0, 50.5}, 8192, 100},
      // 2^51 wide, 2^64 times the limit, and 2^51 / 8192 = 2^38 high: a
      // canvas one pixel high, the line in the middle of that row.
      {"of 2^51 pixels",
       {0, -137438953472.0, std::int64_t{1} << 51, std::int64_t{1} << 38},
       {0, 0},
       8192,
       1},
  };
  LineStyle style;
  style.width = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    {
      LineCanvas canvas(LineFormat::kPng, out, c.area, style);
      EXPECT_TRUE(canvas.scaled());
      EXPECT_EQ(canvas.width(), c.width);
      EXPECT_EQ(canvas.height(), c.height);
      LineTurtle turtle({90, static_cast<double>(c.area.width), 0, c.start});
      turtle.feed("F", canvas);
      canvas.finish();
    }
    std::fclose(out);
    const testing::PngImage image = testing::readPng(path_);
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const int row = static_cast<int>(c.height / 2);
    for (const int x : {0, 100, 4096, 8191}) {
      EXPECT_LT(image.pixel(x, row)[0], 128) << x;
    }
  }
}

TEST_F(LineCanvasTest, LinesFarOutsideShowOnlyWhereTheyCross) {
  // Cairo strokes a slanting line of more than about 2^18 pixels in a wrong
  // direction, and its points reach 2^23: lines of 10^6 pixels twenty times
  // over, 30 degrees up, must show as the short line along them does, and
  // the lines that turn far away must not show at all.
  LineStyle style;
  const LineArea area{0, 0, 600, 400};
  const testing::PngImage far =
      draw("+FFFFFFFFFFFFFFFFFFFF++++FFFFFFFFFFFFFFFFFFFF", area, style,
           {300.5, 200.5}, 1e6, 30);
  const testing::PngImage near =
      draw("+F", area, style, {300.5, 200.5}, 500, 30);
  ASSERT_TRUE(far.ok && near.ok);
  int differ = 0;
  int most = 0;
  for (std::size_t i = 0; i < far.rgb.size(); ++i) {
    const int d = std::abs(far.rgb[i] - near.rgb[i]);
    most = std::max(most, d);
    differ += d > 16 ? 1 : 0;
  }
  // The two lines are cut at different places: their edges may differ by
  // rounding, by a few levels (8 at most, measured) where a wrong line
  // would differ by all of them.
  EXPECT_EQ(differ, 0) << "largest difference " << most;
}

TEST(LineCanvasFullDeviceTest, AFailedWriteIsThrownByFinish) {
  // Unbuffered, so that every write Cairo makes fails at once rather than
  // when the stream is closed, which the canvas's owner would report in
  // its place.
  for (const LineFormat format :
       {LineFormat::kPng, LineFormat::kSvg, LineFormat::kPdf}) {
    SCOPED_TRACE(static_cast<int>(format));
    std::FILE* out = std::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0);
    try {
      LineCanvas canvas(format, out, {0, 0, 60, 40}, {});
      LineTurtle turtle({90, 5, 0, {10.5, 10.5}});
      turtle.feed("F+F+F+F", canvas);
      canvas.finish();
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), ENOSPC) << error.what();
    }
    std::fclose(out);
  }
}

TEST(LineBoundsTest, FitsEveryLineWithItsWidthAndMargin) {
  LineBounds bounds;
  EXPECT_TRUE(bounds.empty());
  const LineArea none = bounds.withMargin(8, 2, {10.5, 20.5});
  EXPECT_EQ(none.left, 1);
  EXPECT_EQ(none.top, 11);
  EXPECT_EQ(none.width, 19);
  EXPECT_EQ(none.height, 19);
  LineTurtle turtle({90, 10, 0, {0.5, 0.5}});
  turtle.feed("FF+F+fF-F", bounds);
  // Lines from x 0.5 to 20.5 and y -19.5 to 0.5 (the move draws nothing
  // but the line after it does), 2 wide, margin 8: 9 on every side.
  const LineArea area = bounds.withMargin(8, 2, {});
  EXPECT_EQ(area.left, -9);
  EXPECT_EQ(area.top, -29);
  EXPECT_EQ(area.width, 39);
  EXPECT_EQ(area.height, 39);
  // FF is one run, then F, F, F after turns and a move.
  EXPECT_EQ(bounds.runs(), 4U);
}

TEST(LineBoundsTest, AFigurePastWhatCanBeDrawnIsRefused) {
  // 2^53 pixels and more, where doubles no longer count whole pixels.
  const LinePoint ends[][2] = {{{0, 0}, {kMaxSide, 0}},
                               {{0, -kMaxSide}, {0, 0}},
                               {{-1e300, 0}, {1e300, 1}}};
  for (const auto& line : ends) {
    LineBounds bounds;
    bounds.line(line[0], line[1], 0, false);
    EXPECT_THROW(bounds.withMargin(8, 1, {}), std::range_error);
  }
  // 2^51, where doubles still hold half pixels: 8.5 on either side.
  LineBounds large;
  large.line({0, 0}, {kMaxSide / 4, 0}, 0, false);
  EXPECT_EQ(large.withMargin(8, 1, {}).width,
            static_cast<std::int64_t>(kMaxSide / 4) + 18);
}

// The scale that fills a side: the binding side's span, with the margins
// and the lines' width, a pixel short of it; up and down alike; nothing to
// fill for no lines or a point.
TEST(LineBoundsTest, TheFillScaleFillsTheBindingSide) {
  struct Case {
    const char* name;
    std::vector<LinePoint> points;
    double scale;
  };
  // Room: 2 x 8 of margin, 2 of width, 1 of rounding.
  const std::vector<Case> cases = {
      {"no lines", {}, 1},
      {"a point", {{3, 4}, {3, 4}}, 1},
      {"wide", {{0, 0}, {0.5, 0.25}}, (600.0 - 19) / 0.5},
      {"tall", {{0, 0}, {0.5, 0.5}}, (400.0 - 19) / 0.5},
      {"a vertical line", {{7, -100}, {7, 900}}, (400.0 - 19) / 1000},
      {"a point off by the sine's rounding", {{0, 0}, {1e-300, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineBounds bounds;
    for (const LinePoint& p : c.points) bounds.add(p);
    const double scale = bounds.fillScale(8, 2, 600, 400);
    EXPECT_EQ(scale, c.scale == 1 ? 1 : c.scale * (1 - 1e-9));
  }
}

}  // namespace
}  // namespace sprout
