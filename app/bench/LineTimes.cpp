// Frame times of a lines document, one code built for the browser (preset
// "web": bench.html?program=line_times runs it one frame per display
// refresh, the page's painter stroking on the browser's canvas) and natively
// on SDL's dummy video driver (the window's painter, Cairo), where the
// frames follow each other unpaced. tests/web/bench.cjs --lines runs both
// and compares them.
//
// The figures are dragon curves of 2^17 (1.3 x 10^5) and 2^20 (1.05 x 10^6)
// lines filling the window, as tests/window_picture/WindowLines_bench.cpp
// draws them (or the sizes given as arguments, in steps). For each one it
// times, after half a second of warm-up, what the workbench does in a frame
// (LineFigure::draw) and, in the browser, the flip that hands the frame to
// the canvas:
//   stroke  the view one pixel over and back each frame: the whole figure
//           stroked anew, as after every change of the word or the view;
//   idle    nothing changed, a short branch near the end selected: the
//           stroked figure copied and the branch stroked over it;
//   hover   the pointer 7 pixels on along the window's middle row each
//           frame, one sweep of 57: the nearest line looked for, its
//           command selected and its branch (to the end of the word, in a
//           dragon) stroked over the figure;
//   period  from the start of one frame to the start of the next, in each
//           of the three: what the display sees.
// and prints, per figure and measure, the lines of support/FrameStats.h
// after "figure | steps | commands | hash of the word". The argument
// "smoke" takes only a few frames of 2^10 and 2^13 lines.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SDL.h"
#include "app/LineFigure.h"
#include "support/DragonFigure.h"
#include "support/DummyWindow.h"
#include "support/FrameStats.h"
#include "walker/BranchWalker.h"

namespace {

using Clock = sprout::testing::FrameClock;

enum class Phase { kWarmUp, kStroke, kIdle, kHover };

// The hover's pointers: from x 100 across the middle row, this far apart.
constexpr int kHoverStep = 7;
constexpr std::size_t kHoverSweep = 57;

class LineTimes {
 public:
  LineTimes(SDL_Surface* screen, std::vector<int> steps, bool smoke)
      : screen_(screen), steps_(std::move(steps)), samples_(smoke) {
    load();
  }

  // One frame; false once every figure is measured.
  bool step() {
    const Clock::time_point start = samples_.frameStarts();
    const std::size_t frame = samples_.counted();
    sprout::Input input;
    input.px = -100;
    input.py = -100;
    sprout::ViewTransform view;
    switch (phase_) {
      case Phase::kWarmUp:
      case Phase::kStroke:
        view.left = shift_;
        shift_ ^= 1;
        roots_.clearSelection();
        break;
      case Phase::kIdle:
        roots_.selection = static_cast<std::int32_t>(word_.size() - 20);
        break;
      case Phase::kHover:
        input.px = 100 + kHoverStep * static_cast<int>(frame % kHoverSweep);
        input.py = 200;
        break;
    }
    // As the workbench's frame: the flip, the clear, the drawing.
    SDL_Flip(screen_);
    SDL_FillRect(screen_, nullptr, 0);
    figure_->draw(screen_, input, roots_, view);
#ifdef __EMSCRIPTEN__
    // As the page's frames end (app/main.cpp): the frame's pixels to the
    // canvas.
    SDL_Flip(screen_);
#endif
    const bool enough = samples_.frameEnds(start);
    // A hover's cost depends on the line found, if any, and on the branch
    // marked from it: both builds take the same pointers, one sweep.
    if (phase_ == Phase::kHover ? samples_.counted() < kHoverSweep : !enough) {
      return true;
    }
    return nextPhase();
  }

  // Every frame draws: none fails.
  bool failed() const { return false; }

 private:
  void load() {
    word_ = sprout::testing::dragonWord(steps_[at_]);
    figure_ = std::make_unique<sprout::LineFigure>(
        sprout::testing::dragonLines(steps_[at_]), sprout::makeLinePainter());
    figure_->placement(word_);
    roots_ = sprout::BranchWalker();
    roots_.program = word_;
    std::printf(
        "figure | %d | %zu | %016llx\n", steps_[at_], word_.size(),
        static_cast<unsigned long long>(sprout::testing::hashOf(word_)));
    std::fflush(stdout);
    begin(Phase::kWarmUp);
  }

  void begin(Phase phase) {
    phase_ = phase;
    samples_.begin(phase == Phase::kWarmUp);
  }

  void report(const char* what, const char* period) const {
    const std::size_t lines = figure_->segments().size();
    sprout::testing::printTimes(lines, what, samples_.work());
    // The first period runs from the last phase's frame: not this one's.
    const std::vector<double>& all = samples_.periods();
    const std::vector<double> periods(all.begin() + 1, all.end());
    sprout::testing::printTimes(lines, period, periods);
  }

  bool nextPhase() {
    switch (phase_) {
      case Phase::kWarmUp:
        begin(Phase::kStroke);
        return true;
      case Phase::kStroke:
        report("stroke", "stroke period");
        begin(Phase::kIdle);
        return true;
      case Phase::kIdle:
        report("idle", "idle period");
        begin(Phase::kHover);
        return true;
      case Phase::kHover:
        report("hover", "hover period");
        if (++at_ == steps_.size()) return false;
        load();
        return true;
    }
    return false;
  }

  SDL_Surface* screen_;
  std::vector<int> steps_;
  sprout::testing::FramePhase samples_;
  std::size_t at_ = 0;  // the figure measured
  std::string word_;
  std::unique_ptr<sprout::LineFigure> figure_;
  sprout::BranchWalker roots_;
  Phase phase_ = Phase::kWarmUp;
  int shift_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  bool smoke = sprout::testing::smokeFromEnvironment();
  std::vector<int> steps;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "smoke") {
      smoke = true;
      continue;
    }
    char* end = nullptr;
    const long given = std::strtol(arg.c_str(), &end, 10);
    if (end == arg.c_str() || *end != '\0' || given < 1 || given > 24) {
      std::fprintf(stderr, "usage: line_times [smoke] [STEPS...] (1 to 24)\n");
      return 2;
    }
    steps.push_back(static_cast<int>(given));
  }
  if (steps.empty()) {
    steps = smoke ? std::vector<int>{10, 13} : std::vector<int>{17, 20};
  }
  if (sprout::testing::openDummyWindow() == nullptr) {
    std::fprintf(stderr, "line_times: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  // The window of a lines document: 32 bits a pixel.
  SDL_Surface* screen = SDL_SetVideoMode(
      sprout::kWindowWidth, sprout::kWindowHeight, 32, SDL_SWSURFACE);
  if (screen == nullptr) {
    std::fprintf(stderr, "line_times: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  return sprout::testing::runFrames(new LineTimes(screen, steps, smoke));
}
