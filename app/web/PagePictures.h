#ifndef SPROUT_APP_WEB_PAGEPICTURES_H
#define SPROUT_APP_WEB_PAGEPICTURES_H

#include <string>
#include <string_view>

#include "picture/Raster.h"

// The pictures the page downloads: those `lsystem --png --fit` and
// `lsystem --svg --fit` make of the same word, from the same tracer and
// the same picture code.
namespace sprout {

// The PNG's canvas, before encoding: the page encodes its pixels with the
// browser's encoder (there is no libpng for the page).
Raster fittedRaster(std::string_view word);

// The SVG, whole.
std::string fittedSvg(std::string_view word);

}  // namespace sprout

#endif  // SPROUT_APP_WEB_PAGEPICTURES_H
