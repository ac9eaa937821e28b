/*
 * Makes a word into a whole picture, as pixels or as SVG text. Both entry points first trace the
 * word into the bounds, which give the fitted area, then trace it again into the raster or SVG
 * writer made for that area. Each trace starts a new tracer, so none depends on where the last one
 * stopped.
 */
#include "app/web/PagePictures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "picture/Area.h"
#include "picture/SvgWriter.h"
#include "walker/Tracer.h"

namespace sprout {

namespace {

template <typename Sink>
void trace(std::string_view word, Sink& sink) {
  Tracer tracer;
  tracer.feed(word, sink);
}

PictureArea fittedArea(std::string_view word, SquareBounds& bounds) {
  trace(word, bounds);
  return bounds.withMargin(kFitMargin);
}

}  // namespace

Raster fittedRaster(std::string_view word) {
  SquareBounds bounds;
  Raster raster(fittedArea(word, bounds));
  trace(word, raster);
  return raster;
}

std::string fittedSvg(std::string_view word) {
  SquareBounds bounds;
  const PictureArea area = fittedArea(word, bounds);
  const unsigned passes = SvgWriter::passesFor(bounds, area);

  // The writer writes to a stream: here one in memory.
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot make the SVG");
  }
  try {
    SvgWriter svg(out, area);
    for (unsigned part = 0; part < passes; ++part) {
      svg.beginPass(part, passes);
      trace(word, svg);
    }
    svg.finish();
  } catch (...) {
    std::fclose(out);
    std::free(text);
    throw;
  }
  // A memory stream settles its buffer and size at a flush or close, so both are read only after
  // fclose; the buffer is still ours to free.
  const bool closed = std::fclose(out) == 0;
  std::string result(closed ? text : "", closed ? size : 0);
  std::free(text);
  if (!closed) {
    throw std::system_error(ENOMEM, std::generic_category(),
                            "cannot make the SVG");
  }
  return result;
}

}  // namespace sprout
