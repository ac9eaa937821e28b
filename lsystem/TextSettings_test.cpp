/*
 * Checks what readTextDrawing() makes of a rule text and the command line's options: whose value
 * wins, which warnings come out, and which Failure is thrown with what message. The tests go
 * through drawingOf(), which splits the text, builds its grammar and by default asks for a
 * picture. The first test also draws, comparing the segments LineTurtle reports with those of a
 * separate turtle built on complex numbers. Where a throw is expected, the line after the call
 * records a failure if it is reached.
 */
#include "lsystem/TextSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "grammar/RuleText.h"
#include "lines/LineTurtle.h"
#include "lsystem/Failure.h"
#include "support/Expand.h"

namespace sprout {
namespace {

// One drawn segment, with y growing downwards.
struct Line {
  LinePoint from;
  LinePoint to;
};

// The receiver that LineTurtle::feed() reports to; it keeps the end points in drawing order and
// ignores the other two arguments.
struct Collect {
  std::vector<Line> lines;
  void line(const LinePoint& from, const LinePoint& to, std::size_t, bool) {
    lines.push_back({from, to});
  }
};

TextDrawing drawingOf(const std::string& text,
                      const std::vector<GivenOption>& given = {},
                      bool picture = true) {
  const RuleText parts = splitRuleText(text);
  PictureRequest pictures;
  // The name only makes the request ask for something, which turns on the check for a drawing that
  // draws nothing. No file is written.
  if (picture) pictures.png = "picture.png";
  return readTextDrawing(parts, grammarOf(parts), given, pictures);
}

using sprout::testing::expand;

// The lines of an arrowhead word, A and B drawing, by a turtle of complex
// numbers in the plane with y up: a turn multiplies the heading by a unit
// number.
std::vector<Line> arrowheadLines(const std::string& word, double angle,
                                 double heading, double step) {
  using Complex = std::complex<double>;
  // The arc cosine of -1 is pi, so this is one degree in radians.
  const double radian = std::acos(-1.0) / 180;
  const Complex left = std::polar(1.0, angle * radian);
  Complex at(0, 0);
  Complex facing = std::polar(1.0, heading * radian);
  std::vector<Line> lines;
  for (const char symbol : word) {
    if (symbol == 'A' || symbol == 'B') {
      const Complex to = at + step * facing;
      // The calculation has y up and the turtle's lines have y down, hence the minus signs. With
      // heading 30 and step 2 the first line runs from (0, 0) to about (1.73, -1).
      lines.push_back({{at.real(), -at.imag()}, {to.real(), -to.imag()}});
      at = to;
    } else if (symbol == '+') {
      facing *= left;
    } else if (symbol == '-') {
      // `left` has length 1, so dividing by it turns back by the same angle and leaves the step's
      // length alone. At angle 60 and heading 30, B-A-B draws at 30, -30 and -90 degrees.
      facing /= left;
    }
  }
  return lines;
}

// Settings for the turtle, the angle, the heading and the letters that
// draw: the lines are those of their definition, and an option given on
// the command line takes the place of the text's.
TEST(TextSettingsTest, TheTextsDrawingIsDrawnAndTheCommandLineOverridesIt) {
  // Uneven on purpose: a sentence before the settings, one CRLF line end, blanks around a name and
  // a value, and an empty line before the rules. None of it may cause a warning.
  const std::string text =
      "The arrowhead, as the books write it.\n"
      "turtle: lines\r\n"
      "angle: 60\n"
      "  heading:  30 \n"
      "step: 2\n"
      "draw: AB\n\n"
      "{A:B-A-B;B:A+B+A;}A\n";
  // Each step turns one letter into three, so five steps give 3^5 = 243 lines to compare.
  const std::string word = expand("A", {{'A', "B-A-B"}, {'B', "A+B+A"}}, 5);
  struct Case {
    const char* name;
    std::vector<GivenOption> given;
    double angle;
    double heading;
  };
  // Each case changes one setting and leaves the rest to the text, so its step of 2 holds
  // throughout. Two headings, 0 then 10, show that options apply in order.
  const std::vector<Case> cases = {
      {"the text's", {}, 60, 30},
      {"an angle over the text's", {{"--angle", "-60"}}, -60, 30},
      {"the last of two", {{"--heading", "0"}, {"--heading", "10"}}, 60, 10},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const TextDrawing drawing = drawingOf(text, test.given);
    EXPECT_TRUE(drawing.warnings.empty());
    ASSERT_TRUE(drawing.lines.lines);
    Collect got;
    LineTurtle turtle(drawing.lines.turtle);
    turtle.feed(word, got);
    const std::vector<Line> want =
        arrowheadLines(word, test.angle, test.heading, 2);
    // Asserted, not just expected, because the loop below indexes both lists by the length of
    // `want`.
    ASSERT_EQ(got.lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      // Turn counts against products of unit numbers: a millionth of a
      // pixel is a wide margin for rounding and a tiny one for a mistake.
      EXPECT_NEAR(got.lines[i].from.x, want[i].from.x, 1e-6);
      EXPECT_NEAR(got.lines[i].from.y, want[i].from.y, 1e-6);
      EXPECT_NEAR(got.lines[i].to.x, want[i].to.x, 1e-6);
      EXPECT_NEAR(got.lines[i].to.y, want[i].to.y, 1e-6);
    }
  }
  // The command line's turtle over the text's: squares, and the line
  // turtle's settings then say nothing.
  const TextDrawing squares = drawingOf(text, {{"--turtle", "squares"}});
  EXPECT_FALSE(squares.lines.lines);
  // Giving --turtle silences the warning about the text's angle, but a picture is still asked for
  // and the word has no a, so this one warning remains.
  EXPECT_EQ(squares.warnings, std::vector<std::string>{
                                  "nothing to draw: the squares turtle moves "
                                  "only with a, and the word never holds one "
                                  "(its letters: A and B); its squares all "
                                  "fall on one; for F and G, turtle: lines"});
}

TEST(TextSettingsTest, AValueItsOptionRefusesIsAnErrorNamingItsLine) {
  struct Case {
    std::string settings;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"angle: x", "line 1: angle needs a number, not 'x'"},
      {"A comment.\nturtle: circles",
       "line 2: turtle needs lines or squares, not 'circles'"},
      {"turtle: lines\n\nstep: -1",
       "line 3: step value '-1' is out of range (more than 0 and at most "
       "1e+06)"},
      {"stroke: red,blu",
       "line 1: stroke needs a colour (a name or #rrggbb), not 'blu'"},
      {"draw: F+",
       "line 1: draw needs letters other than blanks and the turtle's + - | "
       "[ ], not 'F+'"},
      {"heading:", "line 1: heading needs a number, not ''"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.settings);
    try {
      // The command line's own value does not save a bad one of the text.
      drawingOf(test.settings + "\n{F:FF;}F", {{"--turtle", "lines"}});
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      // The fault is in the text, so the status is not that of a usage error. Settings are read
      // before the given options, so --turtle lines comes too late to matter.
      EXPECT_EQ(failure.status, kRuntimeError);
      EXPECT_EQ(failure.message, test.message);
    }
  }
}

TEST(TextSettingsTest, WhatTheTurtleCannotDrawIsSaidOrRefused) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<GivenOption> given;
    bool picture;
    std::vector<std::string> warnings;
  };
  // In the first case both angle and heading belong to the line turtle, yet only the earlier one
  // is named. The cases without a picture or with --draw Y repeat the X and Y text to show what
  // silences its warning.
  const std::vector<Case> cases = {
      {"the line turtle's settings, and squares draw",
       "angle: 60\nheading: 0\n{a:aa;}a",
       {},
       true,
       {"line 1: angle is the line turtle's, and the squares turtle draws "
        "this text: add turtle: lines"}},
      {"squares asked for on the command line",
       "turtle: lines\nangle: 60\n{a:aa;}a",
       {{"--turtle", "squares"}},
       true,
       {}},
      {"lines with nothing to draw",
       "turtle: lines\n{X:-Y;}X",
       {},
       true,
       {"nothing to draw: the line turtle draws with F and G, and the word "
        "never holds one (its letters: X and Y); draw: LETTERS (or --draw) "
        "names the letters that draw"}},
      {"the letters named on the command line",
       "turtle: lines\n{X:-Y;}X",
       {{"--draw", "Y"}},
       true,
       {}},
      {"no picture, nothing said of drawing",
       "turtle: lines\n{X:-Y;}X",
       {},
       false,
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(drawingOf(test.text, test.given, test.picture).warnings,
              test.warnings);
  }
  // The command line's options of the line turtle, or a PDF, while the
  // squares draw: a usage error, as without a text.
  for (const std::vector<GivenOption>& given :
       std::vector<std::vector<GivenOption>>{
           {{"--angle", "30"}}, {{"--turtle", "squares"}, {"--step", "3"}}}) {
    try {
      drawingOf("turtle: squares\n{a:aa;}a", given);
      ADD_FAILURE() << given.back().name << " accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.status, kUsageError);
      // In both lists the last option is the line turtle's, and it is the one the message has to
      // name, not --turtle.
      EXPECT_EQ(failure.message, "option " + given.back().name +
                                     " is the line turtle's: add --turtle "
                                     "lines" +
                                     std::string(kUsageHint));
    }
  }
}

TEST(TextSettingsTest, ASettingsLettersAreReadWithoutTheirBlanks) {
  const TextDrawing drawing =
      drawingOf("turtle: lines\ndraw: A B\nmove: \tX  Y\n{A:AB;}A");
  // Blanks inside the value go too, tabs and double spaces included, not only those at its ends.
  EXPECT_EQ(drawing.lines.turtle.draws, "AB");
  EXPECT_EQ(drawing.lines.turtle.moves, "XY");
  try {
    drawingOf("turtle: lines\ndraw: A +\n{A:AB;}A");
    ADD_FAILURE() << "accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.status, kRuntimeError);
    // The message quotes the value after its blanks are removed: "A +" comes back as 'A+'.
    EXPECT_EQ(failure.message,
              "line 2: draw needs letters other than blanks and the turtle's "
              "+ - | [ ], not 'A+'");
  }
}

TEST(TextSettingsTest, TheLineTurtlesSettingUnderSquaresIsSaidAtItsFirstLine) {
  EXPECT_EQ(
      drawingOf("A comment.\nstep: 2\nwidth: 3\nstep: 4\n{a:aa;}a").warnings,
      std::vector<std::string>{
          "line 2: step is the line turtle's, and the squares turtle "
          "draws this text: add turtle: lines"});
}

}  // namespace
}  // namespace sprout
