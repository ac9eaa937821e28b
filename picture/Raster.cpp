/*
 * Fixes a canvas's size once, shrinking both sides by one ratio when the longer exceeds the limit,
 * and starts it all background.
 */
#include "picture/Raster.h"

#include <stdexcept>

namespace sprout {

Raster::Raster(const PictureArea& area, std::int64_t maxSide) : area_(area) {
  if (area.width < 1 || area.height < 1 || maxSide < 1) {
    throw std::invalid_argument("a picture needs at least one pixel a side");
  }
  std::int64_t width = area.width;
  std::int64_t height = area.height;
  const std::int64_t longest = std::max(width, height);
  if (longest > maxSide) {
    scaled_ = true;
    numerator_ = maxSide;
    denominator_ = longest;
    // Rounded up, so that the canvas ends where the area does.
    width = (width * maxSide + longest - 1) / longest;
    // An area 10000 x 1 becomes 8192 x 1: (8192 + 9999) / 10000 = 1, so neither side rounds to 0.
    height = (height * maxSide + longest - 1) / longest;
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  stride_ = static_cast<std::size_t>(width_ + 7) / 8 + 1;
  rows_.assign(stride_ * static_cast<std::size_t>(height_), 0);
}

}  // namespace sprout
