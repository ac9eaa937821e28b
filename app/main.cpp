// sprout: a figure of squares traced by a turtle; hover a square to select
// its command, press and drag to grow branches toward the pointer, press any
// key or close the window to quit. Given a rule text, the same window edits
// its word: see app/CommandLine.cpp for the keys.

#include <cstdio>
#include <new>

#include "SDL.h"
#include "app/CommandLine.h"
#include "app/Frame.h"
#include "app/Run.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "app/web/PageExports.h"

namespace {

// One frame per display refresh. In the page no key ends the run (its
// workbench has no quit); should the done flag come all the same, that
// frame is the last: its drawing stays on the canvas, and the runtime's exit
// tells the page (Module.onExit) that the program has ended, with status 0.
void pageFrame(void* arg) {
  auto* run = static_cast<sprout::Run*>(arg);
  run->frame();
  // The page's screen is pixels in memory: the frame is flipped to the
  // canvas now, so that the browser shows it once this callback returns,
  // not a refresh later at the next frame's flip.
  SDL_Flip(run->screen());
  if (run->done()) {
    emscripten_cancel_main_loop();
    SDL_Quit();
    delete run;
    emscripten_force_exit(0);
  }
}

}  // namespace
#endif

namespace {

int runProgram(int argc, char* argv[]) {
#ifdef __EMSCRIPTEN__
  // The page is started with no arguments, as the seed figure: its
  // documents come from the panel. Its transfer has a budget, which the
  // options' reading and help would spend for nothing.
  static_cast<void>(argc);
  static_cast<void>(argv);
  sprout::Start start;
#else
  sprout::Start start = sprout::readCommandLine(argc, argv);
  if (start.exitStatus) return *start.exitStatus;
#endif
#ifdef __EMSCRIPTEN__
  // The page's canvas keeps the size the page gives it.
  const bool resizable = false;
#else
  const bool resizable = start.document.has_value();
#endif
  SDL_Surface* screen = sprout::openWindow(resizable);
  if (screen == nullptr) {
    return 1;
  }
  // A browser cannot block in a loop: main hands the run to the browser's
  // refresh callback, and the toolchain unwinds main's stack to give the
  // browser its thread back. So the run lives on the heap, owned by the
  // loop until the done flag ends it.
  auto* run = new sprout::Run(screen, std::move(start));
#ifdef __EMSCRIPTEN__
  // The page edits a document from the start, the seed figure, and its
  // panel acts on the run's workbench.
  sprout::servePanel(*run);
  // 0 frames per second: one per display refresh. Does not return.
  emscripten_set_main_loop_arg(pageFrame, run, 0, true);
  return 0;
#else
  sprout::queueOnlyWhatTheFrameActsOn(run->input(), resizable);
  run->quitOnEndingSignals();
  // No pacing: every iteration redraws the whole figure as fast as it can.
  while (!run->done()) {
    run->frame();
  }
  const int status = run->exitStatus();
  SDL_Quit();
  delete run;
  return status;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef __EMSCRIPTEN__
  return runProgram(argc, argv);
#else
  // A document's frames keep its unsaved changes when memory runs out
  // (Run::frame); what runs out anywhere else, with nothing unsaved (a
  // document too large to open, the seed figure dragged past the memory
  // there is), ends the program in one line, as a failure.
  try {
    return runProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("sprout: out of memory\n", stderr);
    return sprout::kRuntimeError;
  }
#endif
}
