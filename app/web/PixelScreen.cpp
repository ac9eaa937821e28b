// SDL_FillRect and SDL_Flip for the page, in place of the toolchain's
// (emscripten's src/library_sdl.js), which draws every fill as a call into
// the canvas: past 10^4 squares a frame the canvas costs more than the
// whole native frame, and its cost per square grows with their number.
//
// Here the screen is the surface's own pixels in wasm memory, which the
// toolchain allocates for a software surface and lays out as the canvas's
// ImageData does: 32 bits a pixel, bytes R, G, B, A, SDL_MapRGB's values
// (alpha 255) as they are. A fill writes those pixels and nothing else, in
// WebAssembly; a flip hands the whole image to the canvas, one putImageData
// (sprout_show_pixels in web/sdl_pixels.js). So a frame costs its fills, as
// natively, plus one copy of the screen.
//
// The page flips at the end of each frame too (main.cpp), so the canvas
// shows a frame's pass when the browser's callback returns, as the canvas
// fills did; the flip that opens the next frame then finds nothing new and
// does nothing. Only the screen is shown, but for a frame of a lines
// document, which its painter puts on the canvas itself (web/PageLines.cpp):
// the flip that ends such a frame leaves the screen, the frame's clear,
// unshown (web/sdl_pixels.js).

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "SDL.h"
#include "app/Frame.h"

extern "C" void sprout_show_pixels(SDL_Surface* screen);

namespace {

// Set by a fill that wrote pixels, cleared by the flip that shows them.
bool unshown = false;

// One row of `width` pixels of one colour, `pair` being two of them, eight
// pixels (a square's row) in four 8-byte stores. WebAssembly's stores take
// any address, so the row's start need not be 8-byte aligned.
void fillRow(std::uint8_t* row, int width, std::uint64_t pair,
             std::uint32_t colour) {
  constexpr int kBlock = 8;
  constexpr std::size_t kPairs = kBlock / 2;
  std::uint8_t* at = row;
  int left = width;
  for (; left >= kBlock; left -= kBlock, at += kPairs * sizeof pair) {
    for (std::size_t i = 0; i < kPairs; ++i) {
      std::memcpy(at + i * sizeof pair, &pair, sizeof pair);
    }
  }
  for (; left >= 2; left -= 2, at += sizeof pair) {
    std::memcpy(at, &pair, sizeof pair);
  }
  if (left != 0) {
    std::memcpy(at, &colour, sizeof colour);
  }
}

// A whole square of the frame, the fill nearly every call makes: its stores
// and nothing else, no loop or branch between them, which makes it about
// twice as fast as the rows above in V8.
void fillSquare(std::uint8_t* corner, std::ptrdiff_t pitch,
                std::uint64_t pair) {
  constexpr std::size_t kPairs = sprout::kSquareSize / 2;
  for (int y = 0; y < sprout::kSquareSize; ++y, corner += pitch) {
    for (std::size_t i = 0; i < kPairs; ++i) {
      std::memcpy(corner + i * sizeof pair, &pair, sizeof pair);
    }
  }
}

}  // namespace

// As SDL does: the rectangle (the whole surface if null) clipped to the
// surface's clip rectangle and bounds; nothing drawn if that is empty.
// `colour` is a pixel of the surface's format.
extern "C" int SDL_FillRect(SDL_Surface* dst, const SDL_Rect* rect,
                            Uint32 colour) {
  if (dst == nullptr || dst->pixels == nullptr ||
      dst->format->BytesPerPixel != 4) {
    return -1;
  }
  const SDL_Rect& clip = dst->clip_rect;
  int left = std::max(clip.x, 0);
  int top = std::max(clip.y, 0);
  int right = std::min(clip.x + clip.w, dst->w);
  int bottom = std::min(clip.y + clip.h, dst->h);
  if (rect != nullptr) {
    left = std::max(left, rect->x);
    top = std::max(top, rect->y);
    right = std::min(right, rect->x + rect->w);
    bottom = std::min(bottom, rect->y + rect->h);
  }
  if (left >= right || top >= bottom) {
    return 0;
  }
  const std::uint64_t pair =
      (static_cast<std::uint64_t>(colour) << 32) | colour;
  // Read once: the stores below could alias the surface for all the
  // compiler knows.
  const std::ptrdiff_t pitch = dst->pitch;
  auto* row = static_cast<std::uint8_t*>(dst->pixels) + top * pitch +
              static_cast<std::ptrdiff_t>(left) * 4;
  if (right - left == sprout::kSquareSize &&
      bottom - top == sprout::kSquareSize) {
    fillSquare(row, pitch, pair);
  } else {
    for (int y = top; y < bottom; ++y, row += pitch) {
      fillRow(row, right - left, pair, colour);
    }
  }
  unshown = true;
  return 0;
}

extern "C" int SDL_Flip(SDL_Surface* screen) {
  if (unshown && screen != nullptr && screen->pixels != nullptr) {
    sprout_show_pixels(screen);
    unshown = false;
  }
  return 0;
}
