#include "lines/LineRaster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "lines/LineCanvas.h"
#include "picture/OnThreads.h"

namespace sprout {

struct LineRaster::Cairo {
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  ~Cairo() {
    if (context != nullptr) cairo_destroy(context);
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

namespace {

void setColour(cairo_t* context, const Rgb& colour) {
  cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0,
                       colour.blue / 255.0);
}

// As a PNG's canvas strokes them.
constexpr std::size_t kPiece = LineCanvas::kPiece;
constexpr double kNear = LineCanvas::kNear;

}  // namespace

LineRaster::LineRaster(int width, int height)
    : width_(width), height_(height), cairo_(std::make_unique<Cairo>()) {
  cairo_->surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  cairo_->context = cairo_create(cairo_->surface);
  if (cairo_status(cairo_->context) != CAIRO_STATUS_SUCCESS) {
    throw std::bad_alloc();
  }
  cairo_set_line_cap(cairo_->context, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cairo_->context, CAIRO_LINE_JOIN_ROUND);
}

LineRaster::~LineRaster() = default;

int LineRaster::stride() const {
  return cairo_image_surface_get_stride(cairo_->surface);
}

const std::uint32_t* LineRaster::pixels() const {
  cairo_surface_flush(cairo_->surface);
  return reinterpret_cast<const std::uint32_t*>(
      cairo_image_surface_get_data(cairo_->surface));
}

std::uint32_t* LineRaster::pixels() {
  cairo_surface_flush(cairo_->surface);
  return reinterpret_cast<std::uint32_t*>(
      cairo_image_surface_get_data(cairo_->surface));
}

void LineRaster::clear(const Rgb& background) {
  cairo_t* const context = cairo_->context;
  cairo_identity_matrix(context);
  setColour(context, background);
  cairo_paint(context);
}

void LineRaster::copy(const LineRaster& from) {
  cairo_surface_flush(from.cairo_->surface);
  cairo_surface_flush(cairo_->surface);
  std::memcpy(
      cairo_image_surface_get_data(cairo_->surface),
      cairo_image_surface_get_data(from.cairo_->surface),
      static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height_));
  cairo_surface_mark_dirty(cairo_->surface);
}

namespace {

// Strokes segments [first, last) into `context`, whose surface holds rows
// [bandTop, bandTop + bandHeight) of a raster `width` pixels wide.
void strokeBand(cairo_t* context, int bandTop, int bandHeight, int width,
                const std::vector<LineSegment>& segments, std::size_t first,
                std::size_t last, const LineStyle& style,
                const LineTransform& transform, std::optional<Rgb> colour) {
  // The points are taken to the band's pixels here and Cairo strokes them
  // as given, with no matrix of its own to apply to the path and the pen.
  // At a scale of 1 the points are the same doubles either way.
  cairo_identity_matrix(context);
  const double offsetY = transform.dy - bandTop;
  const auto pixel = [&](const LinePoint& p) {
    return LinePoint{p.x * transform.scale + transform.dx,
                     p.y * transform.scale + offsetY};
  };
  // The band's pixels in the plane, with room for the widest line; a line
  // outside this box shows nothing of itself there.
  const double reach = style.width / 2 + 1 / transform.scale;
  const double left = -transform.dx / transform.scale - reach;
  const double top = (bandTop - transform.dy) / transform.scale - reach;
  const double right = left + width / transform.scale + 2 * reach;
  const double bottom = top + bandHeight / transform.scale + 2 * reach;
  // Cairo's points are 24.8 fixed point: every point given it stays within
  // this far of the pixels, where no line so cut can show its cut.
  const double guard = (1 << 16) / transform.scale;

  const bool onePen = colour || style.penIndex(LineStyle::kDeepest) == 0;
  std::size_t pen = 0;
  const auto usePen = [&](std::size_t index) {
    const LineStyle::Pen p = style.pen(index);
    setColour(context, colour ? *colour : p.colour);
    cairo_set_line_width(context, p.width * transform.scale);
    pen = index;
  };
  usePen(0);
  // The path as LineCanvas builds it for a PNG: runs straight on are one
  // line, and a corner closer than kNear (in pixels) to the last point given
  // Cairo is left out, since no pixel can tell it from the straight line.
  // `tip` is the end of the last line, not yet given.
  const double near = kNear / transform.scale;
  std::size_t count = 0;
  bool open = false;
  bool extendable = false;  // the last line kept was the one just before
  LinePoint tip;
  LinePoint given;
  const auto moveTo = [&](const LinePoint& p) {
    const LinePoint at = pixel(p);
    cairo_move_to(context, at.x, at.y);
    given = p;
    open = true;
  };
  const auto lineTo = [&](const LinePoint& p) {
    const LinePoint at = pixel(p);
    cairo_line_to(context, at.x, at.y);
    given = p;
  };
  const auto stroke = [&] {
    cairo_stroke(context);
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
    if (want != pen) {
      strokePath();
      usePen(want);
    }
    const bool guarded = std::min(s.from.x, s.to.x) > left - guard &&
                         std::max(s.from.x, s.to.x) < right + guard &&
                         std::min(s.from.y, s.to.y) > top - guard &&
                         std::max(s.from.y, s.to.y) < bottom + guard;
    if (!guarded) {
      // Liang and Barsky's clipping to the guard's box, as a path of its
      // own.
      strokePath();
      extendable = false;
      const double dx = s.to.x - s.from.x;
      const double dy = s.to.y - s.from.y;
      const double p[4] = {-dx, -dy, dx, dy};
      const double q[4] = {s.from.x - (left - guard), s.from.y - (top - guard),
                           right + guard - s.from.x, bottom + guard - s.from.y};
      double enter = 0;
      double leave = 1;
      bool inside = true;
      for (int edge = 0; edge < 4 && inside; ++edge) {
        if (p[edge] == 0) {
          inside = q[edge] >= 0;
          continue;
        }
        const double t = q[edge] / p[edge];
        if (p[edge] < 0) {
          enter = std::max(enter, t);
        } else {
          leave = std::min(leave, t);
        }
      }
      if (!inside || enter >= leave) continue;
      moveTo({s.from.x + enter * dx, s.from.y + enter * dy});
      tip = {s.from.x + leave * dx, s.from.y + leave * dy};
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
      if (++count >= kPiece) stroke();
    }
    if (!open || !joined) moveTo(s.from);
    tip = s.to;
    extendable = true;
  }
  strokePath();
}

// Below this many lines one thread strokes them all: starting threads
// would cost more than it saves.
constexpr std::size_t kParallelFrom = 16384;
// Threads that stroke one raster: past a few, the bands they share out are
// too thin to keep them busy.
constexpr unsigned kMostThreads = 8;

}  // namespace

void LineRaster::draw(const std::vector<LineSegment>& segments,
                      std::size_t first, std::size_t last,
                      const LineStyle& style, const LineTransform& transform,
                      std::optional<Rgb> colour) {
  last = std::min(last, segments.size());
  if (first >= last) return;
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  const unsigned workers = std::min(cores, kMostThreads);
  if (last - first < kParallelFrom || workers < 2) {
    strokeBand(cairo_->context, 0, height_, width_, segments, first, last,
               style, transform, colour);
    return;
  }
  // The raster in horizontal bands, stroked by a few threads, each band
  // into its own rows through a Cairo surface over them: Cairo's objects
  // may be used by several threads as long as each uses its own. A figure
  // is seldom spread evenly over the rows, so there are more bands than
  // threads, each thread taking the next band left until none is.
  cairo_surface_flush(cairo_->surface);
  unsigned char* const data = cairo_image_surface_get_data(cairo_->surface);
  const int rowBytes = stride();
  const int bands = std::min(height_, static_cast<int>(4 * workers));
  onThreads(static_cast<std::size_t>(bands), workers, [&](std::size_t i) {
    const int band = static_cast<int>(i);
    const int bandTop = height_ * band / bands;
    const int bandHeight = height_ * (band + 1) / bands - bandTop;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        data + static_cast<std::ptrdiff_t>(bandTop) * rowBytes,
        CAIRO_FORMAT_RGB24, width_, bandHeight, rowBytes);
    cairo_t* context = cairo_create(surface);
    cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
    strokeBand(context, bandTop, bandHeight, width_, segments, first, last,
               style, transform, colour);
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  });
  cairo_surface_mark_dirty(cairo_->surface);
}

}  // namespace sprout
