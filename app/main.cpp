// sprout: a figure of squares traced by a turtle; hover a square to select
// its command, press and drag to grow branches toward the pointer, press any
// key or close the window to quit.

#include "SDL.h"
#include "app/Frame.h"
#include "walker/BranchWalker.h"

int main(int /*argc*/, char* /*argv*/[]) {
  SDL_Surface* screen = sprout::openWindow();
  if (screen == nullptr) {
    return 1;
  }
  sprout::Input input;
  const sprout::Colours colours = sprout::mapColours(screen->format);
  sprout::BranchWalker roots;
  roots.setup(sprout::kSeedX, sprout::kSeedY);

  // No pacing: every iteration redraws the whole figure as fast as it can.
  while (!input.done) {
    sprout::runFrame(screen, colours, input, roots);
  }

  SDL_Quit();
  return 0;
}
