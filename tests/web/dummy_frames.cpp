// The native side of the page's tests: replays a script of events through
// the real frame functions on SDL's dummy video driver and prints the
// figure the last frame drew, for tests/web/page_test.cjs to compare with
// the browser's canvas square for square.
//
// The script, one step a line, on standard input:
//   motion X Y    a pointer motion to (X, Y)
//   press B       button B goes down (1 left, 2 middle, 3 right)
//   release B     button B goes up
//   key           a key goes down
//   frame [N]     N frames (1 by default): flip, clear, drain, draw
// Events queue up until the next frame drains them, as SDL's queue does.
//
// Output: "commands N" (the program's length), then the window's 400 rows
// of 600 characters: b for the background, n for a black square, h for a
// red one, ? for anything else.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "SDL.h"
#include "app/Frame.h"
#include "support/DummyWindow.h"
#include "support/Events.h"
#include "walker/BranchWalker.h"

namespace {

char classOf(Uint8 pixel, const sprout::Colours& colours) {
  if (pixel == colours.background) {
    return 'b';
  }
  if (pixel == colours.normal) {
    return 'n';
  }
  return pixel == colours.highlight ? 'h' : '?';
}

bool push(SDL_Event event) { return SDL_PushEvent(&event) == 0; }

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "dummy_frames: %s\n", message.c_str());
  SDL_Quit();
  return status;
}

}  // namespace

int main() {
  SDL_Surface* screen = sprout::testing::openDummyWindow();
  if (screen == nullptr) {
    return fail(1, std::string("cannot open the window: ") + SDL_GetError());
  }
  const sprout::Colours colours = sprout::mapColours(screen->format);
  sprout::Input input;
  sprout::BranchWalker roots;
  roots.setup(sprout::kSeedX, sprout::kSeedY);

  std::string line;
  int number = 0;
  while (std::getline(std::cin, line)) {
    ++number;
    std::istringstream words(line);
    std::string step;
    if (!(words >> step)) {
      continue;
    }
    int a = 1;
    int b = 0;
    bool fine = true;
    if (step == "motion") {
      fine = words >> a >> b && push(sprout::testing::motionEvent(a, b));
    } else if (step == "press" || step == "release") {
      fine = words >> a && a >= 1 && a <= 255 &&
             push(sprout::testing::buttonEvent(
                 step == "press" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP,
                 static_cast<Uint8>(a)));
    } else if (step == "key") {
      fine = push(sprout::testing::typeEvent(SDL_KEYDOWN));
    } else if (step == "frame") {
      if (!(words >> a)) {
        fine = words.eof();  // no count: one frame
        words.clear();
        a = 1;
      }
      for (int i = 0; i < a; ++i) {
        sprout::runFrame(screen, colours, input, roots);
      }
    } else {
      fine = false;
    }
    std::string rest;
    if (!fine || words >> rest) {
      return fail(2, "line " + std::to_string(number) + ": cannot read \"" +
                         line + "\"");
    }
  }

  std::printf("commands %u\n", roots.length());
  const auto* pixels = static_cast<const Uint8*>(screen->pixels);
  std::string row(sprout::kWindowWidth, ' ');
  for (int y = 0; y < sprout::kWindowHeight; ++y) {
    for (int x = 0; x < sprout::kWindowWidth; ++x) {
      row[static_cast<std::size_t>(x)] =
          classOf(pixels[y * screen->pitch + x], colours);
    }
    std::printf("%s\n", row.c_str());
  }
  SDL_Quit();
  return 0;
}
