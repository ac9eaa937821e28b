#ifndef SPROUT_FIGURE_SQUAREBOUNDS_H
#define SPROUT_FIGURE_SQUAREBOUNDS_H

#include <algorithm>
#include <cstdint>
#include <limits>

#include "figure/Figure.h"

namespace sprout {

// A rectangle of the turtle's plane (window pixels: x right, y down) that a
// picture shows. 64-bit, since a fitted figure may span more than an int's
// worth of pixels once margins and scaling are added.
struct PictureArea {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The smallest rectangle that holds every square it is shown, for a picture
// that fits its figure. Also counts the squares that stand somewhere else
// than the square before them: only those can be new, which bounds the
// number of distinct squares without remembering any.
class SquareBounds {
 public:
  void square(int x, int y) {
    if (count_ != 0 && x == lastX_ && y == lastY_) {
      return;
    }
    ++count_;
    lastX_ = x;
    lastY_ = y;
    minX_ = std::min(minX_, x);
    minY_ = std::min(minY_, y);
    maxX_ = std::max(maxX_, x);
    maxY_ = std::max(maxY_, y);
  }

  bool empty() const { return count_ == 0; }

  // Squares not at the place of the one before them: at least as many as
  // there are distinct squares.
  std::uint64_t moves() const { return count_; }

  // The box of all squares with `margin` pixels on every side. With no
  // squares, only the margins: a 2 * margin square around the origin.
  PictureArea withMargin(int margin) const {
    if (empty()) {
      return {-margin, -margin, 2 * std::int64_t{margin},
              2 * std::int64_t{margin}};
    }
    const std::int64_t m = margin;
    return {minX_ - m, minY_ - m,
            std::int64_t{maxX_} - minX_ + kSquareSize + 2 * m,
            std::int64_t{maxY_} - minY_ + kSquareSize + 2 * m};
  }

 private:
  std::uint64_t count_ = 0;
  int lastX_ = 0;
  int lastY_ = 0;
  int minX_ = std::numeric_limits<int>::max();
  int minY_ = std::numeric_limits<int>::max();
  int maxX_ = std::numeric_limits<int>::min();
  int maxY_ = std::numeric_limits<int>::min();
};

}  // namespace sprout

#endif  // SPROUT_FIGURE_SQUAREBOUNDS_H
