// A long session on the real frame functions and a real SDL surface (dummy
// video driver): thousands of drags, each from a recently grown square to a
// point elsewhere in the window, grow the figure past a hundred thousand
// commands. Every frame still walks and draws all of it, the program stays
// balanced, and memory grows in proportion to the program.
//
// SPROUT_LONG_SESSION_DRAGS in the environment changes the number of drags
// (the memory checker runs a short session); the figure's size and the
// memory bound are checked only in a session of the full length.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "support/DummyWindow.h"
#include "support/Events.h"
#include "support/Lcg.h"
#include "support/Walker.h"
#include "walker/BranchWalker.h"

// The sanitizer build runs a shorter session by default: every pass walks
// the whole figure, and the full session takes about a minute there.
#ifndef SPROUT_LONG_SESSION_DRAGS
#define SPROUT_LONG_SESSION_DRAGS 2000
#endif

namespace sprout {
namespace {

constexpr int kFullDrags = 2000;
constexpr unsigned kFullCommands = 100000;
// Generous bounds on growth per added command. The program's string needs
// one to two bytes (its capacity doubles); the stack of saved turtles that a
// pass builds needs sixteen per level of nesting, and a drag from the newest
// square nests its branches one level deeper.
constexpr double kMaxHeapPerCommand = 8.0;
constexpr double kMaxResidentPerCommand = 64.0;

int sessionDrags() {
  const char* text = std::getenv("SPROUT_LONG_SESSION_DRAGS");
  if (text == nullptr || *text == '\0') {
    return SPROUT_LONG_SESSION_DRAGS;
  }
  return std::atoi(text);
}

// Under AddressSanitizer freed blocks wait in a quarantine and malloc is its
// own, so neither figure says anything about the program.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

struct Memory {
  double resident;  // bytes, from /proc/self/statm
  double heap;      // bytes in use by malloc
};

Memory measure() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  const struct mallinfo2 info = mallinfo2();
  return Memory{static_cast<double>(resident) *
                    static_cast<double>(sysconf(_SC_PAGESIZE)),
                static_cast<double>(info.uordblks + info.hblkhd)};
}

// Index of a pixel in a 600x400 buffer of one byte per pixel.
std::size_t indexOf(int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(kWindowWidth) +
         static_cast<std::size_t>(x);
}

class LongSession : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = testing::openDummyWindow();
    ASSERT_NE(screen_, nullptr) << SDL_GetError();
    colours_ = mapColours(screen_->format);
    roots_.setup(kSeedX, kSeedY);
  }
  void TearDown() override { SDL_Quit(); }

  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }

  static void pushMotion(int x, int y) { push(testing::motionEvent(x, y)); }
  static void pushButton(Uint8 type) {
    push(testing::buttonEvent(type, SDL_BUTTON_LEFT));
  }

  void frame() {
    runFrame(screen_, colours_, input_, roots_);
    ASSERT_TRUE(roots_.saved.empty());
    ASSERT_TRUE(roots_.atEnd());
  }

  // The corner of a command's square: where the walker stands after it.
  SDL_Rect cornerOf(std::int32_t index) {
    testing::stepTo(roots_, index);
    SDL_Rect corner{};
    corner.x = static_cast<Sint16>(roots_.getX());
    corner.y = static_cast<Sint16>(roots_.getY());
    return corner;
  }

  // A point 50 to 150 pixels from the corner in any direction, kept inside
  // the window with a margin and at least 30 pixels away. A point on no
  // square is preferred: one inside the square of a command that comes
  // before the source would take the selection over and stop the growth.
  SDL_Rect targetFrom(const SDL_Rect& corner, testing::Lcg& random) const {
    SDL_Rect target{};
    for (int attempt = 0;; ++attempt) {
      const double angle = random.below(3600) * (3.14159265358979 / 1800.0);
      const double distance = 50 + random.below(101);
      const int x = static_cast<int>(corner.x + distance * std::cos(angle));
      const int y = static_cast<int>(corner.y + distance * std::sin(angle));
      target.x = static_cast<Sint16>(std::min(std::max(x, 10), 590));
      target.y = static_cast<Sint16>(std::min(std::max(y, 10), 390));
      const int dx = target.x - corner.x;
      const int dy = target.y - corner.y;
      if (dx * dx + dy * dy >= 30 * 30 &&
          (attempt >= 16 || pixel(target.x, target.y) == colours_.background)) {
        return target;
      }
    }
  }

  Uint8 pixel(int x, int y) const {
    const auto* row = static_cast<const Uint8*>(screen_->pixels) +
                      static_cast<std::ptrdiff_t>(y) * screen_->pitch;
    return row[x];
  }
  // What a pass with no drag and the pointer over no square must leave on
  // the screen: one black 8x8 square per command, clipped to the window.
  std::vector<Uint8> idleFigure() {
    std::vector<Uint8> pixels(
        static_cast<std::size_t>(kWindowWidth * kWindowHeight),
        static_cast<Uint8>(colours_.background));
    for (roots_.rewind(); !roots_.atEnd(); roots_.next()) {
      roots_.stepCommand();
      const int left = static_cast<Sint16>(roots_.getX());
      const int top = static_cast<Sint16>(roots_.getY());
      for (int y = std::max(top, 0); y < std::min(top + 8, kWindowHeight);
           ++y) {
        for (int x = std::max(left, 0); x < std::min(left + 8, kWindowWidth);
             ++x) {
          pixels[indexOf(x, y)] = static_cast<Uint8>(colours_.normal);
        }
      }
    }
    return pixels;
  }

  long differingPixels(const std::vector<Uint8>& expected) const {
    long differing = 0;
    for (int y = 0; y < kWindowHeight; ++y) {
      for (int x = 0; x < kWindowWidth; ++x) {
        differing += pixel(x, y) == expected[indexOf(x, y)] ? 0 : 1;
      }
    }
    return differing;
  }

  SDL_Surface* screen_ = nullptr;
  Colours colours_{};
  Input input_;
  BranchWalker roots_;
};

TEST_F(LongSession, ThousandsOfDragsGrowTheFigureInLinearMemory) {
  const int drags = sessionDrags();
  ASSERT_GT(drags, 0);
  testing::Lcg random(20240601);
  const unsigned seedLength = roots_.length();

  frame();
  const Memory before = measure();

  int grown = 0;
  std::int32_t source = 45;  // the seed's last command
  for (int drag = 0; drag < drags; ++drag) {
    // Mostly from the newest square; now and then from anywhere, so that
    // branches also sprout in the middle of the program.
    if (source == 0 || random.below(4) == 0) {
      source = 1 + random.below(static_cast<int>(roots_.length()) - 1);
    }
    const SDL_Rect corner = cornerOf(source);

    // The previous drag ends and the pointer rests on the source's square:
    // its command, or a later one on the same spot, becomes the selection.
    pushButton(SDL_MOUSEBUTTONUP);
    pushMotion(corner.x + 4, corner.y + 4);
    frame();
    ASSERT_TRUE(roots_.hasSelection()) << "drag " << drag;
    const SDL_Rect target = targetFrom(corner, random);

    const unsigned length = roots_.length();
    pushButton(SDL_MOUSEBUTTONDOWN);
    pushMotion(target.x, target.y);
    frame();
    ASSERT_TRUE(input_.drag);
    grown += roots_.length() > length ? 1 : 0;
    source = roots_.selection;

    if (drag % 200 == 0) {
      ASSERT_TRUE(testing::isBalanced(roots_.program)) << "drag " << drag;
    }
  }
  pushButton(SDL_MOUSEBUTTONUP);
  pushMotion(0, 0);
  frame();

  const Memory after = measure();
  const unsigned length = roots_.length();
  ASSERT_TRUE(testing::isBalanced(roots_.program));
  EXPECT_FALSE(roots_.hasSelection());
  EXPECT_FALSE(input_.drag);
  // A drag fails to grow only when its target lies inside another square.
  EXPECT_GT(grown, drags * 3 / 4);

  // The last frame drew every one of the commands, and nothing else.
  EXPECT_EQ(differingPixels(idleFigure()), 0);

  const double added = static_cast<double>(length - seedLength);
  const double residentPerCommand = (after.resident - before.resident) / added;
  const double heapPerCommand = (after.heap - before.heap) / added;
  std::printf(
      "long session: %d drags, %d grew, %u commands; resident +%.0f bytes "
      "(%.2f per command), heap +%.0f bytes (%.2f per command)\n",
      drags, grown, length, after.resident - before.resident,
      residentPerCommand, after.heap - before.heap, heapPerCommand);
  RecordProperty("drags", drags);
  RecordProperty("commands", static_cast<int>(length));
  RecordProperty("resident_bytes_per_command",
                 std::to_string(residentPerCommand));
  RecordProperty("heap_bytes_per_command", std::to_string(heapPerCommand));

  if (drags >= kFullDrags) {
    EXPECT_GT(length, kFullCommands);
    if (kMemoryMeasurable) {
      EXPECT_LT(heapPerCommand, kMaxHeapPerCommand);
      EXPECT_LT(residentPerCommand, kMaxResidentPerCommand);
    }
  }
}

}  // namespace
}  // namespace sprout
