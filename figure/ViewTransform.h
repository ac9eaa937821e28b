#ifndef SPROUT_FIGURE_VIEWTRANSFORM_H
#define SPROUT_FIGURE_VIEWTRANSFORM_H

#include <algorithm>
#include <cmath>

#include "figure/SquareBounds.h"

namespace sprout {

// How a view shows the figure's plane: the point (x, y) of the figure is
// drawn at (x * scale + left, y * scale + top) in the window. Whatever
// draws the figure (squares, or lines later) goes through it one way, and
// the pointer comes back through it the other, so that what the user
// points at is the same figure point at every zoom. At scale 1 with whole
// offsets both ways are exact in doubles: such a view draws and hits
// pixel for pixel what a plain shift by (left, top) does.
struct ViewTransform {
  // The closest and the farthest a view goes: a square 128 pixels wide,
  // and a figure of 10^5 pixels across in a few hundred.
  static constexpr double kMaxScale = 16.0;
  static constexpr double kMinScale = 1.0 / 4096.0;

  double scale = 1.0;
  double left = 0.0;
  double top = 0.0;

  double windowX(double x) const { return x * scale + left; }
  double windowY(double y) const { return y * scale + top; }
  double figureX(double x) const { return (x - left) / scale; }
  double figureY(double y) const { return (y - top) / scale; }

  // Scales by `factor` (within the bounds) about the window point (x, y):
  // the figure point under it stays under it.
  void zoomAbout(double x, double y, double factor) {
    const double next = std::clamp(scale * factor, kMinScale, kMaxScale);
    const double figureAtX = figureX(x);
    const double figureAtY = figureY(y);
    scale = next;
    left = x - figureAtX * scale;
    top = y - figureAtY * scale;
  }

  // The view that shows `area` (figure coordinates) whole and as large as
  // the bounds allow, centred in a window of width by height with `margin`
  // pixels kept free on every side.
  static ViewTransform fitting(const PictureArea& area, int width, int height,
                               int margin) {
    const double roomX =
        std::max(1.0, static_cast<double>(width) - 2.0 * margin);
    const double roomY =
        std::max(1.0, static_cast<double>(height) - 2.0 * margin);
    const double areaWidth = std::max(1.0, static_cast<double>(area.width));
    const double areaHeight = std::max(1.0, static_cast<double>(area.height));
    ViewTransform view;
    view.scale = std::clamp(std::min(roomX / areaWidth, roomY / areaHeight),
                            kMinScale, kMaxScale);
    view.left = (static_cast<double>(width) - areaWidth * view.scale) / 2.0 -
                static_cast<double>(area.left) * view.scale;
    view.top = (static_cast<double>(height) - areaHeight * view.scale) / 2.0 -
               static_cast<double>(area.top) * view.scale;
    return view;
  }
};

}  // namespace sprout

#endif  // SPROUT_FIGURE_VIEWTRANSFORM_H
