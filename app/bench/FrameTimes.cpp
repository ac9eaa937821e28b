// Frame times of figures of 10^3 to 10^6 commands (or of the sizes given
// as arguments), one code built for the browser (preset "web": the page
// bench.html runs it one frame per display refresh, as the real page runs
// its frames; twice, drawing as the page does and with a canvas call a
// square) and natively on SDL's dummy video driver, where the frames follow
// each other unpaced. tests/web/bench.cjs runs them in one go and compares
// them.
//
// The figures are those that simulated drags grow for Frame_bench
// (tests/support/Figures.h), the same in every build. For each one it
// times, after half a second of warm-up:
//   frame   what the program does in a frame, with the pointer far from
//           every square (an idle frame): runFrame (flip, clear, events, the
//           whole pass) and, in the browser, the flip that hands the frame
//           to the canvas, as the page's frames end;
//   fills   the floor: the same clear and SDL_FillRect calls alone, at the
//           squares the pass draws, with no walker;
//   period  from the start of one frame to the start of the next: what the
//           display sees. In the browser it holds what the browser does
//           between callbacks too (drawing the canvas, compositing), and is
//           a whole number of refreshes once the frame fits in one.
// and prints, per figure and measure:
//   times | commands | what | median ms | 10th percentile | 90th | frames
// after a line "figure | size | commands | hash of the program" that shows
// both builds drew the same figure. SPROUT_BENCH_SMOKE=1 (native) or the
// argument "smoke" takes only a few frames of each.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "support/DummyWindow.h"
#include "support/Figures.h"
#include "support/FrameStats.h"
#include "support/Passes.h"
#include "walker/BranchWalker.h"

namespace {

using Clock = sprout::testing::FrameClock;
using sprout::testing::hashOf;

// Runs the figures one after the other, one frame per call of step().
class FrameTimes {
 public:
  FrameTimes(SDL_Surface* screen, std::vector<std::int64_t> sizes, bool smoke)
      : screen_(screen),
        colours_(sprout::mapColours(screen->format)),
        sizes_(std::move(sizes)),
        samples_(smoke),
        figures_(sprout::testing::growFigures(screen_, colours_, sizes_)) {
    load();
  }

  // One frame; false once every figure is measured (or one failed).
  bool step() {
    const Clock::time_point start = samples_.frameStarts();
    if (phase_ == Phase::kFills) {
      SDL_Flip(screen_);
      SDL_FillRect(screen_, nullptr, colours_.background);
      for (const sprout::testing::PassSquare& square : squares_.squares) {
        SDL_Rect rect = square.rect;  // SDL_FillRect clips it in place
        SDL_FillRect(screen_, &rect, colours_.normal);
      }
    } else {
      sprout::runFrame(screen_, colours_, input_, roots_);
    }
#ifdef __EMSCRIPTEN__
    // As the page's frames end (app/main.cpp): the frame's pixels to the
    // canvas.
    SDL_Flip(screen_);
#endif
    return samples_.frameEnds(start) ? nextPhase() : true;
  }

  bool failed() const { return failed_; }

 private:
  enum class Phase { kWarmUp, kFrames, kFills };

  void load() {
    const std::string& program = figures_.at(sizes_[figure_]);
    roots_ = sprout::testing::walkerOf(program);
    squares_ = sprout::testing::squaresOf(program);
    std::printf("figure | %lld | %zu | %016llx\n",
                static_cast<long long>(sizes_[figure_]), program.size(),
                static_cast<unsigned long long>(hashOf(program)));
    std::fflush(stdout);
    begin(Phase::kWarmUp);
  }

  void begin(Phase phase) {
    phase_ = phase;
    samples_.begin(phase == Phase::kWarmUp);
  }

  void report(const char* what, const std::vector<double>& samples) const {
    sprout::testing::printTimes(roots_.program.size(), what, samples);
  }

  bool nextPhase() {
    switch (phase_) {
      case Phase::kWarmUp:
        begin(Phase::kFrames);
        return true;
      case Phase::kFrames:
        if (roots_.program != figures_.at(sizes_[figure_]) ||
            roots_.hasSelection()) {
          std::fprintf(stderr,
                       "frame_times: an idle frame changed the figure\n");
          failed_ = true;
          return false;
        }
        report("frame", samples_.work());
        report("period", samples_.periods());
        begin(Phase::kFills);
        return true;
      case Phase::kFills:
        report("fills", samples_.work());
        report("fills period", samples_.periods());
        ++figure_;
        if (figure_ == sizes_.size()) {
          return false;
        }
        load();
        return true;
    }
    return false;
  }

  SDL_Surface* screen_;
  sprout::Colours colours_;
  std::vector<std::int64_t> sizes_;
  sprout::testing::FramePhase samples_;
  std::map<std::int64_t, std::string> figures_;

  sprout::Input input_ = sprout::testing::kIdle;
  sprout::BranchWalker roots_;
  sprout::testing::PassSquares squares_;
  std::size_t figure_ = 0;
  Phase phase_ = Phase::kWarmUp;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  bool smoke = sprout::testing::smokeFromEnvironment();
  std::vector<std::int64_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "smoke") {
      smoke = true;
      continue;
    }
    char* end = nullptr;
    const long long size = std::strtoll(arg.c_str(), &end, 10);
    if (end == arg.c_str() || *end != '\0' || size < 1 ||
        (!sizes.empty() && size <= sizes.back())) {
      std::fprintf(stderr,
                   "usage: frame_times [smoke] [SIZE...] (sizes ascending)\n");
      return 2;
    }
    sizes.push_back(size);
  }
  if (sizes.empty()) {
    sizes = {1000, 10000, 100000, 1000000};
  }
  SDL_Surface* screen = sprout::testing::openDummyWindow();
  if (screen == nullptr) {
    std::fprintf(stderr, "frame_times: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  return sprout::testing::runFrames(new FrameTimes(screen, sizes, smoke));
}
