// The page's SDL_FillRect and SDL_Flip (web/PixelScreen.cpp) against the
// plainest fill there is, pixel by pixel, on a surface laid out as the
// toolchain lays out its screen, with padding at the end of each row that
// no fill may touch. Built for the browser's WebAssembly and run by node in
// the web stage; the canvas side (web/sdl_pixels.js) is stood in for here
// by a counter, and the page tests check the canvas itself against the
// native frames.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "SDL.h"

namespace {

int shown = 0;

constexpr int kWidth = 21;  // odd, and not a whole number of squares
constexpr int kHeight = 13;
constexpr int kPitchPixels = kWidth + 3;
constexpr std::uint32_t kUntouched = 0x12345678;
constexpr std::uint32_t kColour = 0xff003366;

struct Screen {
  SDL_PixelFormat format{};
  SDL_Surface surface{};
  std::vector<std::uint32_t> pixels;

  explicit Screen(SDL_Rect clip)
      : pixels(static_cast<std::size_t>(kPitchPixels * kHeight), kUntouched) {
    format.BitsPerPixel = 32;
    format.BytesPerPixel = 4;
    surface.format = &format;
    surface.w = kWidth;
    surface.h = kHeight;
    surface.pitch = kPitchPixels * 4;
    surface.pixels = pixels.data();
    surface.clip_rect = clip;
  }
};

// What a fill of `rect` (null: the whole surface) must leave.
std::vector<std::uint32_t> expected(const SDL_Rect* rect, SDL_Rect clip) {
  std::vector<std::uint32_t> pixels(
      static_cast<std::size_t>(kPitchPixels * kHeight), kUntouched);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inClip = clip.x <= x && x < clip.x + clip.w && clip.y <= y &&
                          y < clip.y + clip.h;
      const bool inRect =
          rect == nullptr || (rect->x <= x && x < rect->x + rect->w &&
                              rect->y <= y && y < rect->y + rect->h);
      if (inClip && inRect) {
        pixels[static_cast<std::size_t>(y) * kPitchPixels +
               static_cast<std::size_t>(x)] = kColour;
      }
    }
  }
  return pixels;
}

struct Case {
  const char* what;
  bool whole;  // a null rectangle
  SDL_Rect rect;
  SDL_Rect clip;
};

constexpr SDL_Rect kAll{0, 0, kWidth, kHeight};

const Case kCases[] = {
    {"a square inside", false, {3, 2, 8, 8}, kAll},
    {"a square at the last whole place", false, {13, 5, 8, 8}, kAll},
    {"over the left edge", false, {-5, 1, 8, 8}, kAll},
    {"over the top edge", false, {2, -7, 8, 8}, kAll},
    {"over the right edge", false, {17, 3, 8, 8}, kAll},
    {"over the bottom edge", false, {4, 9, 8, 8}, kAll},
    {"over a corner", false, {-3, -3, 8, 8}, kAll},
    {"just beyond the right edge", false, {kWidth, 0, 8, 8}, kAll},
    {"just beyond the top edge", false, {0, -8, 8, 8}, kAll},
    {"far away", false, {-30000, 30000, 8, 8}, kAll},
    {"one pixel", false, {20, 12, 1, 1}, kAll},
    {"an odd width", false, {1, 1, 7, 3}, kAll},
    {"wider than a square", false, {0, 0, 19, 2}, kAll},
    {"no width", false, {5, 5, 0, 8}, kAll},
    {"a negative height", false, {5, 5, 8, -2}, kAll},
    {"larger than the surface", false, {-50, -50, 200, 200}, kAll},
    {"the whole surface", true, {}, kAll},
    {"inside a clip rectangle", false, {0, 0, 8, 8}, {2, 3, 9, 4}},
    {"the whole surface, clipped", true, {}, {5, 1, 6, 11}},
    // The toolchain gives every surface the canvas's size as its clip.
    {"a clip rectangle past the surface", true, {}, {0, 0, 600, 400}},
};

bool fillCases() {
  bool ok = true;
  for (const Case& c : kCases) {
    Screen screen(c.clip);
    const SDL_Rect* rect = c.whole ? nullptr : &c.rect;
    const int status = SDL_FillRect(&screen.surface, rect, kColour);
    if (status != 0 || screen.pixels != expected(rect, c.clip)) {
      std::printf("not ok - fill: %s (status %d)\n", c.what, status);
      ok = false;
    }
  }
  return ok;
}

bool check(bool condition, const char* what) {
  if (!condition) {
    std::printf("not ok - %s\n", what);
  }
  return condition;
}

bool otherFormats() {
  Screen screen(kAll);
  screen.format.BitsPerPixel = 8;
  screen.format.BytesPerPixel = 1;
  SDL_Rect rect{0, 0, 8, 8};
  bool ok = check(SDL_FillRect(&screen.surface, &rect, kColour) == -1,
                  "an 8-bit surface is refused");
  ok = check(screen.pixels ==
                 std::vector<std::uint32_t>(screen.pixels.size(), kUntouched),
             "and left as it was") &&
       ok;
  return ok;
}

// A flip shows the screen once after fills that wrote pixels, and only then.
bool flips() {
  Screen screen(kAll);
  SDL_Rect inside{1, 1, 8, 8};
  SDL_Rect outside{-20, 0, 8, 8};
  SDL_Flip(&screen.surface);  // what the cases above left unshown
  shown = 0;
  bool ok = check(SDL_Flip(&screen.surface) == 0 && shown == 0,
                  "a flip before any fill shows nothing");
  SDL_FillRect(&screen.surface, &inside, kColour);
  SDL_FillRect(&screen.surface, &inside, kColour);
  SDL_Flip(&screen.surface);
  ok = check(shown == 1, "a flip after fills shows them once") && ok;
  SDL_Flip(&screen.surface);
  ok = check(shown == 1, "a second flip has nothing new to show") && ok;
  SDL_FillRect(&screen.surface, &outside, kColour);
  SDL_Flip(&screen.surface);
  ok = check(shown == 1, "a fill clipped away shows nothing") && ok;
  SDL_FillRect(&screen.surface, nullptr, kColour);
  SDL_Flip(&screen.surface);
  ok = check(shown == 2, "a clear is shown") && ok;
  return ok;
}

}  // namespace

extern "C" void sprout_show_pixels(SDL_Surface* /*screen*/) { ++shown; }

int main() {
  try {
    bool ok = fillCases();
    ok = otherFormats() && ok;
    ok = flips() && ok;
    std::printf("%s - the page's fills and flips\n", ok ? "ok" : "not ok");
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::printf("not ok - the page's fills and flips: %s\n", error.what());
    return 1;
  }
}
