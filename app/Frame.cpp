#include "app/Frame.h"

#include <cstdio>

namespace sprout {

namespace {

void reportWindowFailure() {
  std::fprintf(stderr, "sprout: cannot open the window: %s\n", SDL_GetError());
}

float difference(int a, int b) {
  return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}

}  // namespace

SDL_Surface* openWindow() {
  // The result is not decisive: SDL_Init fails as a whole when any one
  // subsystem (sound, say) cannot start, yet the video may be up.
  SDL_Init(SDL_INIT_EVERYTHING);
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    reportWindowFailure();
    SDL_Quit();
    return nullptr;
  }
  SDL_Surface* screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight,
                                         kBitsPerPixel, SDL_SWSURFACE);
  if (screen == nullptr) {
    reportWindowFailure();
    SDL_Quit();
  }
  return screen;
}

Colours mapColours(const SDL_PixelFormat* format) {
  // On the 8-bit surface these are the nearest entries of the palette SDL
  // gives it; no palette of our own is set.
  Colours colours{};
  colours.background = SDL_MapRGB(format, 102, 51, 0);
  colours.highlight = SDL_MapRGB(format, 255, 0, 0);
  colours.normal = SDL_MapRGB(format, 0, 0, 0);
  return colours;
}

void handleEvent(const SDL_Event& event, Input& input, BranchWalker& roots) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_QUIT:
      input.done = true;
      break;
    case SDL_MOUSEMOTION:
      input.px = event.motion.x;
      input.py = event.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (roots.hasSelection()) {
        input.drag = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      input.drag = false;
      roots.clearSelection();
      break;
    default:
      break;
  }
}

void drainEvents(Input& input, BranchWalker& roots) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    handleEvent(event, input, roots);
  }
}

Drawn drawCommand(SDL_Surface* screen, const Colours& colours,
                  const Input& input, BranchWalker& roots) {
  SDL_Rect tmp;
  tmp.x = static_cast<Sint16>(roots.getX());
  tmp.y = static_cast<Sint16>(roots.getY());
  tmp.w = kSquareSize;
  tmp.h = kSquareSize;

  // Hit testing uses the narrowed corner, the one that is drawn.
  const int left = tmp.x;
  const int top = tmp.y;
  if (left < input.px && input.px < left + kSquareSize && top < input.py &&
      input.py < top + kSquareSize) {
    roots.select();
    SDL_FillRect(screen, &tmp, colours.highlight);
    return Drawn::kHighlight;
  }
  if (input.drag && roots.isSelected()) {
    const float dx = difference(input.px, roots.getX());
    const float dy = difference(input.py, roots.getY());
    const double distanceSquared =
        static_cast<double>(dx * dx) + static_cast<double>(dy * dy);
    if (distanceSquared < kReachSquared) {
      SDL_FillRect(screen, &tmp, colours.highlight);
      return Drawn::kHighlight;
    }
    roots.growToward(input.px, input.py);
    return Drawn::kGrown;
  }
  SDL_FillRect(screen, &tmp, colours.normal);
  return Drawn::kNormal;
}

void drawPass(SDL_Surface* screen, const Colours& colours, const Input& input,
              BranchWalker& roots) {
  roots.rewind();
  while (!roots.atEnd()) {
    roots.stepCommand();
    drawCommand(screen, colours, input, roots);
    roots.next();
  }
}

void runFrame(SDL_Surface* screen, const Colours& colours, Input& input,
              BranchWalker& roots) {
  SDL_Flip(screen);
  SDL_FillRect(screen, nullptr, colours.background);
  drainEvents(input, roots);
  drawPass(screen, colours, input, roots);
}

}  // namespace sprout
