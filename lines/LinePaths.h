#ifndef SPROUT_LINES_LINEPATHS_H
#define SPROUT_LINES_LINEPATHS_H

// The paths that stroke a figure's lines onto pixels through a view, built
// once for whatever strokes them: Cairo in the window (LineRaster), and the
// browser's 2D canvas in the page, which has no Cairo. Both are handed the
// same moves, lines, pens and strokes, so that both draw the same picture
// up to their anti-aliasing. Standard library only.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "lines/LineSegments.h"
#include "lines/LineStyle.h"

namespace sprout {

// Where the plane shows: a point (x, y) of it lands on pixel
// (x * scale + dx, y * scale + dy).
struct LineTransform {
  double dx = 0;
  double dy = 0;
  double scale = 1;

  // Where point `p` lands. A stroker given pixels, not a scale to go
  // through, strokes several times quicker; at a scale of 1 the points are
  // the same doubles either way.
  LinePoint pixel(const LinePoint& p) const {
    return {p.x * scale + dx, p.y * scale + dy};
  }
};

// Lines gathered into one path before it is stroked: a stroker never holds
// a long path, and the pieces meet without a seam under round ends.
constexpr std::size_t kLinePathPiece = 1024;
// How close a corner may come to the last point of the path before it is
// left out, in pixels: no pixel tells it from the straight line.
constexpr double kLinePathNear = 1.0 / 8;

// A box of the plane; empty when it holds no point.
struct LineBox {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  bool empty() const { return minX > maxX; }
  void add(const LinePoint& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  // This box's points turned around when `sign` is -1, then moved by `at`.
  LineBox placed(const LinePoint& at, double sign) const {
    if (empty()) return *this;
    LineBox box;
    box.add({at.x + sign * minX, at.y + sign * minY});
    box.add({at.x + sign * maxX, at.y + sign * maxY});
    return box;
  }
  bool meets(const LineBox& other) const {
    return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY &&
           other.minY <= maxY;
  }
};

// The part of the line from `from` to `to` inside `box` (Liang and
// Barsky's clipping), or none.
inline std::optional<std::pair<LinePoint, LinePoint>> clipLine(
    const LinePoint& from, const LinePoint& to, const LineBox& box) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double p[4] = {-dx, -dy, dx, dy};
  const double q[4] = {from.x - box.minX, from.y - box.minY, box.maxX - from.x,
                       box.maxY - from.y};
  double enter = 0;
  double leave = 1;
  for (int edge = 0; edge < 4; ++edge) {
    if (p[edge] == 0) {
      if (q[edge] < 0) return std::nullopt;  // parallel to an edge, outside
      continue;
    }
    const double t = q[edge] / p[edge];
    if (p[edge] < 0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
  }
  if (enter >= leave) return std::nullopt;
  return std::pair{LinePoint{from.x + enter * dx, from.y + enter * dy},
                   LinePoint{from.x + leave * dx, from.y + leave * dy}};
}

// The pixels that a set of paths is stroked onto: rows [top, top + height)
// of a picture `width` pixels wide.
struct LineBand {
  int top = 0;
  int height = 0;
  int width = 0;
};

// What the lines are stroked with beyond the style's pens: the widths a
// word of modules' ! gave them (LineWidths: of[i] segment i's width in the
// plane's units, NaN for its pen's; null or empty for none) and the widest
// of those, and the thinnest a line is stroked in pixels whatever its
// width, so that a marked branch shows on lines too thin to see.
struct LinePens {
  const std::vector<double>* widths = nullptr;
  double widest = 0;
  double thinnest = 0;
};

// Feeds `path` the strokes of segments [first, last), in the style's pens
// or all in `colour` when one is given, through `transform` onto `band`:
//   path.pen(colour, width)  the pen of the strokes that follow (width in
//                            the plane's units: times the scale in pixels)
//   path.moveTo(p), path.lineTo(p)  points of the plane (transform.pixel(p)
//                            in pixels)
//   path.stroke()            strokes the path given since the last one
// Each line is stroked in the width `pens` gives it, if any.
// Runs straight on are one line, and a corner closer than kLinePathNear
// to the last point given is left out. Segments that cannot reach the band
// are skipped, and those that leave it far behind are cut, so that a figure
// much larger than the band costs its visible part's drawing.
template <typename Path>
void traceLinePaths(Path& path, const std::vector<LineSegment>& segments,
                    std::size_t first, std::size_t last, const LineStyle& style,
                    const LineTransform& transform, std::optional<Rgb> colour,
                    const LineBand& band, const LinePens& pens = {}) {
  // Cairo's points are 24.8 fixed point, and a canvas's are floats: every
  // point given stays within this far of the pixels, where no line so cut
  // can show its cut. A line wider than it covers the band all the same.
  const double guard = (1 << 16) / transform.scale;
  const double thinnest = pens.thinnest / transform.scale;
  // The band's pixels in the plane, with room for the widest line; a line
  // outside this box shows nothing of itself there.
  const double widest =
      std::max({style.width, std::min(pens.widest, guard), thinnest});
  const double reach = widest / 2 + 1 / transform.scale;
  const double left = -transform.dx / transform.scale - reach;
  const double top = (band.top - transform.dy) / transform.scale - reach;
  const double right = left + band.width / transform.scale + 2 * reach;
  const double bottom = top + band.height / transform.scale + 2 * reach;

  const std::vector<double>* widths =
      pens.widths != nullptr && !pens.widths->empty() ? pens.widths : nullptr;
  constexpr double kPenWidth = std::numeric_limits<double>::quiet_NaN();
  const auto sameWidth = [](double a, double b) {
    return std::isnan(a) ? std::isnan(b) : a == b;
  };
  const bool onePen = colour || style.penIndex(LineStyle::kDeepest) == 0;
  std::size_t pen = 0;
  double penWidth = kPenWidth;  // the width a ! gave, NaN for the pen's
  const auto usePen = [&](std::size_t index, double width) {
    const LineStyle::Pen p = style.pen(index);
    const double given = std::isnan(width) ? p.width : std::min(width, guard);
    path.pen(colour ? *colour : p.colour, std::max(given, thinnest));
    pen = index;
    penWidth = width;
  };
  usePen(0, kPenWidth);
  // `tip` is the end of the last line, not yet given.
  const double near = kLinePathNear / transform.scale;
  std::size_t count = 0;
  bool open = false;
  bool extendable = false;  // the last line kept was the one just before
  LinePoint tip;
  LinePoint given;
  const auto moveTo = [&](const LinePoint& p) {
    path.moveTo(p);
    given = p;
    open = true;
  };
  const auto lineTo = [&](const LinePoint& p) {
    path.lineTo(p);
    given = p;
  };
  const auto stroke = [&] {
    path.stroke();
    open = false;
    count = 0;
  };
  const auto strokePath = [&] {
    if (!open) return;
    lineTo(tip);
    stroke();
  };
  last = std::min(last, segments.size());
  for (std::size_t i = first; i < last; ++i) {
    const LineSegment& s = segments[i];
    if (std::max(s.from.x, s.to.x) < left ||
        std::min(s.from.x, s.to.x) > right ||
        std::max(s.from.y, s.to.y) < top ||
        std::min(s.from.y, s.to.y) > bottom) {
      extendable = false;
      continue;
    }
    const std::size_t want = onePen ? 0 : style.penIndex(s.depth);
    const double width =
        widths != nullptr && i < widths->size() ? (*widths)[i] : kPenWidth;
    if (want != pen || !sameWidth(width, penWidth)) {
      strokePath();
      usePen(want, width);
    }
    const bool guarded = std::min(s.from.x, s.to.x) > left - guard &&
                         std::max(s.from.x, s.to.x) < right + guard &&
                         std::min(s.from.y, s.to.y) > top - guard &&
                         std::max(s.from.y, s.to.y) < bottom + guard;
    if (!guarded) {
      // Cut at the guard's box, as a path of its own.
      strokePath();
      extendable = false;
      const std::optional<std::pair<LinePoint, LinePoint>> inside =
          clipLine(s.from, s.to,
                   {left - guard, top - guard, right + guard, bottom + guard});
      if (!inside) continue;
      moveTo(inside->first);
      tip = inside->second;
      strokePath();
      continue;
    }
    if (open && extendable && s.straightOn) {
      tip = s.to;
      continue;
    }
    const bool joined = open && s.from.x == tip.x && s.from.y == tip.y;
    const bool nearGiven =
        std::abs(tip.x - given.x) < near && std::abs(tip.y - given.y) < near;
    if (open && !(joined && nearGiven)) {
      lineTo(tip);
      if (++count >= kLinePathPiece) stroke();
    }
    if (!open || !joined) moveTo(s.from);
    tip = s.to;
    extendable = true;
  }
  strokePath();
}

}  // namespace sprout

#endif  // SPROUT_LINES_LINEPATHS_H
