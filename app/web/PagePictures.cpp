#include "app/web/PagePictures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "picture/PictureRecipe.h"
#include "walker/Tracer.h"

namespace sprout {

namespace {

// The pictures of the word, sized to its figure.
auto fitted(std::string_view word) {
  return PictureRecipe(
      [word](auto& sink) {
        Tracer tracer;
        tracer.feed(word, sink);
      },
      kFitFigure);
}

}  // namespace

Raster fittedRaster(std::string_view word) { return fitted(word).raster(); }

std::string fittedSvg(std::string_view word) {
  const auto recipe = fitted(word);

  // The writer writes to a stream: here one in memory.
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot make the SVG");
  }
  try {
    recipe.writeSvg(out);
  } catch (...) {
    std::fclose(out);
    std::free(text);
    throw;
  }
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
