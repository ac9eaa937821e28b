// The page's pixels of a lines document, stroked by the browser's 2D
// canvas (web/page_lines.js), since the page has no Cairo: the same paths
// as the window's (lines/LinePaths.h), handed to the canvas a frame's worth
// at a time as arrays in wasm memory, so that a figure of 10^5 lines costs
// one call into JavaScript, not one a line.
//
// As the window's painter, it strokes the figure again only when its word
// or the view changed, and only its new lines while a drag grows it; a
// frame otherwise copies it and strokes the marked branch over the copy,
// and one that would show what the canvas shows leaves it as it is. The
// frame goes onto the page's canvas from canvas to canvas, not through the
// screen's pixels: reading it back into wasm memory for the flip to hand
// over again took three copies of the window a frame, several times the
// window's whole idle frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/LineFigure.h"
#include "app/web/PagePictures.h"
#include "lines/LinePaths.h"

extern "C" {
// Layer `layer` (created at width x height if need be) all of colour `rgb`
// (0xRRGGBB).
void sprout_lines_clear(int layer, int width, int height, std::uint32_t rgb);
// Strokes `strokeCount` strokes on `layer`: each three 32-bit words (its
// colour 0xRRGGBB, its width as a float, its count of subpaths), the
// subpaths' counts of points in `runs`, their points, x and y as floats in
// pixels, in `points`.
void sprout_lines_stroke(int layer, const float* points,
                         const std::uint32_t* runs, const void* strokes,
                         std::size_t strokeCount);
// Layer `to` holds the pixels of layer `from`.
void sprout_lines_copy(int to, int from);
// Layer `layer` onto the page's canvas, as the frame's: the flip that ends
// the frame then leaves `screen` unshown (web/sdl_pixels.js).
void sprout_lines_show(int layer, SDL_Surface* screen);
// The page's canvas keeps the frame it shows, as this frame's: the flip
// leaves `screen` unshown.
void sprout_lines_keep(SDL_Surface* screen);
// Layer `layer` goes to the panel as the picture to download
// (Module.sproutLinePicture), and is the page's no more.
void sprout_lines_picture(int layer);
}

namespace sprout {

namespace {

constexpr int kFigureLayer = 0;
constexpr int kFrameLayer = 1;
constexpr int kPictureLayer = 2;

std::uint32_t packed(const Rgb& colour) {
  return std::uint32_t{colour.red} << 16U | std::uint32_t{colour.green} << 8U |
         colour.blue;
}

// The paths of LinePaths.h, in window pixels, gathered for one call.
class CanvasPath {
 public:
  // The view the points that follow go through.
  void view(const LineTransform& transform) { view_ = transform; }

  void pen(const Rgb& colour, double width) {
    colour_ = packed(colour);
    width_ = static_cast<float>(width * view_.scale);
  }
  void moveTo(const LinePoint& p) {
    runs_.push_back(0);
    lineTo(p);
  }
  void lineTo(const LinePoint& p) {
    // Within the paths' guard of the window, where a float still tells
    // 1/256 of a pixel apart.
    const LinePoint at = view_.pixel(p);
    points_.push_back(static_cast<float>(at.x));
    points_.push_back(static_cast<float>(at.y));
    ++runs_.back();
  }
  void stroke() {
    strokes_.push_back(
        {colour_, width_, static_cast<std::uint32_t>(runs_.size() - given_)});
    given_ = runs_.size();
    if (often_ >= 0 && points_.size() >= 8 * kLinePathPiece) send(often_);
  }

  // Strokes go to `layer` as soon as they hold a few thousand points.
  void sendOften(int layer) { often_ = layer; }

  void send(int layer) {
    if (!strokes_.empty()) {
      sprout_lines_stroke(layer, points_.data(), runs_.data(), strokes_.data(),
                          strokes_.size());
    }
    points_.clear();
    runs_.clear();
    strokes_.clear();
    given_ = 0;
  }

 private:
  struct Stroke {
    std::uint32_t colour;
    float width;
    std::uint32_t runs;
  };
  static_assert(sizeof(Stroke) == 12, "three words, as the canvas reads it");

  LineTransform view_;
  std::uint32_t colour_ = 0;
  float width_ = 1;
  std::vector<float> points_;
  std::vector<std::uint32_t> runs_;
  std::vector<Stroke> strokes_;
  std::size_t given_ = 0;
  int often_ = -1;  // the layer of sendOften, or none
};

class CanvasPainter : public LinePainter {
 public:
  void paint(SDL_Surface* screen, const LineScene& scene) override {
    const LineTransform transform = transformOf(scene);
    const LineBand band{0, screen->h, screen->w};
    const auto draw = [&](int layer, std::size_t first, std::size_t last,
                          std::optional<Rgb> colour) {
      path_.view(transform);
      traceLinePaths(path_, scene.segments, first, last, scene.style, transform,
                     colour, band, pensOf(scene, colour.has_value()));
      path_.send(layer);
    };
    const bool marked = scene.markFirst < scene.markLast;
    const std::size_t markFirst = marked ? scene.markFirst : 0;
    const std::size_t markLast = marked ? scene.markLast : 0;
    const bool resized = screen->w != width_ || screen->h != height_;
    if (!scene.figureChanged && !resized && screen == shownOn_ &&
        scene.addedFirst >= scene.addedLast && markFirst == shownMark_[0] &&
        markLast == shownMark_[1]) {
      // The canvas shows this frame already: a still pointer over a still
      // figure costs nothing.
      sprout_lines_keep(screen);
      return;
    }
    shownOn_ = screen;
    shownMark_[0] = markFirst;
    shownMark_[1] = markLast;
    if (scene.figureChanged || resized) {
      width_ = screen->w;
      height_ = screen->h;
      sprout_lines_clear(kFigureLayer, width_, height_,
                         packed(scene.style.background));
      draw(kFigureLayer, 0, scene.segments.size(), std::nullopt);
    } else if (scene.addedFirst < scene.addedLast) {
      draw(kFigureLayer, scene.addedFirst, scene.addedLast, std::nullopt);
    }
    int shown = kFigureLayer;
    if (marked) {
      sprout_lines_copy(kFrameLayer, kFigureLayer);
      draw(kFrameLayer, scene.markFirst, scene.markLast, kLineMarked);
      shown = kFrameLayer;
    }
    sprout_lines_show(shown, screen);
  }

 private:
  // Kept from frame to frame: its arrays keep the room they grew to.
  CanvasPath path_;
  int width_ = 0;
  int height_ = 0;
  // What the canvas shows: the frame drawn last, on this screen, with this
  // branch marked.
  const SDL_Surface* shownOn_ = nullptr;
  std::size_t shownMark_[2] = {0, 0};
};

}  // namespace

std::unique_ptr<LinePainter> makeLinePainter() {
  return std::make_unique<CanvasPainter>();
}

LineSize paintLinePng(const LinePicture& picture) {
  const LineSize size = LineCanvas::sizeOf(LineFormat::kPng, picture.area);
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  // The plane's point p lands on (p - the area's corner) * scale, as in
  // lsystem's canvas.
  const LineTransform transform{-picture.area.left * size.scale,
                                -picture.area.top * size.scale, size.scale};
  sprout_lines_clear(kPictureLayer, width, height,
                     packed(picture.style.background));
  // Handed to the canvas a few strokes at a time: the picture's memory on
  // the way is that of a few strokes, whatever the figure's (this file is
  // built without exceptions: running out here would end the page).
  CanvasPath path;
  path.sendOften(kPictureLayer);
  path.view(transform);
  LinePens pens;
  pens.widths = &picture.widths.of;
  pens.widest = picture.widths.widest;
  traceLinePaths(path, picture.segments, 0, picture.segments.size(),
                 picture.style, transform, std::nullopt,
                 LineBand{0, height, width}, pens);
  path.send(kPictureLayer);
  sprout_lines_picture(kPictureLayer);
  return size;
}

}  // namespace sprout
