#ifndef SPROUT_PICTURE_PICTURERECIPE_H
#define SPROUT_PICTURE_PICTURERECIPE_H

#include <cstdint>
#include <cstdio>
#include <utility>

#include "figure/Figure.h"
#include "figure/SquareBounds.h"
#include "picture/Raster.h"
#include "picture/SvgWriter.h"

namespace sprout {

// Asks a recipe to size its pictures to the figure, kFitMargin around it.
struct FitFigure {};
inline constexpr FitFigure kFitFigure{};

// How the pictures of one figure are made, whoever walks it. The picture
// code is handed squares and never walks a word itself: `walk(sink)` walks
// the whole figure once, from its first command, calling sink.square(x, y)
// for each square in order; it is called afresh for every walk a picture
// needs, with a SquareBounds, a Raster or an SvgWriter, so a generic lambda
// serves (the squares reach the sink without an indirect call each).
//
// Walks: one for the bounds, at once, when the figure is fitted; then one
// for the PNG's canvas, and one for each of the SVG's passes.
template <typename Walk>
class PictureRecipe {
 public:
  // Pictures that show `area`, wherever the figure goes.
  PictureRecipe(Walk walk, const PictureArea& area)
      : walk_(std::move(walk)),
        area_(area),
        // Distinct squares that show are at most the corners of squares
        // (partly) inside the area: 607 x 407 for the window, one pass.
        svgPasses_(SvgWriter::passesFor(
            static_cast<std::uint64_t>(area.width + kSquareSize - 1) *
            static_cast<std::uint64_t>(area.height + kSquareSize - 1))) {}

  // Pictures sized to the figure.
  PictureRecipe(Walk walk, FitFigure) : walk_(std::move(walk)) {
    SquareBounds bounds;
    walk_(bounds);
    area_ = bounds.withMargin(kFitMargin);
    svgPasses_ = SvgWriter::passesFor(bounds, area_);
  }

  const PictureArea& area() const { return area_; }

  // The PNG's canvas, drawn, not yet encoded.
  Raster raster() const {
    Raster raster(area_);
    walk_(raster);
    return raster;
  }

  // The SVG, whole, to `out`; its owner flushes and closes it. Throws
  // std::system_error with the errno of a failed write.
  void writeSvg(std::FILE* out) const {
    SvgWriter svg(out, area_);
    for (unsigned part = 0; part < svgPasses_; ++part) {
      svg.beginPass(part, svgPasses_);
      walk_(svg);
    }
    svg.finish();
  }

 private:
  Walk walk_;
  PictureArea area_;
  unsigned svgPasses_ = 1;
};

}  // namespace sprout

#endif  // SPROUT_PICTURE_PICTURERECIPE_H
