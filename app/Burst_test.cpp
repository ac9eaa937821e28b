// Input behind a burst, on the program's own start (openWindow, then
// queueOnlyWhatTheFrameActsOn) and a real SDL surface of the dummy video
// driver.
//
// SDL 1.2's queue holds 127 events and drops whatever arrives while it is
// full. Pushed events cannot overfill it (SDL_PushEvent refuses), but
// motion that SDL makes itself can: on the dummy driver SDL_WarpMouse is
// such a motion event, recorded and queued (were motion queued) the way the
// X11 driver's are. So here motion comes from warps and everything else is
// pushed, and a burst is thousands of warps between two frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "support/Events.h"
#include "support/Lcg.h"
#include "support/Walker.h"
#include "walker/BranchWalker.h"

namespace sprout {
namespace {

constexpr int kBurst = 1500;

// A motion to (x, y) that SDL itself makes and records.
void sdlMotion(int x, int y) {
  SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
}

// kBurst motions over the empty ground right of and below the seed figure,
// all 20 pixels or more from the last command's corner, ending at (540, 370).
void burst() {
  for (int i = 0; i < kBurst - 1; ++i) {
    sdlMotion(385 + i * 37 % 200, 290 + i * 53 % 100);
  }
  sdlMotion(540, 370);
}

class BurstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest names the dummy drivers; a run by hand must not open a window.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The program's own start on the desktop.
    screen_ = openWindow();
    ASSERT_NE(screen_, nullptr) << SDL_GetError();
    queueOnlyWhatTheFrameActsOn(input_);
    colours_ = mapColours(screen_->format);
    roots_.setup(kSeedX, kSeedY);
  }
  void TearDown() override { SDL_Quit(); }

  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }

  void frame() { runFrame(screen_, colours_, input_, roots_); }

  SDL_Surface* screen_ = nullptr;
  Colours colours_{};
  Input input_;
  BranchWalker roots_;
};

TEST_F(BurstTest, TheFrameReadsThePointerFromSdlsRecord) {
  EXPECT_TRUE(input_.pointerFromRecord);
  sdlMotion(366, 279);
  frame();
  EXPECT_EQ(input_.px, 366);
  EXPECT_EQ(input_.py, 279);
  EXPECT_EQ(roots_.selection, 45);
}

TEST_F(BurstTest, ThePointerComesFromTheRecordAfterTheDrain) {
  // A pushed motion is queued whatever the filter says, and handled in the
  // drain; the record, read after it, has the last word.
  sdlMotion(366, 279);
  push(testing::motionEvent(100, 100));
  frame();
  EXPECT_EQ(input_.px, 366);
  EXPECT_EQ(input_.py, 279);
  EXPECT_EQ(roots_.selection, 45);
}

TEST_F(BurstTest, EventsWaitingWhenTheFilterIsSetAreKeptInTheirOrder) {
  // SetUp set the filter on an empty queue; here it is set with events
  // waiting, as when the user acts while the window opens: those the frame
  // acts on stay, the first one too, in their order; the rest go.
  const std::vector<SDL_Event> waiting = {
      testing::buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT),
      testing::motionEvent(200, 200),
      testing::typeEvent(SDL_KEYUP),
      testing::buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT),
      testing::typeEvent(SDL_ACTIVEEVENT),
      testing::typeEvent(SDL_KEYDOWN),
      testing::motionEvent(300, 300),
      testing::typeEvent(SDL_QUIT),
  };
  for (const SDL_Event& event : waiting) {
    push(event);
  }
  queueOnlyWhatTheFrameActsOn(input_);
  std::vector<std::pair<int, int>> kept;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    const bool button =
        event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
    kept.emplace_back(event.type, button ? event.button.button : 0);
  }
  const std::vector<std::pair<int, int>> expected = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT},
      {SDL_KEYDOWN, 0},
      {SDL_QUIT, 0},
  };
  EXPECT_EQ(kept, expected);
}

TEST_F(BurstTest, TheReleaseBehindABurstEndsTheDrag) {
  // Select the last command, press, and move a little, within reach.
  sdlMotion(366, 279);
  frame();
  ASSERT_EQ(roots_.selection, 45);
  push(testing::buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  sdlMotion(375, 285);
  frame();
  ASSERT_TRUE(input_.drag);
  ASSERT_EQ(roots_.length(), 46U);

  burst();
  push(testing::buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  frame();
  EXPECT_FALSE(input_.drag);
  EXPECT_FALSE(roots_.hasSelection());
  EXPECT_EQ(input_.px, 540);
  EXPECT_EQ(input_.py, 370);
  // The drag ended in the batch that carried the burst: nothing grew toward
  // it, and nothing grows toward the pointer afterwards.
  sdlMotion(60, 380);
  frame();
  EXPECT_EQ(roots_.length(), 46U);
}

TEST_F(BurstTest, AKeyAQuitOrASigtermBehindABurstEndsTheRun) {
  struct Case {
    std::string name;
    void (*last)();
  };
  const std::vector<Case> cases = {
      {"key press", [] { push(testing::typeEvent(SDL_KEYDOWN)); }},
      {"close request", [] { push(testing::typeEvent(SDL_QUIT)); }},
      // SDL's own handler turns it into a quit request.
      {"SIGTERM", [] { ASSERT_EQ(std::raise(SIGTERM), 0); }},
  };
  for (const Case& c : cases) {
    input_.done = false;
    burst();
    c.last();
    frame();
    EXPECT_TRUE(input_.done) << c.name;
    EXPECT_EQ(input_.px, 540) << c.name;
  }
}

// Random sessions, run twice side by side: once as the program runs on the
// desktop (motion recorded by SDL, out of the queue) and once the way the
// frame has always taken events (every event pushed into the queue, motion
// included). A batch that fits the queue is pushed whole; a longer one
// (a burst) is pushed with only its last motion, the one that decides the
// position. After every frame both runs must agree on everything: input,
// program, selection and every pixel of the screen.
TEST_F(BurstTest, MatchesTheQueuedEventsOfTheSameSession) {
  constexpr int kFrames = 300;
  constexpr std::size_t kFits = 120;
  testing::Lcg random(20240917);
  Input queued;
  BranchWalker queuedRoots;
  queuedRoots.setup(kSeedX, kSeedY);
  const std::size_t bytes =
      static_cast<std::size_t>(screen_->pitch) * kWindowHeight;
  std::vector<Uint8> queuedPixels(bytes);

  // A point in the window; near one of the figure's squares more often
  // than not, hovering it or missing it by a pixel or two.
  const auto point = [&]() {
    int x = random.below(kWindowWidth);
    int y = random.below(kWindowHeight);
    if (random.below(3) != 0) {
      BranchWalker probe = queuedRoots;
      testing::stepTo(probe,
                      random.below(static_cast<int>(queuedRoots.length())));
      x = static_cast<Sint16>(probe.getX()) + random.below(12) - 2;
      y = static_cast<Sint16>(probe.getY()) + random.below(12) - 2;
    }
    return SDL_Rect{static_cast<Sint16>(std::min(std::max(x, 0), 599)),
                    static_cast<Sint16>(std::min(std::max(y, 0), 399)), 0, 0};
  };

  for (int f = 0; f < kFrames; ++f) {
    std::vector<SDL_Event> batch;
    const bool isBurst = random.below(10) == 0;
    const int length = isBurst ? 200 + random.below(2000) : random.below(8);
    // Motion about two times in three (nearly always in a burst); then
    // presses, releases, key releases and now and then a key or a quit.
    for (int i = 0; i < length; ++i) {
      const int kind = random.below(isBurst ? 400 : 40);
      if (kind < 26 || kind >= 40) {
        const SDL_Rect at = point();
        batch.push_back(testing::motionEvent(at.x, at.y));
      } else if (kind < 32) {
        batch.push_back(testing::buttonEvent(
            SDL_MOUSEBUTTONDOWN, static_cast<Uint8>(1 + random.below(5))));
      } else if (kind < 37) {
        batch.push_back(testing::buttonEvent(
            SDL_MOUSEBUTTONUP, static_cast<Uint8>(1 + random.below(5))));
      } else if (kind < 39) {
        batch.push_back(testing::typeEvent(SDL_KEYUP));
      } else {
        batch.push_back(
            testing::typeEvent(random.below(2) == 0 ? SDL_KEYDOWN : SDL_QUIT));
      }
    }

    std::size_t lastMotion = batch.size();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      lastMotion = batch[i].type == SDL_MOUSEMOTION ? i : lastMotion;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (batch.size() <= kFits || batch[i].type != SDL_MOUSEMOTION ||
          i == lastMotion) {
        push(batch[i]);
      }
    }
    runFrame(screen_, colours_, queued, queuedRoots);
    std::memcpy(queuedPixels.data(), screen_->pixels, bytes);

    for (const SDL_Event& event : batch) {
      if (event.type == SDL_MOUSEMOTION) {
        sdlMotion(event.motion.x, event.motion.y);
      } else {
        push(event);
      }
    }
    frame();

    ASSERT_EQ(input_.px, queued.px) << "frame " << f;
    ASSERT_EQ(input_.py, queued.py) << "frame " << f;
    ASSERT_EQ(input_.drag, queued.drag) << "frame " << f;
    ASSERT_EQ(input_.done, queued.done) << "frame " << f;
    ASSERT_EQ(roots_.selection, queuedRoots.selection) << "frame " << f;
    ASSERT_EQ(roots_.program, queuedRoots.program) << "frame " << f;
    ASSERT_EQ(std::memcmp(screen_->pixels, queuedPixels.data(), bytes), 0)
        << "frame " << f;
    // A key ends the program after this pass; the session goes on instead.
    input_.done = false;
    queued.done = false;
  }
  // The session did what it is there for.
  EXPECT_GT(roots_.length(), 200U);
}

}  // namespace
}  // namespace sprout
