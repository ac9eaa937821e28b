#ifndef SPROUT_APP_WEB_PAGEPICTURES_H
#define SPROUT_APP_WEB_PAGEPICTURES_H

#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"
#include "lines/LineCanvas.h"
#include "lines/LineSegments.h"
#include "lines/LineSettings.h"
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

// A lines document's picture: its lines as the page draws them (each
// depth's pen, from the window's start), in the area `lsystem --fit` gives
// them (their box, the lines' width and the margin, on whole pixels).
struct LinePicture {
  std::vector<LineSegment> segments;
  // The widths a word of modules' ! gave them.
  LineWidths widths;
  LineStyle style;
  LineArea area;
};

// Of `document`'s word, drawn as `drawing` (its settings lines) asks.
LinePicture linePictureOf(const Document& document, const LineRequest& drawing);

// The SVG, whole, written as lsystem writes an SVG by blocks
// (lines/LineBlockSvg.h).
std::string lineSvg(const LinePicture& picture);

// Strokes the PNG's pixels on the page's picture canvas (web/page_lines.js,
// which hands it to the panel as Module.sproutLinePicture to encode), at
// the size of a PNG of its area (LineCanvas::sizeOf): as the page strokes
// its frames (web/PageLines.cpp).
LineSize paintLinePng(const LinePicture& picture);

}  // namespace sprout

#endif  // SPROUT_APP_WEB_PAGEPICTURES_H
