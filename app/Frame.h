#ifndef SPROUT_APP_FRAME_H
#define SPROUT_APP_FRAME_H

#include "SDL.h"
#include "walker/BranchWalker.h"

// The steps of one frame of the interactive program, kept apart from main()
// so that tests can run them on a real SDL surface (the dummy video driver
// gives one without a display).
namespace sprout {

constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;
constexpr int kBitsPerPixel = 8;
constexpr int kSeedX = 300;
constexpr int kSeedY = 100;
constexpr int kSquareSize = 8;
// A selected square grows while the pointer is at least this far (squared)
// from its corner.
constexpr double kReachSquared = 400.0;

// Pixel values mapped once on the screen's own format.
struct Colours {
  Uint32 background;  // brown (102, 51, 0)
  Uint32 highlight;   // red
  Uint32 normal;      // black
};

// What the events of the run have told us so far.
struct Input {
  int px = 0;  // pointer, as of the last motion event
  int py = 0;
  bool done = false;  // a key or a quit request: leave before the next flip
  bool drag = false;  // a button went down while a command was selected
};

// What the drawing pass did for one command.
enum class Drawn { kNormal, kHighlight, kGrown };

// Initialises SDL and opens the 600x400 8-bit window. On failure writes one
// line to standard error, shuts SDL down and returns null. A subsystem other
// than video failing (no sound device, say) is not fatal.
SDL_Surface* openWindow();

Colours mapColours(const SDL_PixelFormat* format);

void handleEvent(const SDL_Event& event, Input& input, BranchWalker& roots);

// Handles every queued event, in queue order.
void drainEvents(Input& input, BranchWalker& roots);

// Draws the square of the command that roots has just stepped, by the first
// rule that applies: hover, drag at the selection (which may grow the figure
// instead of drawing), normal.
Drawn drawCommand(SDL_Surface* screen, const Colours& colours,
                  const Input& input, BranchWalker& roots);

// One walk of the whole figure, one square per command. Branches grown on the
// way are walked in the same pass.
void drawPass(SDL_Surface* screen, const Colours& colours, const Input& input,
              BranchWalker& roots);

// Flip (showing the previous frame), clear, handle events, draw.
void runFrame(SDL_Surface* screen, const Colours& colours, Input& input,
              BranchWalker& roots);

}  // namespace sprout

#endif  // SPROUT_APP_FRAME_H
