#ifndef SPROUT_LINES_LINEBLOCKSVG_H
#define SPROUT_LINES_LINEBLOCKSVG_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lines/LineBlocks.h"
#include "lines/LineCanvas.h"
#include "lines/LineSegments.h"
#include "lines/LineStyle.h"

namespace sprout {

// An SVG of a figure drawn by blocks: each block that holds more than a
// line is a <g> of <defs>, made once for each branch depth it is drawn at
// (its pens), of its lines and of <use>s of its own blocks, each moved
// where the block starts and turned around where the turtle is. The file
// grows with the blocks, not with the word's lines, and shows every line
// the turtle draws, exactly where it draws it, whatever its number: the
// viewer draws them all when it opens the file.
class LineBlockSvg {
 public:
  LineBlockSvg(const LineBlocks& blocks, const LineStyle& style);

  // Bytes the file will about take: 48 a line or <use>, as written.
  double bytes() const { return 48 * elements_; }

  // Writes the SVG of `area`, scaled as LineCanvas scales an SVG's. Throws
  // std::system_error with the errno of a failed write.
  void write(std::FILE* out, const LineArea& area) const;

  // The SVG's size, as LineCanvas has it.
  static LineSize sizeOf(const LineArea& area) {
    return LineCanvas::sizeOf(LineFormat::kSvg, area);
  }

 private:
  const LineBlocks& blocks_;
  const LineStyle& style_;
  double elements_ = 0;
};

// An SVG of `segments`, a word's lines one by one (as the page holds them),
// written as LineBlockSvg writes the lines of its blocks: a path a run of
// lines in one pen, scaled into the picture of `area` alike. Throws as
// LineBlockSvg::write does.
void writeLineSvg(std::FILE* out, const std::vector<LineSegment>& segments,
                  const LineStyle& style, const LineArea& area);

}  // namespace sprout

#endif  // SPROUT_LINES_LINEBLOCKSVG_H
