#ifndef SPROUT_TESTS_SUPPORT_DUMMYWINDOW_H
#define SPROUT_TESTS_SUPPORT_DUMMYWINDOW_H

#include <cstdio>
#include <cstdlib>

#include "SDL.h"
#include "app/Frame.h"

namespace sprout::testing {

// Starts SDL's video on the dummy driver and opens the program's 600x400
// 8-bit window there: a real surface with no display. Returns null on
// failure, with SDL_GetError() telling why.
inline SDL_Surface* openDummyWindow() {
  // ctest sets these, and a caller may choose others (another SDL build);
  // a run by hand must still not fall back to a text-mode driver that takes
  // over the terminal.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return nullptr;
  }
  return SDL_SetVideoMode(kWindowWidth, kWindowHeight, kBitsPerPixel,
                          SDL_SWSURFACE);
}

// openDummyWindow() for a program that keeps the window until it exits
// (SDL_Quit runs at exit). On failure says why on standard error, under the
// program's name, and returns null.
inline SDL_Surface* openDummyWindowUntilExit(const char* program) {
  SDL_Surface* screen = openDummyWindow();
  if (screen == nullptr) {
    std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
    SDL_Quit();
    return nullptr;
  }
  std::atexit(SDL_Quit);
  return screen;
}

// The same, with the window's colours mapped into `colours`.
inline SDL_Surface* openDummyWindowUntilExit(const char* program,
                                             Colours& colours) {
  SDL_Surface* const screen = openDummyWindowUntilExit(program);
  if (screen != nullptr) {
    colours = mapColours(screen->format);
  }
  return screen;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_DUMMYWINDOW_H
