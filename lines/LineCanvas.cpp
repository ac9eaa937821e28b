/*
 * Turns the gathered lines and sub-pixel dots into Cairo drawing and, at the end, into the bytes
 * of a PNG, SVG or PDF. The constructor sets up a surface whose transform takes points of the
 * plane, so lines are handed over unscaled, while dots are blended straight into a PNG's pixels
 * and do their own scaling. Since both write to the same image, touched_ tracks when Cairo must be
 * told that its pixels changed. Drawing ends with either finish(), which writes the picture, or
 * finishBand() on each band followed by one writeBands(). After that the context is gone and
 * nothing more can be drawn.
 */
#include "lines/LineCanvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "picture/PngFile.h"

namespace sprout {

// The Cairo objects of a canvas, and what a failed write leaves for finish()
// to report.
struct LineCanvas::Cairo {
  std::FILE* out = nullptr;
  // The errno of the first failed write, 0 while none has failed. Cairo's own status can say only
  // that a write failed, not why.
  int error = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;

  // The context goes before the surface it draws on. It is null here once finishBand() or finish()
  // has destroyed it.
  ~Cairo() {
    if (context != nullptr) cairo_destroy(context);
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

namespace {

cairo_status_t writeData(void* closure, const unsigned char* data,
                         unsigned int length) {
  auto& cairo = *static_cast<LineCanvas::Cairo*>(closure);
  // After one failure nothing more is written, so the errno kept is that of the first.
  if (cairo.error != 0) return CAIRO_STATUS_WRITE_ERROR;
  if (std::fwrite(data, 1, length, cairo.out) != length) {
    // EIO stands in when errno is 0, because an error of 0 would read as no failure.
    cairo.error = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Throws what a Cairo status means; a failed write throws its errno.
void check(cairo_status_t status, int error) {
  // Looked at before the status, which would turn a full disk into a mere runtime_error.
  if (error != 0) throw std::system_error(error, std::generic_category());
  if (status == CAIRO_STATUS_SUCCESS) return;
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  throw std::runtime_error(std::string("cairo: ") +
                           cairo_status_to_string(status));
}

void setColour(cairo_t* context, const Rgb& colour) {
  cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0,
                       colour.blue / 255.0);
}

}  // namespace

// A negative row count means every row from the first one on.
LineCanvas::LineCanvas(LineFormat format, std::FILE* out, const LineArea& area,
                       const LineStyle& style)
    : LineCanvas(format, out, area, style, 0, -1) {}

LineCanvas::LineCanvas(LineFormat format, std::FILE* out, const LineArea& area,
                       const LineStyle& style, std::int64_t firstRow,
                       std::int64_t rows)
    : format_(format), style_(style), cairo_(std::make_unique<Cairo>()) {
  if (area.width < 1 || area.height < 1) {
    throw std::invalid_argument("a picture needs at least one pixel a side");
  }
  if (static_cast<double>(std::max(area.width, area.height)) > kMaxSide) {
    throw std::invalid_argument("a picture of more than 2^53 pixels a side");
  }
  const LineSize size = sizeOf(format, area);
  width_ = size.width;
  height_ = size.height;
  scale_ = size.scale;
  cairo_->out = out;
  if (format == LineFormat::kPng) {
    // A band is cut to the canvas and keeps at least one row: on a canvas 100 high, 20 rows from
    // row 90 become 10, and 0 rows become 1.
    first_ = std::clamp<std::int64_t>(firstRow, 0, height_ - 1);
    rows_ = rows < 0 ? height_ - first_ : std::min(rows, height_ - first_);
    rows_ = std::max<std::int64_t>(rows_, 1);
  } else {
    rows_ = height_;
  }
  const auto w = static_cast<int>(width_);
  const auto h = static_cast<int>(format == LineFormat::kPng ? rows_ : height_);
  switch (format) {
    case LineFormat::kPng:
      cairo_->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      break;
    case LineFormat::kSvg:
      cairo_->surface = cairo_svg_surface_create_for_stream(
          writeData, cairo_.get(), static_cast<double>(w),
          static_cast<double>(h));
      // Pixels, as the plane is measured, not Cairo's default points.
      cairo_svg_surface_set_document_unit(cairo_->surface, CAIRO_SVG_UNIT_PX);
      break;
    case LineFormat::kPdf:
      cairo_->surface = cairo_pdf_surface_create_for_stream(
          writeData, cairo_.get(), static_cast<double>(w),
          static_cast<double>(h));
      break;
  }
  check(cairo_surface_status(cairo_->surface), cairo_->error);
  cairo_->context = cairo_create(cairo_->surface);
  cairo_t* const context = cairo_->context;
  check(cairo_status(context), cairo_->error);
  // Painted before the transform is set; a paint covers the whole surface either way.
  setColour(context, style_.background);
  cairo_paint(context);
  // Cairo applies the last transform given to a point first: the area's corner is taken off, the
  // rest scaled, then moved up by the band's first row. With top 100, scale 0.5 and first row 64,
  // y = 300 lands on (300 - 100) * 0.5 - 64 = 36.
  cairo_translate(context, 0, -static_cast<double>(first_));
  cairo_scale(context, scale_, scale_);
  cairo_translate(context, -area.left, -area.top);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
  // For the vector formats near_ stays 0, which no distance is below, so near() leaves out no
  // corner of theirs.
  if (format == LineFormat::kPng) near_ = kNear / scale_;
  // The guard is measured from the whole area, not the band, so every band cuts a long line at the
  // same points. Divided by the scale it is in the plane's units: 131072 of them at scale 0.5.
  const double guard = kGuard / scale_;
  guard_[0] = area.left - guard;
  guard_[1] = area.top - guard;
  guard_[2] = area.left + static_cast<double>(area.width) + guard;
  guard_[3] = area.top + static_cast<double>(area.height) + guard;
  onePen_ = style_.penIndex(LineStyle::kDeepest) == 0;
  origin_ = {area.left, area.top};
  // The tables dot() reads, one entry a pen, in pixels of the canvas. Unscaled, a pen 0.4 wide
  // gets cover 0.4 and width 1; at scale 0.25 a pen 2 wide would be 0.5, is raised to 1 and covers
  // fully.
  for (std::size_t pen = 0; pen <= LineStyle::kDeepest; ++pen) {
    const LineStyle::Pen p = style_.pen(pen);
    double width = p.width * scale_;
    if (scaled()) width = std::max(width, 1.0);
    dotColour_.push_back(p.colour);
    // A line thinner than a pixel covers that share of the pixels it
    // crosses, as anti-aliasing has it.
    dotCover_.push_back(std::min(width, 1.0));
    dotWidth_.push_back(std::max(width, 1.0));
  }
  // Cairo's source colour is still the background's, and line() calls usePen only when the pen
  // changes from pen_, which starts at 0.
  usePen(0);
}

// Works on the image's memory at once. Lines still gathered in the path are stroked later, and so
// lie over the dot.
void LineCanvas::dot(const LinePoint& low, const LinePoint& high,
                     std::size_t depth) {
  if (format_ != LineFormat::kPng) return;
  const std::size_t pen =
      std::min(style_.penIndex(depth), dotCover_.size() - 1);
  // The box in pixels of the canvas, grown about its centre to the pen's
  // width where it is narrower.
  const double side = dotWidth_[pen];
  // With side 1, the span 10.2 to 10.4 becomes 9.8 to 10.8; a span already wider than the side
  // keeps its ends.
  const auto span = [side](double a, double b, double& from, double& to) {
    const double half = std::max(b - a, side) / 2;
    from = (a + b) / 2 - half;
    to = (a + b) / 2 + half;
  };
  double x0 = 0;
  double x1 = 0;
  double y0 = 0;
  double y1 = 0;
  span((low.x - origin_.x) * scale_, (high.x - origin_.x) * scale_, x0, x1);
  const auto band = static_cast<double>(first_);
  span((low.y - origin_.y) * scale_ - band,
       (high.y - origin_.y) * scale_ - band, y0, y1);
  // Written as a negated test so that a NaN, which fails every comparison, returns here before it
  // is cast to an integer.
  if (!(x1 > 0 && y1 > 0 && x0 < static_cast<double>(width_) &&
        y0 < static_cast<double>(rows_))) {
    return;  // outside, or not a number
  }
  cairo_surface_t* const surface = cairo_->surface;
  // Cairo must finish its pending drawing before its pixels are changed directly. The flag makes a
  // run of dots flush once; stroke() clears it.
  if (!touched_) {
    cairo_surface_flush(surface);
    touched_ = true;
  }
  const Rgb colour = dotColour_[pen];
  const double cover = dotCover_[pen];
  unsigned char* const data = cairo_image_surface_get_data(surface);
  const auto stride =
      static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const auto first = [](double v) {
    return static_cast<std::int64_t>(std::max(std::floor(v), 0.0));
  };
  const std::int64_t left = first(x0);
  const std::int64_t top = first(y0);
  const std::int64_t right =
      std::min(static_cast<std::int64_t>(std::ceil(x1)), width_);
  const std::int64_t bottom =
      std::min(static_cast<std::int64_t>(std::ceil(y1)), rows_);
  for (std::int64_t row = top; row < bottom; ++row) {
    // The share of this pixel row that the box covers: a box from 9.8 to 10.8 gives row 9 a share
    // of 0.2 and row 10 one of 0.8.
    const double rowPart = std::min(y1, static_cast<double>(row + 1)) -
                           std::max(y0, static_cast<double>(row));
    auto* const pixels = reinterpret_cast<std::uint32_t*>(
        data + static_cast<std::size_t>(row) * stride);
    for (std::int64_t column = left; column < right; ++column) {
      const double part = std::min(x1, static_cast<double>(column + 1)) -
                          std::max(x0, static_cast<double>(column));
      // The share in 256ths, rounded down: a blend in integers.
      const auto a = static_cast<std::int32_t>(
          cover * std::clamp(rowPart * part, 0.0, 1.0) * 256);
      std::uint32_t& pixel = pixels[column];
      // Moves one channel towards the ink by a/256, with 128 added to round. From 255 to ink 0 at
      // a = 128 it gives 128; a = 0 leaves the channel as it was and a = 256 gives the ink
      // exactly.
      const auto blend = [a](std::uint32_t old, std::uint8_t ink) {
        const auto from = static_cast<std::int32_t>(old & 0xFF);
        return static_cast<std::uint32_t>(
            from + (((static_cast<std::int32_t>(ink) - from) * a + 128) >> 8));
      };
      pixel = blend(pixel >> 16, colour.red) << 16 |
              blend(pixel >> 8, colour.green) << 8 | blend(pixel, colour.blue);
    }
  }
}

// Defined here because the unique_ptr needs the complete Cairo struct, which the header only
// declares.
LineCanvas::~LineCanvas() = default;

void LineCanvas::width(double width) {
  // NaN equals nothing, itself included, so "no width set" has to be compared with isnan.
  if (std::isnan(width) ? std::isnan(lineWidth_) : width == lineWidth_) return;
  // Cairo applies the width in force at the stroke to the whole path, so the lines gathered so far
  // are drawn before it changes.
  strokePath();
  // Wider than the guard, a line covers the picture all the same, and
  // Cairo's points would leave their fixed point's range.
  lineWidth_ = std::min(width, kGuard / scale_);
  usePen(pen_);
}

// Callers stroke an open path first, or its lines would take the new colour and width.
void LineCanvas::usePen(std::size_t index) {
  const LineStyle::Pen pen = style_.pen(index);
  setColour(cairo_->context, pen.colour);
  double width = std::isnan(lineWidth_) ? pen.width : lineWidth_;
  // A scaled-down PNG keeps every line at least a pixel wide, as the
  // squares keep every square at least a pixel: thinner, a large figure
  // would fade to a grey haze.
  if (format_ == LineFormat::kPng && scaled()) {
    // Widths are in the plane's units, so one pixel of the canvas is 1 / scale_: 4 units at scale
    // 0.25.
    width = std::max(width, 1 / scale_);
  }
  cairo_set_line_width(cairo_->context, width);
  pen_ = index;
}

void LineCanvas::moveTo(const LinePoint& p) {
  cairo_move_to(cairo_->context, p.x, p.y);
  given_ = p;
  open_ = true;
}

void LineCanvas::lineTo(const LinePoint& p) {
  cairo_line_to(cairo_->context, p.x, p.y);
  given_ = p;
}

void LineCanvas::stroke() {
  // Cairo may hold its own idea of the pixels that dots have changed, so it is told before it
  // draws on them again.
  if (touched_) {
    cairo_surface_mark_dirty(cairo_->surface);
    touched_ = false;
  }
  // The stroke also clears Cairo's path; with open_ false the next line begins with a moveTo.
  cairo_stroke(cairo_->context);
  open_ = false;
  count_ = 0;
}

// Liang and Barsky's clipping: the part of the line inside the guard, if
// any, as its own path.
void LineCanvas::clipped(const LinePoint& from, const LinePoint& to) {
  // The cut line starts a path of its own, so the one before it is closed off even when nothing of
  // this line is left to draw.
  strokePath();
  // Cairo would draw a NaN at the origin.
  if (!std::isfinite(from.x) || !std::isfinite(from.y) ||
      !std::isfinite(to.x) || !std::isfinite(to.y)) {
    return;
  }
  const std::optional<std::pair<LinePoint, LinePoint>> inside =
      clipLine(from, to, {guard_[0], guard_[1], guard_[2], guard_[3]});
  if (!inside) return;
  moveTo(inside->first);
  tip_ = inside->second;
}

namespace {

// Cairo's pixels are 32-bit words 0x00RRGGBB in the machine's order.
void rgbOf(const std::uint32_t* pixels, std::size_t width, unsigned char* rgb) {
  // The shifts take the colours from the word's value, so the bytes come out as R, G, B whatever
  // the machine's byte order.
  for (std::size_t x = 0; x < width; ++x) {
    rgb[3 * x] = static_cast<unsigned char>(pixels[x] >> 16);
    rgb[3 * x + 1] = static_cast<unsigned char>(pixels[x] >> 8);
    rgb[3 * x + 2] = static_cast<unsigned char>(pixels[x]);
  }
}

}  // namespace

const std::uint32_t* LineCanvas::pixelRow(std::int64_t y) const {
  cairo_surface_t* const surface = cairo_->surface;
  const unsigned char* const data = cairo_image_surface_get_data(surface);
  const auto stride =
      static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  // y must lie in this band, from first_ to first_ + rows_ - 1. Rows are stride bytes apart, which
  // Cairo chooses and which may exceed the pixels' own bytes.
  return reinterpret_cast<const std::uint32_t*>(
      data + static_cast<std::size_t>(y - first_) * stride);
}

// One canvas drawn line by line: libpng's one stream, as its pictures have
// always been written, byte for byte.
void LineCanvas::writeCanvas() {
  PngFormat format;
  format.width = static_cast<int>(width_);
  format.height = static_cast<int>(height_);
  format.colourType = PNG_COLOR_TYPE_RGB;
  format.quick = true;
  cairo_surface_flush(cairo_->surface);
  std::vector<unsigned char> row(static_cast<std::size_t>(width_) * 3);
  writePng(cairo_->out, format, [&](int y) {
    rgbOf(pixelRow(y), static_cast<std::size_t>(width_), row.data());
    return row.data();
  });
}

void LineCanvas::writeBands(std::FILE* out,
                            const std::vector<LineCanvas*>& bands,
                            unsigned threads) {
  // There must be at least one band. Any of them knows the whole picture's width_ and height_;
  // only first_ and rows_ are its own.
  const LineCanvas& whole = *bands.front();
  PngFormat format;
  format.width = static_cast<int>(whole.width_);
  format.height = static_cast<int>(whole.height_);
  format.colourType = PNG_COLOR_TYPE_RGB;
  format.quick = true;
  // Every band is flushed before the first row is read, as the reading may be spread over threads.
  for (LineCanvas* band : bands) cairo_surface_flush(band->cairo_->surface);
  const auto width = static_cast<std::size_t>(whole.width_);
  writePngInBands(
      out, format,
      [&](int y, unsigned char* rgb) {
        // Bands are in order of their rows, each as tall as the first but
        // the last.
        const auto at = std::min(static_cast<std::size_t>(y / whole.rows_),
                                 bands.size() - 1);
        // y goes on counting from the top of the whole. With bands of 100 rows, y = 250 falls in
        // the band at index 2, where pixelRow takes off its first row, 200, and reads row 50.
        rgbOf(bands[at]->pixelRow(y), width, rgb);
      },
      kDeflateRows, threads);
}

void LineCanvas::finishBand() {
  strokePath();
  // A Cairo context keeps its first error, so one check here catches a failure in any earlier
  // drawing call.
  check(cairo_status(cairo_->context), cairo_->error);
  cairo_destroy(cairo_->context);
  // Set to null so that the destructor does not destroy it a second time. The surface stays, as
  // its pixels are still to be read.
  cairo_->context = nullptr;
  if (touched_) cairo_surface_mark_dirty(cairo_->surface);
  touched_ = false;
}

void LineCanvas::finish() {
  if (format_ == LineFormat::kPng) {
    finishBand();
    writeCanvas();
    return;
  }
  strokePath();
  check(cairo_status(cairo_->context), cairo_->error);
  cairo_destroy(cairo_->context);
  cairo_->context = nullptr;
  cairo_surface_t* const surface = cairo_->surface;
  // The vector surfaces write their page as they finish.
  cairo_surface_finish(surface);
  // Finishing calls writeData, so `out` must still be open, and a failed write may show only now.
  // The surface itself is released by ~Cairo.
  check(cairo_surface_status(surface), cairo_->error);
}

}  // namespace sprout
