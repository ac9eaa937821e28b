#include "lines/LineRaster.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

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

// The paths of LinePaths.h, given to Cairo in the band's pixels.
struct CairoPath {
  cairo_t* context;
  LineTransform band;  // the view, less the band's first row
  void pen(const Rgb& colour, double width) {
    setColour(context, colour);
    cairo_set_line_width(context, width * band.scale);
  }
  void moveTo(const LinePoint& p) {
    const LinePoint at = band.pixel(p);
    cairo_move_to(context, at.x, at.y);
  }
  void lineTo(const LinePoint& p) {
    const LinePoint at = band.pixel(p);
    cairo_line_to(context, at.x, at.y);
  }
  void stroke() { cairo_stroke(context); }
};

// Strokes segments [first, last) into `context`, whose surface holds rows
// [bandTop, bandTop + bandHeight) of a raster `width` pixels wide.
void strokeBand(cairo_t* context, int bandTop, int bandHeight, int width,
                const std::vector<LineSegment>& segments, std::size_t first,
                std::size_t last, const LineStyle& style,
                const LineTransform& transform, std::optional<Rgb> colour,
                const LinePens& pens) {
  // The points are taken to the band's pixels here and Cairo strokes them
  // as given, with no matrix of its own to apply to the path and the pen.
  // At a scale of 1 the points are the same doubles either way.
  cairo_identity_matrix(context);
  CairoPath path{context,
                 {transform.dx, transform.dy - bandTop, transform.scale}};
  traceLinePaths(path, segments, first, last, style, transform, colour,
                 LineBand{bandTop, bandHeight, width}, pens);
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
                      std::optional<Rgb> colour, const LinePens& pens) {
  last = std::min(last, segments.size());
  if (first >= last) return;
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  const unsigned workers = std::min(cores, kMostThreads);
  if (last - first < kParallelFrom || workers < 2) {
    strokeBand(cairo_->context, 0, height_, width_, segments, first, last,
               style, transform, colour, pens);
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
               style, transform, colour, pens);
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  });
  cairo_surface_mark_dirty(cairo_->surface);
}

}  // namespace sprout
