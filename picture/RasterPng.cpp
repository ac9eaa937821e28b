// The PNG encoding of a Raster, apart from the canvas itself so that the
// canvas builds where libpng does not (the page, which encodes the same
// pixels with the browser's encoder).
#include <png.h>

#include "picture/PngFile.h"
#include "picture/Raster.h"

namespace sprout {

void Raster::writePng(std::FILE* out) const {
  PngFormat format;
  format.width = width_;
  format.height = height_;
  format.bitDepth = 1;
  format.colourType = PNG_COLOR_TYPE_PALETTE;
  format.palette = {kBackground[0], kBackground[1], kBackground[2],
                    kSquare[0],     kSquare[1],     kSquare[2]};
  sprout::writePng(out, format, [this](int y) { return row(y); });
}

}  // namespace sprout
