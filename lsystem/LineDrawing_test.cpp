#include "lsystem/LineDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"
#include "lines/LineCanvas.h"
#include "lsystem/Failure.h"
#include "support/Pieces.h"
#include "support/Png.h"
#include "support/TempFolder.h"

namespace sprout {
namespace {

using testing::inPieces;
using testing::readFile;

// Cairo numbers the surfaces of a process in its SVG ids: two pictures
// drawn by one process differ there alone.
std::string withoutSurfaceIds(std::string text) {
  const std::string id = "id=\"surface";
  for (std::size_t at = text.find(id); at != std::string::npos;
       at = text.find(id, at + 1)) {
    const std::size_t digits = at + id.size();
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    text.erase(digits, end - digits);
  }
  return text;
}

// The word after `steps` rewrites of every F by `rule`.
std::string grown(const std::string& rule, const std::string& axiom,
                  int steps) {
  std::string word = axiom;
  for (int step = 0; step < steps; ++step) {
    std::string next;
    for (const char c : word) next += c == 'F' ? rule : std::string(1, c);
    word = next;
  }
  return word;
}

class LineDrawingTest : public ::testing::Test {
 protected:
  LineDrawingTest() { lines_.lines = true; }

  std::vector<std::string> listing() const { return dir_.listing(); }

  // Draws into NAME.png, NAME.svg and NAME.pdf; returns the notes.
  std::string draw(const WordWalk& word, const std::string& name, bool fit) {
    PictureRequest pictures;
    pictures.png = path(name + ".png");
    pictures.svg = path(name + ".svg");
    pictures.pdf = path(name + ".pdf");
    pictures.fit = fit;
    std::ostringstream notes;
    drawLinePictures(word, pictures, lines_, notes);
    return notes.str();
  }
  std::string path(const std::string& name) const { return dir_.path(name); }

  testing::TempFolder dir_{"line_drawing_test"};
  LineRequest lines_;
};

TEST_F(LineDrawingTest, AStreamedWordDrawsWhatTheWholeWordDraws) {
  lines_.turtle.angle = 25;
  lines_.style.strokes = {{90, 50, 10}, {0, 120, 0}};
  lines_.style.thinning = 0.7;
  lines_.style.width = 3;
  const std::string word = grown("FF+[+F-F-F]-[-F+F+F]", "F", 3);
  for (const bool fit : {false, true}) {
    SCOPED_TRACE(fit);
    EXPECT_EQ(draw(inPieces(word), "whole", fit), "");
    EXPECT_EQ(draw(inPieces(word, 3), "pieces", fit), "");
    for (const char* type : {".png", ".svg"}) {
      const std::string whole =
          withoutSurfaceIds(readFile(path(std::string("whole") + type)));
      EXPECT_FALSE(whole.empty());
      EXPECT_EQ(whole,
                withoutSurfaceIds(readFile(path(std::string("pieces") + type))))
          << type;
    }
    EXPECT_EQ(readFile(path("pieces.pdf")).substr(0, 5), "%PDF-");
  }
}

TEST_F(LineDrawingTest, FitHoldsEveryLineWithItsMarginOnEverySide) {
  // A staircase, lines 4 wide: the picture holds the lines and their round
  // ends and leaves the 8-pixel margin empty, so each side's outer 8 pixels
  // are background and the next rows or columns inwards are not all.
  lines_.style.width = 4;
  lines_.turtle.angle = 90;
  const std::string word = "F+F-F+F-F+F[-FFFF]F-F";
  draw(inPieces(word), "fit", true);
  const testing::PngImage image = testing::readPng(path("fit.png"));
  ASSERT_TRUE(image.ok) << image.error;
  const unsigned char white[3] = {255, 255, 255};
  const auto blankRow = [&](int y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.is(x, y, white)) return false;
    }
    return true;
  };
  const auto blankColumn = [&](int x) {
    for (int y = 0; y < image.height; ++y) {
      if (!image.is(x, y, white)) return false;
    }
    return true;
  };
  for (int m = 0; m < kFitMargin; ++m) {
    EXPECT_TRUE(blankRow(m)) << m;
    EXPECT_TRUE(blankRow(image.height - 1 - m)) << m;
    EXPECT_TRUE(blankColumn(m)) << m;
    EXPECT_TRUE(blankColumn(image.width - 1 - m)) << m;
  }
  // Within a pixel of the margin, for the rounding to whole pixels.
  EXPECT_FALSE(blankRow(kFitMargin + 1) && blankRow(kFitMargin));
  EXPECT_FALSE(blankRow(image.height - 2 - kFitMargin) &&
               blankRow(image.height - 1 - kFitMargin));
  EXPECT_FALSE(blankColumn(kFitMargin + 1) && blankColumn(kFitMargin));
  EXPECT_FALSE(blankColumn(image.width - 2 - kFitMargin) &&
               blankColumn(image.width - 1 - kFitMargin));
  // Four steps left and seven up of 10 pixels, a line's width and the
  // margins; the start is a pixel's centre, so the half pixel on either
  // side rounds out to one more.
  EXPECT_EQ(image.width, 40 + 4 + 2 * kFitMargin + 1);
  EXPECT_EQ(image.height, 70 + 4 + 2 * kFitMargin + 1);
}

TEST_F(LineDrawingTest, APngOrPdfLargerThanTheirLimitIsScaledDownAndSaysSo) {
  lines_.turtle.step = 10;
  lines_.turtle.heading = 0;
  const std::string word(2000, 'F');
  const std::string notes = draw(inPieces(word, 100), "wide", true);
  EXPECT_EQ(notes,
            "lsystem: the figure is 20017x17 pixels, more than 8192 on a "
            "side: '" +
                path("wide.png") +
                "' is scaled down to 8192x7\n"
                "lsystem: the figure is 20017x17 pixels, more than 14400 "
                "points, a PDF page's limit, on a side: '" +
                path("wide.pdf") + "' is scaled down to 14400x13\n");
  const testing::PngImage image = testing::readPng(path("wide.png"));
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 8192);
  EXPECT_EQ(image.height, 7);
}

TEST_F(LineDrawingTest, TooManyLinesForAnSvgFailBeforeAnythingIsWritten) {
  // "F+" over and over: every line a run of its own.
  const std::uint64_t runs = LineCanvas::kMaxVectorRuns + 1;
  std::string piece;
  for (int i = 0; i < 1000; ++i) piece += "F+";
  const WordWalk word = [&piece](WordSink& take) {
    for (std::uint64_t done = 0; done < runs; done += 1000) take.write(piece);
  };
  PictureRequest pictures;
  pictures.svg = path("huge.svg");
  std::ostringstream notes;
  try {
    drawLinePictures(word, pictures, lines_, notes);
    FAIL() << "drew " << runs << " runs into an SVG";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.status, kRuntimeError);
    EXPECT_EQ(failure.message,
              "the figure has 10001000 runs of lines, more than the "
              "10000000 that an SVG or PDF is drawn with: draw it as a PNG");
  }
  EXPECT_TRUE(listing().empty());
}

// The PNG of a classic drawn by blocks against the one drawn line by line,
// in the window's area (fitted sizes may differ by a pixel where an edge
// falls on a whole one): at most a small share of pixels differ by more
// than a small level. Anti-aliasing differs where lines are under a pixel
// (a dot for each part that small, not every line stroked), and positions
// by rounding. Each classic as its example draws it, and deeper with lines
// under a pixel, where much of the picture is dots, partly outside the
// window.
TEST_F(LineDrawingTest, ThePictureByBlocksIsTheLineByLineOne) {
  // Of 255 levels: anti-aliasing's own differences stay under it (a dot's
  // coverage against the lines' own, measured up to about 90).
  constexpr int kLevel = 96;
  // Of the pixels, in per mille.
  constexpr double kShareCoarse = 0.1;
  constexpr double kShareFine = 1;
  struct Classic {
    const char* name;
    const char* text;
    int steps;
    double angle;
    double heading;
    double step;
    LineStyle style;
    int fineSteps;  // deeper, with lines under a pixel
    double fineStep;
  };
  LineStyle plant;
  plant.width = 2.5;
  plant.thinning = 0.8;
  plant.strokes = {{0x8B, 0x45, 0x13}, {0xA0, 0x52, 0x2D}, {0x22, 0x8B, 0x22},
                   {0x22, 0x8B, 0x22}, {0, 0x80, 0},       {0x9A, 0xCD, 0x32}};
  const Classic classics[] = {
      {"koch", "{F:F+F--F+F;}F", 5, 60, 0, 3, {}, 8, 0.3},
      {"dragon", "{X:X+YF+;Y:-FX-Y;}FX", 12, 90, 90, 4, {}, 17, 0.5},
      {"plant", "{X:F+[[X]-X]-F[-FX]+X;F:FF;}X", 6, 25, 65, 3, plant, 8, 0.4},
      {"sierpinski", "{F:F-G+F+G-F;G:GG;}F-G-G", 6, 120, 0, 6, {}, 9, 0.5},
  };
  lines_.blocksFrom = 0;
  for (const Classic& classic : classics) {
    for (const bool fine : {false, true}) {
      SCOPED_TRACE(std::string(classic.name) + (fine ? ", fine" : ""));
      const LSystem grammar(classic.text);
      const auto stream = StreamedRewrite::plan(
          grammar, 0, 0,
          static_cast<std::uint64_t>(fine ? classic.fineSteps : classic.steps));
      ASSERT_TRUE(stream.has_value());
      const LineProduction production = lineProduction(grammar, *stream, 0);
      const WordWalk word = [&stream](WordSink& take) { stream->write(take); };
      lines_.turtle = {classic.angle,
                       fine ? classic.fineStep : classic.step,
                       classic.heading,
                       {}};
      lines_.style = classic.style;
      std::string pictures[2];
      for (const bool exact : {true, false}) {
        lines_.exact = exact;
        PictureRequest request;
        request.png = path(exact ? "exact.png" : "blocks.png");
        std::ostringstream notes;
        drawLinePictures(word, request, lines_, notes, &production);
        pictures[exact ? 0 : 1] = request.png;
      }
      const testing::PngImage exact = testing::readPng(pictures[0]);
      const testing::PngImage blocks = testing::readPng(pictures[1]);
      ASSERT_TRUE(exact.ok && blocks.ok);
      ASSERT_EQ(blocks.width, exact.width);
      ASSERT_EQ(blocks.height, exact.height);
      // Of the pixels either picture draws on.
      std::size_t differ = 0;
      std::size_t drawn = 0;
      for (std::size_t i = 0; i < exact.rgb.size(); i += 3) {
        int most = 0;
        bool ink = false;
        for (std::size_t c = 0; c < 3; ++c) {
          most = std::max(most, std::abs(exact.rgb[i + c] - blocks.rgb[i + c]));
          ink = ink || exact.rgb[i + c] != 255 || blocks.rgb[i + c] != 255;
        }
        differ += most > kLevel ? 1 : 0;
        drawn += ink ? 1 : 0;
      }
      ASSERT_GT(drawn, 0U);
      const double share =
          1000.0 * static_cast<double>(differ) / static_cast<double>(drawn);
      EXPECT_LE(share, fine ? kShareFine : kShareCoarse)
          << differ << " pixels of " << drawn;
    }
  }
}

// Bands of a picture by blocks are drawn on as many threads as asked: the
// same bytes from one as from several, here a fitted plant coloured by
// depth, across several bands of 256 rows.
TEST_F(LineDrawingTest, OneThreadOrManyDrawTheSameBytes) {
  const LSystem grammar("{X:F+[[X]-X]-F[-FX]+X;F:FF;}X");
  const auto stream = StreamedRewrite::plan(grammar, 0, 0, 8);
  ASSERT_TRUE(stream.has_value());
  const LineProduction production = lineProduction(grammar, *stream, 0);
  lines_.blocksFrom = 0;
  lines_.turtle = {25, 6, 65, {}};
  lines_.style.strokes = {{0x8B, 0x45, 0x13}, {0x22, 0x8B, 0x22}};
  lines_.style.thinning = 0.8;
  std::string first;
  for (const unsigned threads : {1U, 3U, 8U}) {
    SCOPED_TRACE(threads);
    lines_.threads = threads;
    PictureRequest request;
    request.png = path("plant.png");
    request.fit = true;
    std::ostringstream notes;
    drawLinePictures([](WordSink&) { FAIL() << "walked"; }, request, lines_,
                     notes, &production);
    const std::string bytes = readFile(path("plant.png"));
    if (first.empty()) {
      first = bytes;
      const testing::PngImage image = testing::readPng(path("plant.png"));
      ASSERT_TRUE(image.ok) << image.error;
      EXPECT_GT(image.height, 4 * 256);
    } else {
      EXPECT_TRUE(bytes == first);
    }
  }
}

}  // namespace
}  // namespace sprout
