// sprout: a figure of squares traced by a turtle; hover a square to select
// its command, press and drag to grow branches toward the pointer, press any
// key or close the window to quit.

#include "SDL.h"
#include "app/Frame.h"
#include "walker/BranchWalker.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <memory>

namespace {

// A browser cannot block in a loop: main hands the run to the browser's
// refresh callback, and the toolchain unwinds main's stack to give the
// browser its thread back. So what main would keep in its locals lives on
// the heap, owned by the loop until the done flag ends it.
struct PageRun {
  SDL_Surface* screen;
  sprout::Colours colours;
  sprout::Input input;
  sprout::BranchWalker roots;
};

// One frame per display refresh. The frame that sets the done flag is the
// last: its drawing stays on the canvas, and the runtime's exit tells the
// page (Module.onExit) that the program has ended, with status 0.
void pageFrame(void* arg) {
  auto* run = static_cast<PageRun*>(arg);
  sprout::runFrame(run->screen, run->colours, run->input, run->roots);
  // The page's screen is pixels in memory: the frame is flipped to the
  // canvas now, so that the browser shows it once this callback returns,
  // not a refresh later at the next frame's flip.
  SDL_Flip(run->screen);
  if (run->input.done) {
    emscripten_cancel_main_loop();
    SDL_Quit();
    delete run;
    emscripten_force_exit(0);
  }
}

}  // namespace
#endif

int main(int /*argc*/, char* /*argv*/[]) {
  SDL_Surface* screen = sprout::openWindow();
  if (screen == nullptr) {
    return 1;
  }
#ifdef __EMSCRIPTEN__
  auto run = std::make_unique<PageRun>(
      PageRun{screen, sprout::mapColours(screen->format), {}, {}});
  run->roots.setup(sprout::kSeedX, sprout::kSeedY);
  // 0 frames per second: one per display refresh. Does not return.
  emscripten_set_main_loop_arg(pageFrame, run.release(), 0, true);
#else
  sprout::Input input;
  sprout::queueOnlyWhatTheFrameActsOn(input);
  const sprout::Colours colours = sprout::mapColours(screen->format);
  sprout::BranchWalker roots;
  roots.setup(sprout::kSeedX, sprout::kSeedY);

  // No pacing: every iteration redraws the whole figure as fast as it can.
  while (!input.done) {
    sprout::runFrame(screen, colours, input, roots);
  }

  SDL_Quit();
#endif
  return 0;
}
