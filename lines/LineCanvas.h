#ifndef SPROUT_LINES_LINECANVAS_H
#define SPROUT_LINES_LINECANVAS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "lines/LinePaths.h"
#include "lines/LineStyle.h"
#include "lines/LineTurtle.h"

namespace sprout {

// The longest side of a figure that can be drawn at all, scaled down or
// not: 2^53 pixels, where doubles still tell whole pixels apart.
constexpr double kMaxSide = 9007199254740992.0;

// A rectangle of the turtle's plane that a line picture shows, in pixels.
struct LineArea {
  double left = 0;
  double top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The box of every line it is shown, for a picture that fits its figure,
// and how many runs of lines a vector picture would hold (a run is a line
// with those that continue it straight on).
class LineBounds {
 public:
  void line(const LinePoint& from, const LinePoint& to, std::size_t /*depth*/,
            bool straightOn) {
    add(from);
    add(to);
    if (!straightOn) ++runs_;
  }
  // The turtle's !(w): the margins make room for the widest line.
  void width(double pixels) { widest_ = std::max(widest_, pixels); }

  bool empty() const { return minX_ > maxX_; }
  // The corners of the box, when it is not empty.
  LinePoint low() const { return {minX_, minY_}; }
  LinePoint high() const { return {maxX_, maxY_}; }
  std::uint64_t runs() const { return runs_; }
  // The widest width the turtle set, 0 when it set none.
  double widest() const { return widest_; }

  void add(const LinePoint& p) {
    minX_ = std::min(minX_, p.x);
    minY_ = std::min(minY_, p.y);
    maxX_ = std::max(maxX_, p.x);
    maxY_ = std::max(maxY_, p.y);
  }

  // The box with room for lines `width` wide (their round ends included)
  // and `margin` pixels more on every side, on whole pixels. With no lines,
  // the margins around `origin`. Throws std::range_error for a box of more
  // than kMaxSide a side (or of points that are not numbers).
  LineArea withMargin(double margin, double width,
                      const LinePoint& origin) const;

  // How many times as long the figure's lengths are to be drawn, about the
  // turtle's start, for its box withMargin(margin, width) to fill `wide` by
  // `tall` pixels: as wide or as tall less a pixel, the most that rounding
  // out to whole pixels keeps within them. Larger or smaller than 1; 1 for
  // an empty box or a point, which no scale makes fill anything.
  double fillScale(double margin, double width, std::int64_t wide,
                   std::int64_t tall) const;

 private:
  std::uint64_t runs_ = 0;
  double widest_ = 0;
  double minX_ = std::numeric_limits<double>::infinity();
  double minY_ = std::numeric_limits<double>::infinity();
  double maxX_ = -std::numeric_limits<double>::infinity();
  double maxY_ = -std::numeric_limits<double>::infinity();
};

enum class LineFormat { kPng, kSvg, kPdf };

// A picture's size, and the pixels of it that a pixel of the plane makes.
struct LineSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  double scale = 1;
};

// Draws lines anti-aliased through Cairo into a PNG, SVG or PDF of `area`.
//
// Lines are gathered into a path and stroked every kPiece of them (and
// whenever the pen changes), with round ends and joins, so that the pieces
// meet without a seam and Cairo never holds a long path: a PNG's memory is
// its canvas whatever the number of lines. The vector formats are another
// matter. Cairo records everything drawn on a page until the page is done,
// and the file holds every run of lines, so their memory and size grow with
// the figure (see kMaxVectorRuns).
class LineCanvas {
 public:
  // Lines gathered before they are stroked.
  static constexpr std::size_t kPiece = kLinePathPiece;
  // Longest side of a PNG: a larger area is scaled down to it.
  static constexpr std::int64_t kMaxPngSide = 8192;
  // Longest side of a PDF page in points (PDF viewers' limit, 200 inches).
  static constexpr std::int64_t kMaxPdfSide = 14400;
  // Longest side of an SVG, within the reach of Cairo's points (see
  // kGuard): an SVG is written, not stroked, so only the fixed point's
  // range counts.
  static constexpr std::int64_t kMaxSvgSide = std::int64_t{1} << 22;
  // Most runs of lines an SVG or PDF is written with. Measured, a run costs
  // an SVG 23 bytes of file and 34 of memory, a PDF 4 and 11: at the limit,
  // an SVG of about 230 MB that no viewer opens with ease.
  static constexpr std::uint64_t kMaxVectorRuns = 10'000'000;

  // `out` receives the picture; its owner flushes and closes it. Throws
  // std::invalid_argument for an empty area or one past kMaxSide,
  // std::bad_alloc when Cairo has no memory for the canvas.
  LineCanvas(LineFormat format, std::FILE* out, const LineArea& area,
             const LineStyle& style);
  // A PNG's band: `rows` rows from `firstRow` of the canvas of `area`,
  // scaled as the whole canvas is. Bands of one canvas may be drawn on
  // threads of their own, each finished with finishBand, and written with
  // writeBands; `out` is not used.
  LineCanvas(LineFormat format, std::FILE* out, const LineArea& area,
             const LineStyle& style, std::int64_t firstRow, std::int64_t rows);
  ~LineCanvas();
  LineCanvas(const LineCanvas&) = delete;
  LineCanvas& operator=(const LineCanvas&) = delete;

  void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
            bool straightOn) {
    const std::size_t pen = onePen_ ? 0 : style_.penIndex(depth);
    if (pen != pen_) {
      strokePath();
      usePen(pen);
    }
    if (!guarded(from) || !guarded(to)) {
      clipped(from, to);
      return;
    }
    if (open_ && straightOn) {
      tip_ = to;
      return;
    }
    const bool joined = open_ && from.x == tip_.x && from.y == tip_.y;
    if (open_ && !(joined && near(tip_))) {
      lineTo(tip_);
      if (++count_ >= kPiece) {
        stroke();
      }
    }
    if (!open_ || !joined) {
      moveTo(from);
    }
    tip_ = to;
  }

  // The width of the lines that follow, in pixels of the plane, in place
  // of their pens' (the turtle's !(w)); NaN: the pens' widths again. The
  // colours stay the pens'.
  void width(double width);

  // What a part of a PNG's figure smaller than a pixel covers, from `low`
  // to `high` in the plane, in the pen of `depth`: the box, at least as
  // wide and high as the pen about its centre, blended into the canvas at
  // once instead of stroked, each pixel by the share of it the box covers.
  // Nothing for an SVG or PDF.
  void dot(const LinePoint& low, const LinePoint& high, std::size_t depth);

  // Strokes what is left and writes the picture. Throws std::system_error
  // with the errno of a failed write, std::runtime_error when Cairo fails
  // otherwise.
  void finish();

  // Strokes what is left of a band, which writeBands then writes.
  void finishBand();
  // The PNG of the whole canvas from its bands, in order of their rows and
  // all as tall as the first but the last, deflated in bands of
  // kDeflateRows rows on up to `threads` threads (0: one a core): the same
  // bytes whatever their number. Throws as finish does.
  static void writeBands(std::FILE* out, const std::vector<LineCanvas*>& bands,
                         unsigned threads);
  // Rows deflated together: an 8192-pixel canvas makes bands of 6 MiB, a
  // few milliseconds of zlib each, and loses well under 1 % of its size to
  // the restart of the dictionary.
  static constexpr int kDeflateRows = 256;
  std::int64_t firstRow() const { return first_; }
  std::int64_t rows() const { return rows_; }

  // How close a corner of a PNG's path may come to the last one given to
  // Cairo before it is left out, in pixels of the canvas.
  static constexpr double kNear = kLinePathNear;

  // The size of a picture of `area` in `format`: the area, or scaled down
  // to the format's longest side.
  static LineSize sizeOf(LineFormat format, const LineArea& area);

  // The picture's size: pixels of a PNG, points of a PDF, SVG user units.
  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  bool scaled() const { return scale_ != 1; }
  // Pixels of the picture a pixel of the plane makes.
  double scale() const { return scale_; }

  struct Cairo;

 private:
  void moveTo(const LinePoint& p);
  void lineTo(const LinePoint& p);
  void stroke();
  void strokePath() {
    if (open_) {
      lineTo(tip_);
      stroke();
    }
  }
  void usePen(std::size_t index);
  void writeCanvas();
  // Row y of the canvas (counted from the top of the whole), in this band.
  const std::uint32_t* pixelRow(std::int64_t y) const;
  // Cairo holds points in 24.8 fixed point, within 2^23 pixels of the
  // origin, and its stroker draws a line of more than about 2^18 pixels
  // (found by trying) in a wrong direction. Points are kept within kGuard
  // pixels of the picture, where lines are far out of sight: a line that
  // leaves the guard is cut at its edge.
  static constexpr double kGuard = 1 << 16;
  bool guarded(const LinePoint& p) const {
    return p.x >= guard_[0] && p.x <= guard_[2] && p.y >= guard_[1] &&
           p.y <= guard_[3];
  }
  void clipped(const LinePoint& from, const LinePoint& to);
  // Whether a corner at `p` is so close to the last point given to Cairo
  // that the picture cannot tell it from a straight line: a figure of
  // millions of lines scaled down to a canvas has most of them inside one
  // pixel. Every corner left out lies within kNear of the path drawn, which
  // runs through that last point; a path's ends are never left out.
  bool near(const LinePoint& p) const {
    return std::abs(p.x - given_.x) < near_ && std::abs(p.y - given_.y) < near_;
  }

  LineFormat format_;
  LineStyle style_;
  std::unique_ptr<Cairo> cairo_;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  double scale_ = 1;
  std::size_t pen_ = 0;
  bool onePen_ = true;  // every depth draws alike
  // The width set in place of the pens', NaN when none is.
  double lineWidth_ = std::numeric_limits<double>::quiet_NaN();
  std::size_t count_ = 0;
  bool open_ = false;
  LinePoint tip_;
  LinePoint given_;       // the last point given to Cairo
  double near_ = 0;       // kNear in the plane's units, 0 but for a PNG
  double guard_[4] = {};  // left, top, right, bottom, in the plane
  LinePoint origin_;      // the area's top left corner
  // Each pen's colour and how much of a pixel its line covers, for dots.
  std::vector<Rgb> dotColour_;
  std::vector<double> dotCover_;
  std::vector<double> dotWidth_;  // in pixels of the canvas
  bool touched_ = false;    // pixels written past Cairo since it last drew
  std::int64_t first_ = 0;  // a PNG band's first row and rows
  std::int64_t rows_ = 0;
};

}  // namespace sprout

#endif  // SPROUT_LINES_LINECANVAS_H
