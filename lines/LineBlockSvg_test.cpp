#include "lines/LineBlockSvg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "lines/LineBlocks.h"
#include "lines/LineSegments.h"

namespace sprout {
namespace {

// What `write(FILE*)` writes.
template <typename Write>
std::string written(Write write) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_NE(out, nullptr);
  write(out);
  EXPECT_EQ(std::fclose(out), 0);
  std::string result(text, size);
  std::free(text);
  return result;
}

// The page writes a word's lines one by one with the writer of the SVG by
// blocks: a word planned as blocks with nothing rewritten is a block of
// its lines, and the two files are the same but for the empty <defs>.
// Every number in them reads back as the line's own coordinate (the
// page's library writes doubles its own way).
TEST(LineBlockSvg, LinesOneByOneAreWrittenAsTheBlocksWriteThem) {
  TurtleSettings settings;
  settings.angle = 25;
  settings.step = 3.7;
  settings.heading = 65;
  settings.start = {300.5, 200.5};
  LineStyle style;
  style.strokes = {{139, 69, 19}, {160, 82, 45}, {34, 139, 34}};
  style.width = 2.5;
  style.thinning = 0.8;
  for (const std::string word :
       {"F", "F+F-F[+F]F", "FF-[-F+F+F]+[+F-F-F]F[[F]F]+F", "+F[+F]F"}) {
    SCOPED_TRACE(word);
    LineProduction production;
    production.before = word;
    const std::optional<LineBlocks> blocks =
        LineBlocks::plan(production, settings);
    ASSERT_TRUE(blocks.has_value());
    const LineArea area = blocks->bounds().withMargin(8, 2.5, settings.start);
    std::string byBlocks = written(
        [&](std::FILE* out) { LineBlockSvg(*blocks, style).write(out, area); });
    const std::string empty = "<defs>\n</defs>\n";
    ASSERT_NE(byBlocks.find(empty), std::string::npos);
    byBlocks.erase(byBlocks.find(empty), empty.size());
    const std::vector<LineSegment> segments = traceSegments(word, settings);
    const std::string oneByOne = written(
        [&](std::FILE* out) { writeLineSvg(out, segments, style, area); });
    EXPECT_EQ(oneByOne, byBlocks);

    // The paths' points, in order: each line's start where it does not go
    // on from the last one's end, then its end.
    std::vector<double> points;
    const std::regex path(" d=\"([^\"]*)\"");
    for (std::sregex_iterator p(oneByOne.begin(), oneByOne.end(), path), end;
         p != end; ++p) {
      const std::string d = (*p)[1];
      const std::regex number("[-0-9.e+]+");
      for (std::sregex_iterator n(d.begin(), d.end(), number); n != end; ++n) {
        points.push_back(std::strtod(n->str().c_str(), nullptr));
      }
    }
    std::vector<double> expected;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const LineSegment& s = segments[i];
      const bool goesOn =
          i > 0 && segments[i - 1].to.x == s.from.x &&
          segments[i - 1].to.y == s.from.y &&
          style.penIndex(segments[i - 1].depth) == style.penIndex(s.depth);
      if (!goesOn) expected.insert(expected.end(), {s.from.x, s.from.y});
      expected.insert(expected.end(), {s.to.x, s.to.y});
    }
    EXPECT_EQ(points, expected);
  }
}

}  // namespace
}  // namespace sprout
