#include "lsystem/LineDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "file/Output.h"
#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"
#include "lines/LineCanvas.h"
#include "lines/LineSettings.h"
#include "lines/LineTurtle.h"
#include "lsystem/Failure.h"
#include "lsystem/ModuleBlocks.h"
#include "lsystem/ModuleWord.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"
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

// A line of a picture, in the picture's own coordinates, with its pen.
struct Segment {
  LinePoint from;
  LinePoint to;
  Rgb colour;
  double width;
};

// An affine map x' = a x + c y + e, y' = b x + d y + f, as SVG writes one.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Affine then(const Affine& inner) const {  // this after `inner`
    return {a * inner.a + c * inner.b,     b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,     b * inner.c + d * inner.d,
            a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  LinePoint operator()(const LinePoint& p) const {
    return {a * p.x + c * p.y + e, b * p.x + d * p.y + f};
  }
};

std::string attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return tag.substr(from, tag.find('"', from) - from);
}

// What a style="..." or an attribute of its own says of `name`.
std::string property(const std::string& tag, const std::string& name) {
  const std::string style = ";" + attribute(tag, "style");
  const std::size_t at = style.find(";" + name + ":");
  if (at == std::string::npos) return attribute(tag, name);
  const std::size_t from = at + name.size() + 2;
  return style.substr(from, style.find(';', from) - from);
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  const char* at = text.c_str();
  while (*at != 0) {
    if (std::string_view("-0123456789.").find(*at) == std::string_view::npos) {
      ++at;
      continue;
    }
    char* end = nullptr;
    out.push_back(std::strtod(at, &end));
    at = end;
  }
  return out;
}

Affine transformOf(const std::string& tag) {
  const std::string text = attribute(tag, "transform");
  Affine map;
  if (text.rfind("matrix(", 0) == 0) {
    const std::vector<double> m = numbers(text);
    if (m.size() == 6) map = {m[0], m[1], m[2], m[3], m[4], m[5]};
  }
  const std::string x = attribute(tag, "x");
  const std::string y = attribute(tag, "y");
  if (tag.rfind("<use", 0) == 0 && !x.empty()) {
    map = map.then({1, 0, 0, 1, std::stod(x), std::stod(y)});
  }
  return map;
}

Rgb colourOf(const std::string& text) {
  const std::vector<double> v = numbers(text);
  const bool percent = text.find('%') != std::string::npos;
  const auto channel = [&](std::size_t i) {
    return static_cast<std::uint8_t>(
        std::lround(percent ? v.at(i) * 255 / 100 : v.at(i)));
  };
  return {channel(0), channel(1), channel(2)};
}

// Every line an SVG of paths, groups and <use>s of <defs> draws, in the
// order it draws them, through every transform.
class SvgLines {
 public:
  explicit SvgLines(const std::string& text) {
    std::vector<std::string> tags;
    for (std::size_t at = text.find('<'); at != std::string::npos;
         at = text.find('<', at + 1)) {
      tags.push_back(text.substr(at, text.find('>', at) + 1 - at));
    }
    // The <defs>' groups by their ids; the rest draws.
    std::vector<std::string> body;
    std::string def;
    bool inDefs = false;
    int depth = 0;
    for (const std::string& t : tags) {
      if (t == "<defs>") {
        inDefs = true;
      } else if (t == "</defs>") {
        inDefs = false;
      } else if (inDefs && t.rfind("<g", 0) == 0 && depth == 0) {
        def = attribute(t, "id");
        ++depth;
      } else if (inDefs && t == "</g>" && --depth == 0) {
        def.clear();
      } else if (inDefs) {
        defs_[def].push_back(t);
      } else {
        body.push_back(t);
      }
    }
    draw(body, {});
  }

  std::vector<Segment> lines;

 private:
  void draw(const std::vector<std::string>& tags, const Affine& outer) {
    std::vector<Affine> maps{outer};
    for (const std::string& t : tags) {
      if (t.rfind("<g", 0) == 0) {
        maps.push_back(maps.back().then(transformOf(t)));
      } else if (t == "</g>") {
        maps.pop_back();
      } else if (t.rfind("<use", 0) == 0) {
        const std::string ref = attribute(t, "xlink:href");
        ASSERT_EQ(ref.rfind('#', 0), 0U) << t;
        ASSERT_EQ(defs_.count(ref.substr(1)), 1U) << t;
        draw(defs_[ref.substr(1)], maps.back().then(transformOf(t)));
      } else if (t.rfind("<path", 0) == 0) {
        path(t, maps.back().then(transformOf(t)));
      }
    }
  }

  void path(const std::string& tag, const Affine& map) {
    const Rgb colour = colourOf(property(tag, "stroke"));
    const double width = std::stod(property(tag, "stroke-width"));
    const std::string d = attribute(tag, "d");
    LinePoint at;
    const char* c = d.c_str();
    while (*c != 0) {
      if (*c != 'M' && *c != 'L') {
        ++c;
        continue;
      }
      const bool draws = *c == 'L';
      char* end = nullptr;
      const double x = std::strtod(c + 1, &end);
      const double y = std::strtod(end, &end);
      c = end;
      const LinePoint p = map({x, y});
      if (draws) lines.push_back({at, p, colour, width});
      at = p;
    }
  }

  std::map<std::string, std::vector<std::string>> defs_;
};

// Lines in one pen that continue each other straight on, as one: the flat
// SVG writes them so, the turtle and the blocks one by one.
std::vector<Segment> joined(const std::vector<Segment>& lines, double near) {
  std::vector<Segment> out;
  for (const Segment& s : lines) {
    if (!out.empty()) {
      Segment& last = out.back();
      const double ax = last.to.x - last.from.x;
      const double ay = last.to.y - last.from.y;
      const double bx = s.to.x - s.from.x;
      const double by = s.to.y - s.from.y;
      const double cross = ax * by - ay * bx;
      if (std::abs(s.from.x - last.to.x) <= near &&
          std::abs(s.from.y - last.to.y) <= near && s.colour == last.colour &&
          std::abs(s.width - last.width) < 1e-6 &&
          std::abs(cross) <= near * (std::hypot(ax, ay) + std::hypot(bx, by)) &&
          ax * bx + ay * by > 0) {
        last.to = s.to;
        continue;
      }
    }
    out.push_back(s);
  }
  return out;
}

// The same lines, end for end within `near`, in the same pens.
void expectSameLines(const std::vector<Segment>& a,
                     const std::vector<Segment>& b, double near) {
  ASSERT_EQ(a.size(), b.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool same = std::abs(a[i].from.x - b[i].from.x) <= near &&
                      std::abs(a[i].from.y - b[i].from.y) <= near &&
                      std::abs(a[i].to.x - b[i].to.x) <= near &&
                      std::abs(a[i].to.y - b[i].to.y) <= near &&
                      a[i].colour == b[i].colour &&
                      std::abs(a[i].width - b[i].width) <= 1e-5 * a[i].width;
    if (!same && wrong++ < 3) {
      ADD_FAILURE() << "line " << i << ": (" << a[i].from.x << ", "
                    << a[i].from.y << ") to (" << a[i].to.x << ", " << a[i].to.y
                    << ") against (" << b[i].from.x << ", " << b[i].from.y
                    << ") to (" << b[i].to.x << ", " << b[i].to.y << ")";
    }
  }
  EXPECT_EQ(wrong, 0U);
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

  // The pictures `asked` names, drawn line by line (--exact) and by blocks
  // into files of their own, "exact.png" and "blocks.png" say: the two
  // requests, line by line first, each with its notes.
  struct BothWays {
    std::array<PictureRequest, 2> requests;
    std::array<std::string, 2> notes;
  };
  template <typename Plan>
  BothWays bothWays(const WordWalk& word, LineRequest& lines,
                    const PictureRequest& asked, const Plan& plan) {
    BothWays out;
    for (const bool exact : {true, false}) {
      const std::size_t k = exact ? 0 : 1;
      const std::string name = exact ? "exact" : "blocks";
      PictureRequest& request = out.requests[k];
      request.fit = asked.fit;
      if (!asked.png.empty()) request.png = path(name + ".png");
      if (!asked.svg.empty()) request.svg = path(name + ".svg");
      lines.exact = exact;
      std::ostringstream notes;
      drawLinePictures(word, request, lines, notes, plan);
      out.notes[k] = notes.str();
    }
    return out;
  }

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

// Per mille of the pixels either picture draws on that differ by more than
// `level` of 255 in a channel.
double differingShare(const testing::PngImage& a, const testing::PngImage& b,
                      int level) {
  std::size_t differ = 0;
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    int most = 0;
    bool ink = false;
    for (std::size_t c = 0; c < 3; ++c) {
      most = std::max(most, std::abs(a.rgb[i + c] - b.rgb[i + c]));
      ink = ink || a.rgb[i + c] != 255 || b.rgb[i + c] != 255;
    }
    differ += most > level ? 1 : 0;
    drawn += ink ? 1 : 0;
  }
  EXPECT_GT(drawn, 0U);
  return 1000.0 * static_cast<double>(differ) /
         static_cast<double>(std::max<std::size_t>(drawn, 1));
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
      // A branch's end or start rewritten: a block of a symbol would not
      // know the lines that its own brackets grow, so none is planned.
      {"] rewritten", "{F:F[+F]F;]:]F;}F", 5, 25, 90, 3, {}, 7, 0.5},
      {"[ rewritten", "{F:F[+F]F;[:[-F;}F", 5, 25, 90, 3, {}, 7, 0.5},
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
      PictureRequest png;
      png.png = "-";
      const BothWays drawn = bothWays(word, lines_, png, &production);
      const testing::PngImage exact = testing::readPng(drawn.requests[0].png);
      const testing::PngImage blocks = testing::readPng(drawn.requests[1].png);
      ASSERT_TRUE(exact.ok && blocks.ok);
      ASSERT_EQ(blocks.width, exact.width);
      ASSERT_EQ(blocks.height, exact.height);
      EXPECT_LE(differingShare(exact, blocks, kLevel),
                fine ? kShareFine : kShareCoarse);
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

// An SVG by blocks draws what the flat SVG draws, line for line in the same
// pens (both read back, through every <use> and transform): within Cairo's
// 1/256 of a pixel of the flat one, and within 10^-6 of the turtle's own
// lines; it is well formed, and far smaller. A figure that blocks would
// not make smaller keeps the flat SVG.
TEST_F(LineDrawingTest, AnSvgByBlocksDrawsTheFlatSvgsLines) {
  LineStyle plant;
  plant.width = 2.5;
  plant.thinning = 0.8;
  plant.strokes = {{0x8B, 0x45, 0x13}, {0x22, 0x8B, 0x22}, {0, 0x80, 0}};
  struct Case {
    const char* name;
    const char* text;
    int steps;
    double angle;
    double heading;
    LineStyle style;
  };
  const Case cases[] = {
      {"koch", "{F:F+F--F+F;}F", 7, 60, 0, {}},
      {"plant", "{X:F+[[X]-X]-F[-FX]+X;F:FF;}X", 6, 25, 65, plant},
      // Turned around inside blocks.
      {"around", "{X:F[+X]|F[-X]fX;F:F;}X", 9, 45, 90, plant},
  };
  lines_.blocksFrom = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LSystem grammar(c.text);
    const auto stream = StreamedRewrite::plan(
        grammar, 0, 0, static_cast<std::uint64_t>(c.steps));
    ASSERT_TRUE(stream.has_value());
    const LineProduction production = lineProduction(grammar, *stream, 0);
    std::string word = grammar.word;
    for (int step = 0; step < c.steps; ++step) {
      std::string next;
      for (const char symbol : word) {
        const auto& rules = grammar.ruleSets.at(0);
        const auto found = rules.find(std::string(1, symbol));
        next += found != rules.end() ? found->second : std::string(1, symbol);
      }
      word = next;
    }
    lines_.turtle = {c.angle, 7, c.heading, {}};
    lines_.style = c.style;
    PictureRequest svg;
    svg.svg = "-";
    svg.fit = true;
    const BothWays drawn = bothWays(inPieces(word), lines_, svg, &production);
    const std::string files[2] = {readFile(drawn.requests[0].svg),
                                  readFile(drawn.requests[1].svg)};
    ASSERT_NE(files[1].find("<use"), std::string::npos);
    EXPECT_LT(files[1].size() * 4, files[0].size());
    EXPECT_EQ(std::system(("xmllint --noout " + path("blocks.svg")).c_str()),
              0);
    const std::vector<Segment> flat = joined(SvgLines(files[0]).lines, 1e-2);
    const std::vector<Segment> blocks = joined(SvgLines(files[1]).lines, 1e-6);
    ASSERT_GT(blocks.size(), 100U);
    expectSameLines(blocks, flat, 1.0 / 256 + 1e-9);

    // The turtle's lines, moved as the fitted picture moves them.
    struct Collect {
      const LineStyle& style;
      std::vector<Segment> lines;
      void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
                bool /*straightOn*/) {
        const LineStyle::Pen pen = style.pen(style.penIndex(depth));
        lines.push_back({from, to, pen.colour, pen.width});
      }
    } turtleLines{c.style, {}};
    LineTurtle turtle({c.angle, 7, c.heading, kLineStart});
    turtle.feed(word, turtleLines);
    turtle.finish(turtleLines);
    const Affine map = transformOf(files[1].substr(files[1].find("<g fill")));
    for (Segment& s : turtleLines.lines) {
      s.from = map(s.from);
      s.to = map(s.to);
    }
    expectSameLines(blocks, joined(turtleLines.lines, 1e-6), 1e-6);
  }

  // No line drawn twice: the blocks would only add <use>s to it.
  lines_.exact = false;
  const LSystem plain("{F:F;}F+F-F");
  const auto stream = StreamedRewrite::plan(plain, 0, 0, 1);
  ASSERT_TRUE(stream.has_value());
  const LineProduction production = lineProduction(plain, *stream, 0);
  PictureRequest request;
  request.svg = path("plain.svg");
  std::ostringstream notes;
  drawLinePictures(inPieces(plain.word), request, lines_, notes, &production);
  EXPECT_NE(readFile(request.svg).find("id=\"surface"), std::string::npos);
}

// The rule language's !(w): each line of a PNG, SVG and PDF in the width
// set for it, restored by ], in its depth's colour; a fitted picture makes
// room for the widest. The lines here are worked out by hand: from
// (300.5, 200.5) up 40, left 30 in width 7, up 20 in a branch of width 3,
// then on left 10 in width 7 again. Widths and ends fall on whole pixels.
TEST_F(LineDrawingTest, ModulesDrawEachLineInTheWidthTheySet) {
  const std::string word = "F(40)!(7)+(90)F(30)[!(3)-(90)F(20)]F(10)";
  lines_.turtle.parameters = true;
  lines_.style.strokes = {{0, 0, 0}, {0, 0, 255}};
  EXPECT_EQ(draw(inPieces(word, 3), "widths", false), "");

  const Rgb black{0, 0, 0};
  const Rgb blue{0, 0, 255};
  const std::vector<Segment> expected = {
      {{300.5, 200.5}, {300.5, 160.5}, black, 1},
      {{300.5, 160.5}, {270.5, 160.5}, black, 7},
      {{270.5, 160.5}, {270.5, 140.5}, blue, 3},
      {{270.5, 160.5}, {260.5, 160.5}, black, 7},
  };
  expectSameLines(SvgLines(readFile(path("widths.svg"))).lines, expected, 1e-9);

  // The PDF through poppler at a pixel a point, beside the PNG: the dark
  // pixels across each line are its width.
  ASSERT_EQ(std::system(("pdftoppm -r 72 -png -singlefile " +
                         path("widths.pdf") + " " + path("pdf"))
                            .c_str()),
            0);
  for (const char* name : {"widths.png", "pdf.png"}) {
    SCOPED_TRACE(name);
    const testing::PngImage image = testing::readPng(path(name));
    ASSERT_TRUE(image.ok) << image.error;
    const auto across = [&](int x, int y, int dx, int dy) {
      int dark = 0;
      for (int i = -12; i <= 12; ++i) {
        const unsigned char* p = image.pixel(x + i * dx, y + i * dy);
        dark += p[0] < 128 && p[1] < 128 ? 1 : 0;
      }
      return dark;
    };
    EXPECT_EQ(across(300, 180, 1, 0), 1);
    EXPECT_EQ(across(285, 160, 0, 1), 7);
    EXPECT_EQ(across(270, 150, 1, 0), 3);
    EXPECT_EQ(across(264, 160, 0, 1), 7);
  }

  // Fitted, the caps of a line 40 wide stay inside the picture.
  EXPECT_EQ(draw(inPieces("!(40)F(10)"), "fat", true), "");
  const testing::PngImage fat = testing::readPng(path("fat.png"));
  ASSERT_TRUE(fat.ok) << fat.error;
  const unsigned char white[3] = {255, 255, 255};
  for (int x = 0; x < fat.width; ++x) {
    ASSERT_TRUE(fat.is(x, 0, white) && fat.is(x, fat.height - 1, white)) << x;
  }
  for (int y = 0; y < fat.height; ++y) {
    ASSERT_TRUE(fat.is(0, y, white) && fat.is(fat.width - 1, y, white)) << y;
  }
  EXPECT_GE(fat.width, 40);
}

// A text of the rule language streamed as the command streams it.
class ModuleWalk {
 public:
  ModuleWalk(const std::string& source, std::uint64_t steps,
             std::size_t from = 0)
      : text_(modules::parse(source)), steps_(steps) {
    how_.from = from;
    std::string angle;
    modules::printNumber(text_.angle, angle);
    lines_ = moduleDrawing(angle, text_.settings);
    lines_.blocksFrom = 0;
  }

  WordWalk walk() const {
    return [this](WordSink& take) {
      struct Into final : modules::TextSink {
        explicit Into(WordSink& sink) : to(sink) {}
        void write(std::string_view piece) override { to.write(piece); }
        WordSink& to;
      } into(take);
      if (modules::streamable(text_, how_.ruleSet)) {
        modules::stream(text_, text_.axiom, how_, steps_, into);
      } else {
        const modules::Word word = modules::derive(text_, how_, steps_);
        modules::print(word, 0, word.size(), into);
      }
    };
  }
  BlockPlan plan() const {
    return [this](const TurtleSettings& settings) {
      return planModuleBlocks(text_, how_, steps_, settings);
    };
  }
  bool byBlocks() const {
    TurtleSettings settings = lines_.turtle;
    settings.start = kLineStart;
    return moduleUnits(text_, how_, steps_, settings).has_value() &&
           planModuleBlocks(text_, how_, steps_, settings).has_value();
  }
  LineRequest& lines() { return lines_; }

 private:
  modules::ModuleText text_;
  modules::Derive how_;
  std::uint64_t steps_;
  LineRequest lines_;
};

// The rule language's texts without contexts, conditions or weights, by
// blocks of their distinct modules, as the compact notation's are: the
// picture within the same bounds of the one drawn line by line, fitted by
// the blocks' own box. Where the modules do not repeat, or a module does
// what no block holds, the word is walked: the same bytes as --exact.
TEST_F(LineDrawingTest, TheRuleLanguagesPictureByBlocksIsTheLineByLineOne) {
  // As for the compact notation's: coarse, then with lines under a pixel.
  constexpr int kLevel = 96;
  constexpr double kShareCoarse = 0.1;
  constexpr double kShareFine = 1;
  struct Case {
    const char* name;
    const char* text;
    std::uint64_t steps;
    bool blocks;
    bool fine;
    std::size_t from = 0;  // --from
  };
  const char* const plant =
      "axiom: X\nangle: 25\nheading: 65\nstep: 0.4\nwidth: 2.5\n"
      "thinning: 0.8\n"
      "stroke: saddlebrown,sienna,forestgreen,forestgreen,green,yellowgreen\n"
      "X -> F+[[X]-X]-F[-FX]+X\nF -> FF\n";
  const Case cases[] = {
      {"fig. 1.24a", "axiom: F\nangle: 25.7\nstep: 2\nF -> F[+F]F[-F]F\n", 5,
       true, false},
      {"plant, fine", plant, 8, true, true},
      // Lengths and turns by parameters that repeat: a unit for each
      // length, turns by whole multiples of the angle, moves, |, a letter
      // named to draw, colours by depth; the last lines under a pixel.
      {"parametric",
       "axiom: A(200)\nangle: 30\ndraw: FGX\nstroke: black,green,blue\n"
       "A(s) -> F(s)[+(60)A(s/2)][-A(s/2)]X(s/2)|f(s/8)|F(s)A(s/2)\n",
       8, true, true},
      {"parametric, no rule for a module",
       "axiom: B(2)F(1)\nangle: 45\nstep: 3\nB(n) -> F[-(90)B(n)]+(45)B(n)\n",
       9, true, false},
      // Every module its own: the units would outnumber their limit.
      {"no repeats", "axiom: A(1)\nangle: 40\nA(x) -> F(4)[+A(2*x)]-A(2*x+1)\n",
       17, false, false},
      // Turns by parameters beside the angle's: keyed by their degrees.
      {"turns by parameters",
       "axiom: A\nangle: 30\nstep: 4\nA -> F[+(25)A]F[-(12.5)-A]A\n", 6, true,
       false},
      {"parametric tree",
       "axiom: A(100)\nA(l) -> F(l)[+(35)A(l*0.75)][+(-35)A(l*0.77)]\n", 12,
       true, true},
      // The branch --from names grown, the modules around it as they are.
      {"from a branch",
       "axiom: A(20)[+A(30)]-A(9)\nangle: 30\n"
       "A(s) -> F(s)[+A(s/2)][-A(s/2)]F(s)A(s/2)\n",
       8, true, false, 3},
      // What no block holds.
      {"widths", "axiom: A\nangle: 30\nA -> F[+!A]F[-A]A\n", 6, false, false},
      {"contexts", "axiom: FA\nangle: 30\nF < A -> F[+A]A\n", 6, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleWalk text(c.text, c.steps, c.from);
    EXPECT_EQ(text.byBlocks(), c.blocks);
    PictureRequest png;
    png.png = "-";
    png.fit = true;
    const BothWays drawn =
        bothWays(text.walk(), text.lines(), png, text.plan());
    const std::string pictures[2] = {drawn.requests[0].png,
                                     drawn.requests[1].png};
    if (!c.blocks) {
      EXPECT_EQ(readFile(pictures[0]), readFile(pictures[1]));
      continue;
    }
    const testing::PngImage exact = testing::readPng(pictures[0]);
    const testing::PngImage blocks = testing::readPng(pictures[1]);
    ASSERT_TRUE(exact.ok && blocks.ok);
    ASSERT_EQ(blocks.width, exact.width);
    ASSERT_EQ(blocks.height, exact.height);
    EXPECT_LE(differingShare(exact, blocks, kLevel),
              c.fine ? kShareFine : kShareCoarse);
  }

  // Modules without parameters make the compact notation's own blocks:
  // the same bytes, and no walk of the word for them.
  ModuleWalk modules("axiom: F\nangle: 25.7\nF -> F[+F]F[-F]F\n", 6);
  const LSystem grammar("{F:F[+F]F[-F]F;}F");
  const auto stream = StreamedRewrite::plan(grammar, 0, 0, 6);
  ASSERT_TRUE(stream.has_value());
  const LineProduction production = lineProduction(grammar, *stream, 0);
  const WordWalk never = [](WordSink&) { ADD_FAILURE() << "walked"; };
  PictureRequest request;
  request.png = path("modules.png");
  request.fit = true;
  std::ostringstream notes;
  drawLinePictures(never, request, modules.lines(), notes, modules.plan());
  request.png = path("compact.png");
  LineRequest compact = modules.lines();
  compact.turtle.parameters = false;
  drawLinePictures(never, request, compact, notes, &production);
  EXPECT_EQ(readFile(path("modules.png")), readFile(path("compact.png")));
}

// An SVG of the rule language by blocks: <use>s of the blocks, whose
// lines read back are the flat SVG's; and a figure past the runs a flat
// SVG holds (5^11 lines) is drawn so, with no walk of its word.
TEST_F(LineDrawingTest, AnSvgOfModulesByBlocksDrawsTheFlatSvgsLines) {
  ModuleWalk text(
      "axiom: A(40)\nangle: 30\nstroke: black,green\n"
      "A(s) -> F(s)[+(60)A(s/2)][-A(s/2)]F(s)A(s/2)\n",
      8);
  ASSERT_TRUE(text.byBlocks());
  PictureRequest asked;
  asked.svg = "-";
  asked.fit = true;
  const BothWays drawn =
      bothWays(text.walk(), text.lines(), asked, text.plan());
  const std::string files[2] = {readFile(drawn.requests[0].svg),
                                readFile(drawn.requests[1].svg)};
  ASSERT_NE(files[1].find("<use"), std::string::npos);
  EXPECT_LT(files[1].size() * 4, files[0].size());
  const std::vector<Segment> flat = joined(SvgLines(files[0]).lines, 1e-2);
  const std::vector<Segment> blocks = joined(SvgLines(files[1]).lines, 1e-6);
  ASSERT_GT(blocks.size(), 100U);
  expectSameLines(blocks, flat, 1.0 / 256 + 1e-9);

  ModuleWalk plant("axiom: F\nangle: 25.7\nF -> F[+F]F[-F]F\n", 11);
  PictureRequest request;
  request.svg = path("plant.svg");
  request.fit = true;
  std::ostringstream notes;
  plant.lines().blocksFrom = 1 << 20;
  const WordWalk never = [](WordSink&) { ADD_FAILURE() << "walked"; };
  drawLinePictures(never, request, plant.lines(), notes, plant.plan());
  const std::string svg = readFile(request.svg);
  EXPECT_NE(svg.find("<use"), std::string::npos);
  EXPECT_LT(svg.size(), std::size_t{100000});

  // And so the command draws it, in the time a compact text takes.
  ModuleRequest ask;
  ask.steps = 11;
  ask.pictures.svg = path("command.svg");
  ask.pictures.fit = true;
  std::FILE* null = std::fopen("/dev/null", "wb");
  ASSERT_NE(null, nullptr);
  Output out(fileno(null), "/dev/null");
  std::string said;
  runModuleText("axiom: F\nangle: 25.7\nF -> F[+F]F[-F]F\n", ask, out, said);
  std::fclose(null);
  EXPECT_EQ(withoutSurfaceIds(readFile(path("command.svg"))),
            withoutSurfaceIds(svg));
}

// The compact notation's blocks read the letters that draw and move as the
// turtle does (--draw, --move), not F and f alone.
TEST_F(LineDrawingTest, BlocksDrawAndMoveWithTheLettersNamed) {
  const LSystem grammar("{A:A+A--AB+A;}A");
  const auto stream = StreamedRewrite::plan(grammar, 0, 0, 5);
  ASSERT_TRUE(stream.has_value());
  const LineProduction production = lineProduction(grammar, *stream, 0);
  const WordWalk word = [&stream](WordSink& take) { stream->write(take); };
  lines_.blocksFrom = 0;
  lines_.turtle = {60, 3, 0, {}};
  lines_.turtle.draws = "A";
  lines_.turtle.moves = "B";
  PictureRequest png;
  png.png = "-";
  png.fit = true;
  const BothWays drawn = bothWays(word, lines_, png, &production);
  const testing::PngImage exact = testing::readPng(drawn.requests[0].png);
  const testing::PngImage blocks = testing::readPng(drawn.requests[1].png);
  ASSERT_TRUE(exact.ok && blocks.ok);
  ASSERT_EQ(blocks.width, exact.width);
  ASSERT_EQ(blocks.height, exact.height);
  EXPECT_LE(differingShare(exact, blocks, 96), 0.1);
}

// --scale: a unit of the modules' lengths is that many pixels, the plain
// step and the widths as they were; in an SVG, the turtle's own numbers.
TEST_F(LineDrawingTest, TheScaleMultipliesTheModulesLengthsAlone) {
  ModuleWalk text("axiom: F(1)+F(2)f(1.5)F!(3)G(0.25)\nangle: 90\n", 0);
  for (const char* scale : {"1", "10", "0.5"}) {
    SCOPED_TRACE(scale);
    readLineOption("--scale", scale, text.lines());
    PictureRequest request;
    request.svg = path("scaled.svg");
    std::ostringstream notes;
    drawLinePictures(text.walk(), request, text.lines(), notes, text.plan());
    const std::string svg = readFile(request.svg);
    const std::string paths[] = {
        // Up 1 unit, left 2, a move of 1.5 and a step of 10; then a width
        // of 3 and a quarter unit.
        "d=\"M 300.5 200.5 L 300.5 199.5 L 298.5 199.5 M 297 199.5 L 287 "
        "199.5 \"",
        "d=\"M 300.5 200.5 L 300.5 190.5 L 280.5 190.5 M 265.5 190.5 L "
        "255.5 190.5 \"",
        "d=\"M 300.5 200.5 L 300.5 200 L 299.5 200 M 298.75 200 L 288.75 "
        "200 \""};
    const std::size_t which = scale[0] == '1' && scale[1] == 0 ? 0
                              : scale[0] == '1'                ? 1
                                                               : 2;
    EXPECT_NE(svg.find(paths[which]), std::string::npos) << svg;
    const std::string last[] = {"L 286.75 199.5 \"", "L 253 190.5 \"",
                                "L 288.625 200 \""};
    EXPECT_NE(svg.find(last[which]), std::string::npos) << svg;
    EXPECT_NE(svg.find("stroke-width:3;"), std::string::npos);
  }
}

// --fill: a model of unit lengths, a dot at one pixel a unit, drawn as
// large as 600 by 400 holds it: its lines touch the margins of the binding
// side (within the pixel that rounding out takes), the lines as wide as
// given. A figure far larger shrinks to the same picture, its lines still
// a pixel wide rather than scaled down with it. By blocks, the same.
TEST_F(LineDrawingTest, FillDrawsTheFigureAsLargeAsTheWindowHoldsIt) {
  const unsigned char white[3] = {255, 255, 255};
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t steps;
  };
  // The book's ternary-branching tree in units: trunk 1, each branch
  // 0.6 of its parent's.
  const Case cases[] = {
      {"unit ell", "axiom: F(1)+F(1)\nangle: 90\n", 0},
      {"unit tree",
       "axiom: A(1)\nangle: 30\n"
       "A(l) -> F(l)[+A(l*0.6)][-A(l*0.6)]F(l*0.5)A(l*0.6)\n",
       6},
      {"large tree",
       "axiom: A(1000)\nangle: 30\n"
       "A(l) -> F(l)[+A(l*0.6)][-A(l*0.6)]F(l*0.5)A(l*0.6)\n",
       6},
      {"tall and thin", "axiom: F(0.01)+(1)F(0.002)\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleWalk text(c.text, c.steps);
    text.lines().fill = true;
    text.lines().style.width = 2;
    PictureRequest both;
    both.png = "-";
    both.svg = "-";
    both.fit = true;
    const BothWays drawn =
        bothWays(text.walk(), text.lines(), both, text.plan());
    EXPECT_EQ(drawn.notes[0], "");
    EXPECT_EQ(drawn.notes[1], "");
    const std::string svgs[2] = {readFile(drawn.requests[0].svg),
                                 readFile(drawn.requests[1].svg)};
    const testing::PngImage pngs[2] = {testing::readPng(drawn.requests[0].png),
                                       testing::readPng(drawn.requests[1].png)};
    const testing::PngImage& image = pngs[0];
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_LE(image.width, 600);
    EXPECT_LE(image.height, 400);
    EXPECT_TRUE(image.width >= 599 || image.height >= 399)
        << image.width << " x " << image.height;
    // The lines in the SVG's own numbers, through its transforms: the
    // box of their ends, one pixel (the lines' half width) inside the
    // margins, and on the side that binds, within a pixel of them.
    const std::vector<Segment> lines = SvgLines(svgs[0]).lines;
    ASSERT_FALSE(lines.empty());
    LineBox box;
    for (const Segment& s : lines) {
      box.add(s.from);
      box.add(s.to);
      EXPECT_EQ(s.width, 2);
    }
    const double reach = kFitMargin + 1;
    EXPECT_GE(box.minX, reach);
    EXPECT_GE(box.minY, reach);
    EXPECT_LE(box.maxX, image.width - reach);
    EXPECT_LE(box.maxY, image.height - reach);
    const double wide = box.maxX - box.minX + 2 * reach;
    const double tall = box.maxY - box.minY + 2 * reach;
    EXPECT_TRUE(std::abs(wide - 599) < 1e-6 || std::abs(tall - 399) < 1e-6)
        << wide << " x " << tall;
    // The PNG's margins are empty, and ink comes within two pixels of
    // each.
    const auto blank = [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          if (!image.is(x, y, white)) return false;
        }
      }
      return true;
    };
    EXPECT_TRUE(blank(0, 0, image.width, kFitMargin));
    EXPECT_TRUE(blank(0, 0, kFitMargin, image.height));
    EXPECT_TRUE(blank(0, image.height - kFitMargin, image.width, image.height));
    EXPECT_TRUE(blank(image.width - kFitMargin, 0, image.width, image.height));
    if (std::abs(wide - 599) < 1e-6) {
      EXPECT_FALSE(blank(0, 0, kFitMargin + 2, image.height));
      EXPECT_FALSE(
          blank(image.width - kFitMargin - 2, 0, image.width, image.height));
    } else {
      EXPECT_FALSE(blank(0, 0, image.width, kFitMargin + 2));
      EXPECT_FALSE(
          blank(0, image.height - kFitMargin - 2, image.width, image.height));
    }
    // By blocks: the same size, within a pixel, and the same lines.
    ASSERT_TRUE(pngs[1].ok);
    EXPECT_LE(std::abs(pngs[1].width - image.width), 1);
    EXPECT_LE(std::abs(pngs[1].height - image.height), 1);
    if (pngs[1].width == image.width && pngs[1].height == image.height) {
      EXPECT_LE(differingShare(image, pngs[1], 96), 1);
    }
  }

  // The unit tree and the large one are one figure: the same picture.
  const auto filled = [&](const std::string& text) {
    ModuleWalk walk(text, 6);
    walk.lines().fill = true;
    walk.lines().exact = true;
    PictureRequest request;
    request.png = path("same.png");
    request.fit = true;
    std::ostringstream notes;
    drawLinePictures(walk.walk(), request, walk.lines(), notes, walk.plan());
    return readFile(request.png);
  };
  const std::string rule =
      "\nangle: 30\nA(l) -> F(l)[+A(l*0.5)][-A(l*0.5)]F(l*0.5)A(l*0.5)\n";
  EXPECT_EQ(filled("axiom: A(1)" + rule), filled("axiom: A(1024)" + rule));

  // Without --fill, --fit leaves the unit model as small as it is.
  ModuleWalk dot("axiom: F(1)+F(1)\nangle: 90\n", 0);
  PictureRequest request;
  request.png = path("dot.png");
  request.fit = true;
  std::ostringstream notes;
  drawLinePictures(dot.walk(), request, dot.lines(), notes, dot.plan());
  const testing::PngImage small = testing::readPng(request.png);
  ASSERT_TRUE(small.ok);
  EXPECT_EQ(small.width, 18);
  EXPECT_EQ(small.height, 18);
}

}  // namespace
}  // namespace sprout
