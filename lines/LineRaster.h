#ifndef SPROUT_LINES_LINERASTER_H
#define SPROUT_LINES_LINERASTER_H

// Lines stroked through Cairo onto pixels in memory that a window shows:
// the same strokes as a PNG of LineCanvas (round ends and joins, one pen a
// branch depth), through a view that a window can move and zoom.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lines/LinePaths.h"
#include "lines/LineSegments.h"
#include "lines/LineStyle.h"

namespace sprout {

class LineRaster {
 public:
  // 32-bit pixels 0x00RRGGBB in the machine's order, `width` x `height`.
  // Throws std::bad_alloc when Cairo has no memory for them.
  LineRaster(int width, int height);
  ~LineRaster();
  LineRaster(const LineRaster&) = delete;
  LineRaster& operator=(const LineRaster&) = delete;

  void clear(const Rgb& background);
  // Strokes segments [first, last) in the style's pens, or all in `colour`
  // when one is given, in the widths `pens` gives them (LinePaths.h).
  // Segments that cannot reach the pixels are skipped,
  // and those that leave them far behind are cut, so that a figure much
  // larger than the window costs its visible part's drawing.
  void draw(const std::vector<LineSegment>& segments, std::size_t first,
            std::size_t last, const LineStyle& style,
            const LineTransform& transform,
            std::optional<Rgb> colour = std::nullopt,
            const LinePens& pens = {});
  // The pixels of another raster of the same size.
  void copy(const LineRaster& from);

  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes from one row to the next.
  int stride() const;
  const std::uint32_t* pixels() const;
  std::uint32_t* pixels();

  struct Cairo;

 private:
  int width_;
  int height_;
  std::unique_ptr<Cairo> cairo_;
};

}  // namespace sprout

#endif  // SPROUT_LINES_LINERASTER_H
