// Fuzz target for the frame functions: the input is a script of pointer
// moves, button presses and releases, key and other events and passes. The
// events go through SDL's own queue and are drained by the frame, exactly as
// in the program; the passes are the program's runFrame on a real 600x400
// surface of the dummy video driver.
//
// Beside the real code runs a model of what the events alone do (pointer,
// drag flag, done flag, selection cleared by a release). After every pass
// the harness aborts unless:
//   - the input state is the one the model predicts;
//   - the program is balanced, saved is empty, the selection is a command;
//   - the program grew exactly when the drag rule says the selected command
//     grows (a drag, a selection, no square up to it holding the pointer, the
//     pointer 20 px or more from its corner), and otherwise is unchanged;
//   - all of the growth is one chain of nested well-formed branches right
//     after the selected command, with the old text intact around it;
//   - every new square but the last is out of reach and not hovered, and the
//     last one is either, so the chain stopped where it should;
//   - the chain has no more branches than the pointer's distance allows
//     (branchBound).
//
// Input layout: one selector byte per operation plus its arguments (a missing
// argument byte reads as 0); see step().

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "fuzz/FuzzInput.h"
#include "support/DummyWindow.h"
#include "support/Events.h"
#include "support/Walker.h"
#include "walker/BranchWalker.h"

using sprout::BranchWalker;

namespace {

// One input stays well under a second even with sanitizers: every pass walks
// the whole figure and clears the screen, so an input ends once its passes
// have walked this many commands, counting the clear as kClearCost of them.
// The figure is capped too, since every branch of a chain moves the commands
// after it: one pass toward a far pointer may grow it by up to some hundred
// thousand commands, and the input ends after such a pass.
constexpr std::size_t kWorkBudget = 500000;
constexpr std::size_t kClearCost = 2000;
constexpr std::size_t kMaxCommands = 100000;
// SDL 1.2's queue holds 127 events; a pass drains it well before that.
constexpr int kMaxPending = 100;

using sprout::fuzz::Reader;

struct Corner {
  int x;
  int y;
};

// The positions of the "a" of every branch in `text[from, from + length)` if
// it is a chain of nested branches as successive growth steps write it:
//   "[r" turns "a"  "[r" turns "a" ... "]" ... "]"
// each with n of one turn character, n <= 28 "+" or n <= 10 "-"; otherwise
// nothing.
std::vector<std::size_t> chainSteps(const std::string& text, std::size_t from,
                                    std::size_t length) {
  const std::size_t end = from + length;
  std::vector<std::size_t> steps;
  std::size_t at = from;
  while (at < end && text[at] == '[') {
    if (at + 1 >= end || text[at + 1] != 'r') {
      return {};
    }
    at += 2;
    std::size_t turns = 0;
    const char turn = at < end ? text[at] : '\0';
    if (turn == '+' || turn == '-') {
      while (at < end && text[at] == turn) {
        ++at;
        ++turns;
      }
    }
    if (turns > (turn == '-' ? 10U : 28U) || at >= end || text[at] != 'a') {
      return {};
    }
    steps.push_back(at);
    ++at;
  }
  if (steps.empty() || end - at != steps.size()) {
    return {};
  }
  for (; at < end; ++at) {
    if (text[at] != ']') {
      return {};
    }
  }
  return steps;
}

// The pointer lies strictly inside the square at the corner, in full
// precision however far the figure reaches.
bool hovers(const Corner& corner, int px, int py) {
  const long long left = corner.x;
  const long long top = corner.y;
  return left < px && px < left + sprout::kSquareSize && top < py &&
         py < top + sprout::kSquareSize;
}

// The pointer lies within 20 px of the corner, measured as the drag rule does:
// differences rounded to float, squared in float, summed in double.
bool withinReach(const Corner& corner, int px, int py) {
  const auto dx = static_cast<float>(static_cast<double>(px) -
                                     static_cast<double>(corner.x));
  const auto dy = static_cast<float>(static_cast<double>(py) -
                                     static_cast<double>(corner.y));
  return static_cast<double>(dx * dx) + static_cast<double>(dy * dy) < 400.0;
}

// The most branches one pass may grow from a corner whose (truncated)
// distance to the pointer is `distance`.
//
// Every branch starts at the exact turtle T of the square that grew it and
// steps 20 px along a heading off the true direction from T to the pointer
// by less than 10 degrees (its turns stop at the first running sum that
// reaches the target) plus the error of aiming from the truncated corner,
// less than asin(sqrt(2) / 20) = 4.1 degrees since that corner is at least
// 20 px away. With that angle phi, cos(phi) > 0.969, so from a true distance
// d the next one is d'^2 = d^2 - 40 d cos(phi) + 400 < d^2 - 38.76 d + 400:
//   - while d >= 40 a branch takes off at least 18.8 px;
//   - from d < 40 the next distance is below 21.3 and the one after below
//     5.5, and growing needs d > 20 - sqrt(2): at most two more branches.
// The true start lies within sqrt(2) of the corner, so the chain has at most
// (distance + 1.5 - 40) / 18.8 + 1 + 2 < distance / 18.8 + 1.2 branches.
// Dividing by 18 and adding 3 leaves room for rounding in all of that; a
// pointer inside a square only cuts the chain short.
long branchBound(double distance) {
  constexpr long kBranchSlack = 3;
  return static_cast<long>(distance / 18.0) + kBranchSlack;
}

class Harness {
 public:
  Harness(SDL_Surface* screen, const sprout::Colours& colours)
      : screen_(screen), colours_(colours) {
    roots_.setup(sprout::kSeedX, sprout::kSeedY);
    remember();
  }

  // Runs the whole input; returns early once a limit is reached.
  void run(Reader& in) {
    while (!in.done()) {
      if (!step(in)) {
        return;
      }
    }
    pass();
  }

 private:
  // One operation; false once the input should stop.
  bool step(Reader& in) {
    const std::uint8_t selector = in.byte();
    switch (selector % 16) {
      case 0:
      case 1:
      case 2:
        moveNearSquare(in);
        break;
      case 3:
      case 4: {
        // In and just around the window.
        const int x = in.word() % (sprout::kWindowWidth + 20);
        const int y = in.word() % (sprout::kWindowHeight + 20);
        pushMotion(x, y);
        break;
      }
      case 5: {
        const int x = in.word();
        const int y = in.word();
        pushMotion(x, y);
        break;
      }
      case 6:
      case 7:
        pushButton(SDL_MOUSEBUTTONDOWN, in.byte());
        break;
      case 8:
        pushButton(SDL_MOUSEBUTTONUP, in.byte());
        break;
      case 9:
        pushType(SDL_KEYUP);
        break;
      case 10:
        // Ends the run in the program; here the pass after it checks that the
        // flag was set and the harness carries on.
        pushType((in.byte() & 1) != 0 ? SDL_QUIT : SDL_KEYDOWN);
        break;
      case 11:
        pushOther(in.byte());
        break;
      default:
        return pass();
    }
    return pending_ < kMaxPending || pass();
  }

  // Aims at the square of one command, around its corner: offsets 1 to 7
  // hover it, the others miss by a pixel or two (a square off the window
  // is aimed at where the 16-bit motion coordinates wrap to, and missed).
  void moveNearSquare(Reader& in) {
    const Corner corner = corners_[in.word() % corners_.size()];
    const int dx = in.byte() % 12 - 2;
    const int dy = in.byte() % 12 - 2;
    // Uint16 coordinates wrap, as the narrowed corner does.
    pushMotion(static_cast<Sint16>(corner.x) + dx,
               static_cast<Sint16>(corner.y) + dy);
  }

  void push(SDL_Event event) {
    FUZZ_CHECK(SDL_PushEvent(&event) == 0);
    ++pending_;
  }

  void pushMotion(int x, int y) {
    const SDL_Event event = sprout::testing::motionEvent(x, y);
    push(event);
    expected_.px = event.motion.x;
    expected_.py = event.motion.y;
  }

  void pushButton(Uint8 type, std::uint8_t which) {
    SDL_Event event{};
    event.type = type;
    event.button.button = static_cast<Uint8>(1 + which % 5);
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : 0;
    // Never examined; a position that is not the pointer's shows it.
    event.button.x = static_cast<Uint16>(which * 257);
    event.button.y = static_cast<Uint16>(which * 131);
    push(event);
    if (type == SDL_MOUSEBUTTONDOWN) {
      expected_.drag = expected_.drag || expectedSelection_ != 0;
    } else {
      expected_.drag = false;
      expectedSelection_ = 0;
    }
  }

  void pushType(Uint8 type) {
    SDL_Event event{};
    event.type = type;
    push(event);
    if (type == SDL_KEYDOWN || type == SDL_QUIT) {
      expected_.done = true;
    }
  }

  // Any event type that the frame ignores. A window-manager event is left out:
  // SDL copies the message it points to, and only SDL itself makes those.
  void pushOther(std::uint8_t which) {
    Uint8 type = static_cast<Uint8>(which % SDL_NUMEVENTS);
    switch (type) {
      case SDL_KEYDOWN:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_SYSWMEVENT:
      case SDL_QUIT:
        type = SDL_USEREVENT;
        break;
      default:
        break;
    }
    pushType(type);
  }

  // One frame, then every check; false once a limit is reached.
  bool pass() {
    const std::int32_t selected = expectedSelection_;
    const int px = expected_.px;
    const int py = expected_.py;
    const Corner corner = corners_[static_cast<std::size_t>(selected)];
    // The selected command grows unless a square up to it holds the pointer
    // (the pass then selects that one first) or its corner is within reach.
    bool grows =
        expected_.drag && selected != 0 && !withinReach(corner, px, py);
    for (std::int32_t i = 0; grows && i <= selected; ++i) {
      grows = !hovers(corners_[static_cast<std::size_t>(i)], px, py);
    }

    sprout::runFrame(screen_, colours_, input_, roots_);
    pending_ = 0;
    work_ += kClearCost + roots_.program.size();

    FUZZ_CHECK(input_.px == px && input_.py == py);
    FUZZ_CHECK(input_.drag == expected_.drag);
    FUZZ_CHECK(input_.done == expected_.done);

    const std::string& now = roots_.program;
    FUZZ_CHECK(roots_.saved.empty());
    FUZZ_CHECK(roots_.atEnd());
    FUZZ_CHECK(sprout::testing::isBalanced(now));
    FUZZ_CHECK(roots_.selection >= 0 &&
               static_cast<std::size_t>(roots_.selection) < now.size());
    FUZZ_CHECK(now.size() >= old_.size());

    std::vector<std::size_t> steps;
    if (!grows) {
      FUZZ_CHECK(now == old_);
    } else {
      const std::size_t at = static_cast<std::size_t>(selected) + 1;
      const std::size_t inserted = now.size() - old_.size();
      FUZZ_CHECK(now.compare(0, at, old_, 0, at) == 0);
      FUZZ_CHECK(now.compare(at + inserted, std::string::npos, old_, at,
                             std::string::npos) == 0);
      steps = chainSteps(now, at, inserted);
      FUZZ_CHECK(!steps.empty());
      const double dx = static_cast<double>(px - corner.x);
      const double dy = static_cast<double>(py - corner.y);
      FUZZ_CHECK(static_cast<long>(steps.size()) <=
                 branchBound(std::sqrt(dx * dx + dy * dy)));
    }

    // A key ends the program after this pass; the input goes on instead.
    input_.done = false;
    expected_ = input_;
    expectedSelection_ = roots_.selection;
    remember();

    // Every new square but the last grew again, so it neither held the
    // pointer nor had it within reach; the last one stopped the chain.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Corner& step = corners_[steps[i]];
      const bool stops = hovers(step, px, py) || withinReach(step, px, py);
      FUZZ_CHECK(stops == (i + 1 == steps.size()));
    }
    return work_ < kWorkBudget && now.size() < kMaxCommands;
  }

  // Keeps the program and each command's corner (the walker's integer
  // position after it) as the next pass will start from them.
  void remember() {
    old_ = roots_.program;
    corners_.clear();
    BranchWalker probe;
    probe.setup(sprout::kSeedX, sprout::kSeedY);
    probe.program = old_;
    for (probe.rewind(); !probe.atEnd(); probe.next()) {
      probe.stepCommand();
      corners_.push_back(Corner{probe.getX(), probe.getY()});
    }
  }

  SDL_Surface* screen_;
  sprout::Colours colours_;
  sprout::Input input_;
  BranchWalker roots_;

  // What the queued events will have done once the next pass drains them.
  sprout::Input expected_;
  std::int32_t expectedSelection_ = 0;
  int pending_ = 0;
  std::size_t work_ = 0;

  std::string old_;
  std::vector<Corner> corners_;
};

SDL_Surface* dummyScreen() {
  // A fuzzer must never open a real window, whatever the environment says.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SDL_Surface* screen = sprout::testing::openDummyWindow();
  if (screen == nullptr) {
    std::fprintf(stderr, "cannot open the dummy window: %s\n", SDL_GetError());
    std::abort();
  }
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static SDL_Surface* const screen = dummyScreen();
  static const sprout::Colours colours = sprout::mapColours(screen->format);

  // An input that stopped at a limit may have left events behind.
  SDL_Event stale;
  while (SDL_PollEvent(&stale) != 0) {
  }
  Reader in(data, size);
  Harness harness(screen, colours);
  harness.run(in);
  return 0;
}
