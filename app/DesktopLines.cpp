// The window's pixels of a lines document, stroked by Cairo (lines/) into
// memory and blitted onto the screen, whatever its format. The figure is
// stroked again only when its word or the view changed, and only its new
// lines while a drag grows it; a frame otherwise copies it and strokes the
// marked branch over the copy. The rasters are the window's size, made anew
// when it is resized.

#include <memory>

#include "app/LineFigure.h"
#include "lines/LineRaster.h"

namespace sprout {

namespace {

class CairoPainter : public LinePainter {
 public:
  void paint(SDL_Surface* screen, const LineScene& scene) override {
    const LineTransform transform = transformOf(scene);
    // The window was resized: rasters of its new size, stroked anew.
    const bool resized = !figure_ || figure_->width() != screen->w ||
                         figure_->height() != screen->h;
    if (resized) {
      figure_ = std::make_unique<LineRaster>(screen->w, screen->h);
      frame_ = std::make_unique<LineRaster>(screen->w, screen->h);
    }
    LineRaster& figure = *figure_;
    if (resized || scene.figureChanged) {
      figure.clear(scene.style.background);
      figure.draw(scene.segments, 0, scene.segments.size(), scene.style,
                  transform, std::nullopt, pensOf(scene, false));
    } else if (scene.addedFirst < scene.addedLast) {
      figure.draw(scene.segments, scene.addedFirst, scene.addedLast,
                  scene.style, transform, std::nullopt, pensOf(scene, false));
    }
    LineRaster* shown = &figure;
    if (scene.markFirst < scene.markLast) {
      frame_->copy(figure);
      frame_->draw(scene.segments, scene.markFirst, scene.markLast, scene.style,
                   transform, kLineMarked, pensOf(scene, true));
      shown = frame_.get();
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
  std::unique_ptr<LineRaster> figure_;
  std::unique_ptr<LineRaster> frame_;
};

}  // namespace

std::unique_ptr<LinePainter> makeLinePainter() {
  return std::make_unique<CairoPainter>();
}

}  // namespace sprout
