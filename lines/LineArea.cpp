// What LineCanvas.h says of a picture's area and size that needs no Cairo:
// the page's pictures are sized by it too.

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "lines/LineCanvas.h"

namespace sprout {

LineArea LineBounds::withMargin(double margin, double width,
                                const LinePoint& origin) const {
  const double reach = margin + width / 2;
  const LinePoint low = empty() ? origin : LinePoint{minX_, minY_};
  const LinePoint high = empty() ? origin : LinePoint{maxX_, maxY_};
  const double left = std::floor(low.x - reach);
  const double top = std::floor(low.y - reach);
  const double wide = std::ceil(high.x + reach) - left;
  const double tall = std::ceil(high.y + reach) - top;
  // Past kMaxSide the plane's whole pixels are no longer numbers of their
  // own, and a side would not fit the picture's integers: no scale helps.
  // The comparisons are false for a NaN too.
  if (!(wide <= kMaxSide && tall <= kMaxSide)) {
    throw std::range_error("the figure is too large to draw: more than " +
                           std::to_string(static_cast<std::int64_t>(kMaxSide)) +
                           " pixels on a side");
  }
  return {left, top, static_cast<std::int64_t>(wide),
          static_cast<std::int64_t>(tall)};
}

double LineBounds::fillScale(double margin, double width, std::int64_t wide,
                             std::int64_t tall) const {
  if (empty()) return 1;
  const double room = 2 * margin + width + 1;
  double scale = std::numeric_limits<double>::infinity();
  const auto fill = [&](double span, std::int64_t side) {
    if (span > 0) {
      scale = std::min(scale, (static_cast<double>(side) - room) / span);
    }
  };
  fill(maxX_ - minX_, wide);
  fill(maxY_ - minY_, tall);
  // Spans of a few ulps alone (a dot, its ends apart by the sine's
  // rounding) are a point: past 2^52 times, a scale magnifies rounding.
  if (!(scale > 0 && scale < 0x1p52)) return 1;
  // A hair short: the figure's ends, summed line by line, may pass the
  // span times the scale by a few ulps, and an end just past a whole pixel
  // rounds out to one more.
  return scale * (1 - 1e-9);
}

LineSize LineCanvas::sizeOf(LineFormat format, const LineArea& area) {
  const std::int64_t longest = std::max(area.width, area.height);
  const std::int64_t limit = format == LineFormat::kPng   ? kMaxPngSide
                             : format == LineFormat::kPdf ? kMaxPdfSide
                                                          : kMaxSvgSide;
  LineSize size{area.width, area.height, 1};
  if (longest > limit) {
    // In floating point: the sides times the limit overflow 64 bits for a
    // figure of a few million lines of a million pixels. Rounded up, so
    // that the picture ends where the area does and holds the whole figure.
    size.scale = static_cast<double>(limit) / static_cast<double>(longest);
    const auto scaledSide = [&](std::int64_t side) {
      if (side == longest) return limit;
      const double scaled = std::ceil(static_cast<double>(side) * size.scale);
      return std::clamp(static_cast<std::int64_t>(scaled), std::int64_t{1},
                        limit);
    };
    size.width = scaledSide(area.width);
    size.height = scaledSide(area.height);
  }
  return size;
}

}  // namespace sprout
