/*
 * Replays a word through a tracer to turn it into squares, and sends these straight to a raster,
 * an SVG writer or a bounds collector instead of storing them. The area is settled first because
 * both writers need it at construction. The pictures are then drawn one after another and
 * committed together.
 */
#include "lsystem/Drawing.h"

#include <string>
#include <vector>

#include "lsystem/PictureFiles.h"
#include "picture/Raster.h"
#include "picture/SvgWriter.h"
#include "walker/Tracer.h"

namespace sprout {

namespace {

// One walk of the word, every square to `sink`.
template <typename Sink>
void trace(const WordWalk& word, Sink& sink) {
  // Lives outside the callback so that the turtle's state carries over from one piece to the next.
  Tracer tracer;
  word([&tracer, &sink](std::string_view piece) { tracer.feed(piece, sink); });
}

void drawPng(const WordWalk& word, const PictureArea& area,
             PictureFile& picture, std::ostream& notes) {
  Raster raster(area);
  trace(word, raster);
  if (raster.scaled()) {
    noteScaledDown(notes, area.width, area.height,
                   std::to_string(Raster::kMaxSide), picture, raster.width(),
                   raster.height());
  }
  picture.writeWith([&] { raster.writePng(picture.file->stream()); });
}

void drawSvg(const WordWalk& word, const PictureArea& area, unsigned passes,
             PictureFile& picture) {
  picture.writeWith([&] {
    SvgWriter svg(picture.file->stream(), area);
    for (unsigned part = 0; part < passes; ++part) {
      svg.beginPass(part, passes);
      trace(word, svg);
    }
    svg.finish();
  });
}

}  // namespace

void drawPictures(const WordWalk& word, const PictureRequest& request,
                  std::ostream& notes) {
  std::vector<PictureFile> files = openPictureFiles(request);

  PictureArea area = kWindowArea;
  // The window shows at most 607 x 407 corners of squares (partly) inside
  // it: one pass of the SVG always holds them.
  unsigned svgPasses = 1;
  if (request.fit) {
    SquareBounds bounds;
    trace(word, bounds);
    // 500 steps straight down cover 8 x 9988 pixels, so the area is 24 x 10004; a word without
    // squares gives 16 x 16.
    area = bounds.withMargin(kFitMargin);
    svgPasses = SvgWriter::passesFor(bounds, area);
  }

  for (PictureFile& picture : files) {
    if (picture.kind == PictureKind::kPng) {
      drawPng(word, area, picture, notes);
    } else {
      drawSvg(word, area, svgPasses, picture);
    }
  }
  // Reached only when every picture is drawn: an exception above skips it, so even a finished PNG
  // replaces nothing if the SVG fails.
  commitPictureFiles(files);
}

}  // namespace sprout
