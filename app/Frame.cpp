#include "app/Frame.h"

#include <cstdio>
#include <cstdlib>

namespace sprout {

namespace {

void reportWindowFailure() {
  std::fprintf(stderr, "sprout: cannot open the window: %s\n", SDL_GetError());
}

// The failure of the X11 driver that openWindow chose for the user.
void reportNoDisplay(const char* display) {
  constexpr const char* kHowToChoose =
      "run sprout in a desktop session, or name a video driver in "
      "SDL_VIDEODRIVER";
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr,
                 "sprout: cannot open the window: no display (DISPLAY is not "
                 "set); %s\n",
                 kHowToChoose);
  } else {
    std::fprintf(stderr,
                 "sprout: cannot open the window: cannot reach the display "
                 "\"%s\" (%s); %s\n",
                 display, SDL_GetError(), kHowToChoose);
  }
}

// SDL_Init(SDL_INIT_EVERYTHING) with the video driver the user named or, if
// none, X11 alone. True if a driver was named.
bool initWithNamedDriverOrX11() {
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (named != nullptr && *named != '\0') {
    SDL_Init(SDL_INIT_EVERYTHING);
    return true;
  }
  // SDL reads the variable only while it starts; the user's setting is put
  // back afterwards.
  const bool wasSet = named != nullptr;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  SDL_Init(SDL_INIT_EVERYTHING);
  if (wasSet) {
    setenv("SDL_VIDEODRIVER", "", 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  return false;
}

float difference(int a, int b) {
  return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}

}  // namespace

SDL_Surface* openWindow(bool resizable) {
  // The program plays no sound, yet SDL starts its audio with the rest, and
  // on a machine without a sound device the sound library writes its errors
  // to standard error: SDL's silent driver stands in, unless the user named
  // one. Put back afterwards, as the video driver is.
  const char* audio = std::getenv("SDL_AUDIODRIVER");
  const bool audioNamed = audio != nullptr && *audio != '\0';
  const bool audioWasSet = audio != nullptr;
  if (!audioNamed) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // The result of SDL_Init is not decisive: it fails as a whole when any one
  // subsystem (sound, say) cannot start, yet the video may be up.
  const bool named = initWithNamedDriverOrX11();
  if (!audioNamed) {
    if (audioWasSet) {
      setenv("SDL_AUDIODRIVER", "", 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (named) {
      reportWindowFailure();
    } else {
      reportNoDisplay(std::getenv("DISPLAY"));
    }
    SDL_Quit();
    return nullptr;
  }
  const Uint32 flags =
      resizable ? SDL_SWSURFACE | SDL_RESIZABLE : SDL_SWSURFACE;
  SDL_Surface* screen =
      SDL_SetVideoMode(kWindowWidth, kWindowHeight, kBitsPerPixel, flags);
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
  colours.background = SDL_MapRGB(format, kBrown[0], kBrown[1], kBrown[2]);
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

bool withinReach(int x, int y, int cornerX, int cornerY) {
  const float dx = difference(x, cornerX);
  const float dy = difference(y, cornerY);
  const double distanceSquared =
      static_cast<double>(dx * dx) + static_cast<double>(dy * dy);
  return distanceSquared < kReachSquared;
}

void drainEvents(Input& input, BranchWalker& roots) {
  drainEventsWith(input, [&input, &roots](const SDL_Event& event) {
    handleEvent(event, input, roots);
  });
}

Drawn drawCommand(SDL_Surface* screen, const Colours& colours,
                  const Input& input, BranchWalker& roots, View view) {
  // The square's corner in full precision: SDL_Rect holds 16 bits, and a
  // figure can reach past them.
  const long long left = static_cast<long long>(roots.getX()) + view.x;
  const long long top = static_cast<long long>(roots.getY()) + view.y;
  const bool onWindow = left > -kSquareSize && left < screen->w &&
                        top > -kSquareSize && top < screen->h;
  // Only a square that shows on the window is filled, and its corner then
  // fits the rectangle.
  const auto fill = [&](Uint32 colour) {
    if (!onWindow) return;
    SDL_Rect tmp;
    tmp.x = static_cast<Sint16>(left);
    tmp.y = static_cast<Sint16>(top);
    tmp.w = kSquareSize;
    tmp.h = kSquareSize;
    SDL_FillRect(screen, &tmp, colour);
  };

  if (left < input.px && input.px < left + kSquareSize && top < input.py &&
      input.py < top + kSquareSize) {
    roots.select();
    fill(colours.highlight);
    return Drawn::kHighlight;
  }
  if (input.drag && roots.isSelected()) {
    const int figureX = input.px - view.x;
    const int figureY = input.py - view.y;
    if (withinReach(figureX, figureY, roots.getX(), roots.getY())) {
      fill(colours.highlight);
      return Drawn::kHighlight;
    }
    roots.growToward(figureX, figureY);
    return Drawn::kGrown;
  }
  fill(colours.normal);
  return Drawn::kNormal;
}

void drawPass(SDL_Surface* screen, const Colours& colours, const Input& input,
              BranchWalker& roots, View view) {
  roots.rewind();
  while (!roots.atEnd()) {
    roots.stepCommand();
    drawCommand(screen, colours, input, roots, view);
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
