#include "lsystem/Drawing.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>

#include "file/AtomicFile.h"
#include "picture/Raster.h"
#include "picture/SvgWriter.h"
#include "walker/Tracer.h"

namespace sprout {

namespace {

// One walk of the word, every square to `sink`.
template <typename Sink>
void trace(const WordWalk& word, Sink& sink) {
  Tracer tracer;
  word([&tracer, &sink](std::string_view piece) { tracer.feed(piece, sink); });
}

std::string shownName(const std::string& path) {
  return path == "-" ? "the PNG on standard output" : "'" + path + "'";
}

void drawPng(const WordWalk& word, const PictureArea& area, AtomicFile& file,
             const std::string& path, std::ostream& notes) {
  Raster raster(area);
  trace(word, raster);
  if (raster.scaled()) {
    notes << "lsystem: the figure is " << area.width << "x" << area.height
          << " pixels, more than " << Raster::kMaxSide
          << " on a side: " << shownName(path) << " is scaled down to "
          << raster.width() << "x" << raster.height() << "\n";
  }
  try {
    raster.writePng(file.stream());
  } catch (const std::system_error& error) {
    file.fail(error.code().value());
  }
}

void drawSvg(const WordWalk& word, const PictureArea& area, unsigned passes,
             AtomicFile& file) {
  // The writer knows the stream, not its name: the file names the failure.
  try {
    SvgWriter svg(file.stream(), area);
    for (unsigned part = 0; part < passes; ++part) {
      svg.beginPass(part, passes);
      trace(word, svg);
    }
    svg.finish();
  } catch (const std::system_error& error) {
    file.fail(error.code().value());
  }
}

}  // namespace

void drawPictures(const WordWalk& word, const PictureRequest& request,
                  std::ostream& notes) {
  // Opened first, so that a destination that cannot be written fails
  // before any drawing; renamed into place only once both are complete.
  std::unique_ptr<AtomicFile> png;
  std::unique_ptr<AtomicFile> svg;
  if (!request.png.empty()) {
    png = std::make_unique<AtomicFile>(request.png);
  }
  if (!request.svg.empty()) {
    svg = std::make_unique<AtomicFile>(request.svg);
  }

  PictureArea area = kWindowArea;
  // The window shows at most 607 x 407 corners of squares (partly) inside
  // it: one pass of the SVG always holds them.
  unsigned svgPasses = 1;
  if (request.fit) {
    SquareBounds bounds;
    trace(word, bounds);
    area = bounds.withMargin(kFitMargin);
    svgPasses = SvgWriter::passesFor(bounds, area);
  }

  if (png) {
    drawPng(word, area, *png, request.png, notes);
  }
  if (svg) {
    drawSvg(word, area, svgPasses, *svg);
  }
  for (AtomicFile* file : {png.get(), svg.get()}) {
    if (file != nullptr) {
      file->finish();
    }
  }
  for (AtomicFile* file : {png.get(), svg.get()}) {
    if (file != nullptr) {
      file->commit();
    }
  }
}

}  // namespace sprout
