// The window's pixels of a lines document, stroked by Cairo (lines/) into
// memory and blitted onto the screen, whatever its format. The figure is
// stroked again only when its word or the view changed, and only its new
// lines while a drag grows it; a frame otherwise copies it and strokes the
// marked branch over the copy.

#include <memory>

#include "app/LineFigure.h"
#include "lines/LineRaster.h"

namespace sprout {

namespace {

class CairoPainter : public LinePainter {
 public:
  void paint(SDL_Surface* screen, const LineScene& scene) override {
    const LineTransform transform = transformOf(scene);
    if (scene.figureChanged) {
      figure_.clear(scene.style.background);
      figure_.draw(scene.segments, 0, scene.segments.size(), scene.style,
                   transform);
    } else if (scene.addedFirst < scene.addedLast) {
      figure_.draw(scene.segments, scene.addedFirst, scene.addedLast,
                   scene.style, transform);
    }
    LineRaster* shown = &figure_;
    if (scene.markFirst < scene.markLast) {
      frame_.copy(figure_);
      frame_.draw(scene.segments, scene.markFirst, scene.markLast, scene.style,
                  transform, kLineMarked);
      shown = &frame_;
    }
    // Cairo's RGB24: 0x00RRGGBB words in the machine's order.
    SDL_Surface* pixels = SDL_CreateRGBSurfaceFrom(
        shown->pixels(), shown->width(), shown->height(), 32, shown->stride(),
        0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    if (pixels == nullptr) return;
    SDL_BlitSurface(pixels, nullptr, screen, nullptr);
    SDL_FreeSurface(pixels);
  }

 private:
  LineRaster figure_{kWindowWidth, kWindowHeight};
  LineRaster frame_{kWindowWidth, kWindowHeight};
};

}  // namespace

std::unique_ptr<LinePainter> makeLinePainter() {
  return std::make_unique<CairoPainter>();
}

}  // namespace sprout
