/*
 * Turns a word into the pictures the page hands out, as squares or as lines. For squares, a recipe
 * traces the word into the picture code, which yields a raster or writes an SVG. For lines, the
 * word is first traced into segments with their style and area, and the SVG is written from that
 * result. Both SVG writers go through one in-memory stream and throw if it cannot be opened or
 * closed.
 */
#include "app/web/PagePictures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/LineFigure.h"
#include "figure/Figure.h"
#include "lines/LineBlockSvg.h"
#include "picture/PictureRecipe.h"
#include "walker/Tracer.h"

namespace sprout {

namespace {

// The pictures of the word, sized to its figure.
auto fitted(std::string_view word) {
  // The recipe holds only a view of the word, so the word's bytes must outlive it.
  return PictureRecipe(
      [word](auto& sink) {
        // A new tracer for each run, so no turtle state carries over from an earlier one.
        Tracer tracer;
        tracer.feed(word, sink);
      },
      kFitFigure);
}

// What `write(FILE*)` writes, as a string: the writers write to a stream,
// here one in memory.
template <typename Write>
std::string inMemory(Write write) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot make the SVG");
  }
  try {
    write(out);
  } catch (...) {
    std::fclose(out);
    std::free(text);
    throw;
  }
  // The stream settles the buffer's address and size on closing, so both are read only after this;
  // a failed close yields an exception, not a cut-off SVG.
  const bool closed = std::fclose(out) == 0;
  std::string result(closed ? text : "", closed ? size : 0);
  std::free(text);
  if (!closed) {
    throw std::system_error(ENOMEM, std::generic_category(),
                            "cannot make the SVG");
  }
  return result;
}

}  // namespace

Raster fittedRaster(std::string_view word) { return fitted(word).raster(); }

std::string fittedSvg(std::string_view word) {
  const auto recipe = fitted(word);
  return inMemory([&](std::FILE* out) { recipe.writeSvg(out); });
}

LinePicture linePictureOf(const Document& document,
                          const LineRequest& drawing) {
  // The lines the document's LineFigure traces.
  TurtleSettings settings = drawing.turtle;
  settings.start = kLineWindowStart;
  settings.width = drawing.style.width;
  settings.thinning = drawing.style.thinning;
  LinePicture picture;
  picture.segments = traceSegments(
      document.word(), settings,
      settings.parameters ? moduleParametersOf(document) : ModuleParameters{},
      &picture.widths);
  picture.style = drawing.style;
  LineBounds bounds;
  for (const LineSegment& s : picture.segments) {
    bounds.add(s.from);
    bounds.add(s.to);
  }
  // The trace above must have filled the widths by now: with a style width of 2 and a widest line
  // of 5, the area allows for 5.
  picture.area = bounds.withMargin(
      kFitMargin, std::max(picture.style.width, picture.widths.widest),
      settings.start);
  return picture;
}

std::string lineSvg(const LinePicture& picture) {
  return inMemory([&](std::FILE* out) {
    writeLineSvg(out, picture.segments, picture.style, picture.area);
  });
}

}  // namespace sprout
