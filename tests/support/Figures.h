#ifndef SPROUT_TESTS_SUPPORT_FIGURES_H
#define SPROUT_TESTS_SUPPORT_FIGURES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "support/Lcg.h"
#include "walker/BranchWalker.h"

namespace sprout::testing {

// The programs of one growing figure, each taken the first time the figure
// held at least that many commands (`sizes` smallest first). Simulated drags
// grow it through the same drawCommand and growToward calls a user's drags go
// through, and every growToward inserts a whole bracketed group, so each
// snapshot is a balanced program the app could have. The dice are fixed:
// every benchmark that grows figures of the same sizes gets the same ones,
// natively and in the browser.
inline std::map<std::int64_t, std::string> growFigures(
    SDL_Surface* screen, const Colours& colours,
    const std::vector<std::int64_t>& sizes) {
  // About one drag per this many commands walked: the figure grows by
  // roughly half in each pass, so even 1e6 commands take only a few dozen
  // passes.
  constexpr std::uint32_t kDragEvery = 256;
  std::map<std::int64_t, std::string> figures;
  auto next = sizes.begin();
  BranchWalker roots;
  roots.setup(kSeedX, kSeedY);
  Input input;
  Lcg dice(0x5EED);
  while (next != sizes.end()) {
    // One pass of a user who now and then rests the pointer on the square
    // just drawn, presses and drags toward a point of the window: the
    // selected command grows its chain of branches right there, walked on in
    // the same pass as in the app.
    roots.rewind();
    while (!roots.atEnd() && next != sizes.end()) {
      roots.stepCommand();
      if (roots.getCursor() > 0 && dice.next() % kDragEvery == 0) {
        roots.select();
        input.px = dice.below(kWindowWidth);
        input.py = dice.below(kWindowHeight);
        input.drag = true;
      }
      if (drawCommand(screen, colours, input, roots) == Drawn::kGrown) {
        while (next != sizes.end() &&
               static_cast<std::int64_t>(roots.length()) >= *next) {
          figures[*next] = roots.program;
          ++next;
        }
      }
      roots.next();
    }
    input.drag = false;  // the button goes up between passes
    roots.clearSelection();
  }
  return figures;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_FIGURES_H
