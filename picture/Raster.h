#ifndef SPROUT_PICTURE_RASTER_H
#define SPROUT_PICTURE_RASTER_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "figure/Figure.h"
#include "figure/SquareBounds.h"

namespace sprout {

// A two-colour canvas, black squares on the brown background, one bit a
// pixel, written out as PNG. Its memory is set by its size alone (at most
// 8 MiB, for 8192 x 8192), however many squares are drawn into it.
class Raster {
 public:
  // Longest side a canvas may have; a larger area is scaled down to it.
  static constexpr std::int64_t kMaxSide = 8192;
  // The two colours, as red, green, blue.
  static constexpr unsigned char kBackground[3] = {kBrown[0], kBrown[1],
                                                   kBrown[2]};
  static constexpr unsigned char kSquare[3] = {0, 0, 0};

  // A canvas that shows `area` (width and height 1 or more). When the area
  // is wider or taller than maxSide, the canvas is scaled down uniformly so
  // that its longer side is maxSide pixels; each square still covers at
  // least one pixel.
  explicit Raster(const PictureArea& area, std::int64_t maxSide = kMaxSide);

  int width() const { return width_; }
  int height() const { return height_; }
  bool scaled() const { return scaled_; }

  // Fills the square whose corner is (x, y) in the plane, clipped to the
  // canvas, as SDL_FillRect clips the window's squares.
  void square(int x, int y) {
    std::int64_t x0 = std::int64_t{x} - area_.left;
    std::int64_t y0 = std::int64_t{y} - area_.top;
    std::int64_t x1 = x0 + kSquareSize;
    std::int64_t y1 = y0 + kSquareSize;
    if (scaled_) {
      x0 = toCanvas(x0);
      y0 = toCanvas(y0);
      x1 = std::max(toCanvas(x1), x0 + 1);
      y1 = std::max(toCanvas(y1), y0 + 1);
    }
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, width_);
    y1 = std::min<std::int64_t>(y1, height_);
    if (x0 >= x1 || y0 >= y1) {
      return;
    }
    fill(static_cast<unsigned>(x0), static_cast<unsigned>(x1 - x0),
         static_cast<std::size_t>(y0), static_cast<std::size_t>(y1));
  }

  // Whether the pixel (px, py) of the canvas is a square's.
  bool at(int px, int py) const {
    const std::uint8_t byte = rows_[static_cast<std::size_t>(py) * stride_ +
                                    static_cast<std::size_t>(px) / 8];
    return ((byte >> (7 - px % 8)) & 1U) != 0;
  }

  // Row py of the canvas, (width() + 7) / 8 bytes of it in use: one bit a
  // pixel, the leftmost in the most significant bit, 1 for a square's. The
  // next row starts stride() bytes further.
  const std::uint8_t* row(int py) const {
    return rows_.data() + static_cast<std::size_t>(py) * stride_;
  }
  std::size_t stride() const { return stride_; }

  // Writes the canvas as a PNG: two palette entries, one bit a pixel.
  // Throws std::system_error with the errno of a failed write, or
  // std::runtime_error when libpng fails otherwise. Data may stay in `out`'s
  // buffer: its owner flushes it and checks that. (RasterPng.cpp: not in the
  // page's build, which has no libpng.)
  void writePng(std::FILE* out) const;

 private:
  // floor(v * maxSide / longest side), for v of either sign.
  std::int64_t toCanvas(std::int64_t v) const {
    const std::int64_t product = v * numerator_;
    const std::int64_t quotient = product / denominator_;
    return quotient * denominator_ > product ? quotient - 1 : quotient;
  }

  // Pixels [x, x + count) of rows [y0, y1), count 1 to 8. Bits run from the
  // most significant down, as PNG packs them, so a run covers at most two
  // bytes; a spare byte at the end of every row lets the second always be
  // written.
  void fill(unsigned x, unsigned count, std::size_t y0, std::size_t y1) {
    const unsigned mask = (0xFF00U << (8 - count) & 0xFF00U) >> (x % 8);
    const auto high = static_cast<std::uint8_t>(mask >> 8);
    const auto low = static_cast<std::uint8_t>(mask);
    std::uint8_t* cell = rows_.data() + y0 * stride_ + x / 8;
    for (std::size_t y = y0; y < y1; ++y, cell += stride_) {
      cell[0] = static_cast<std::uint8_t>(cell[0] | high);
      cell[1] = static_cast<std::uint8_t>(cell[1] | low);
    }
  }

  PictureArea area_;
  int width_ = 0;
  int height_ = 0;
  bool scaled_ = false;
  std::int64_t numerator_ = 1;
  std::int64_t denominator_ = 1;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> rows_;
};

}  // namespace sprout

#endif  // SPROUT_PICTURE_RASTER_H
