#ifndef SPROUT_APP_FRAME_H
#define SPROUT_APP_FRAME_H

#include "SDL.h"
#include "figure/Figure.h"
#include "walker/BranchWalker.h"

// The steps of one frame of the interactive program, kept apart from main()
// so that tests can run them on a real SDL surface (the dummy video driver
// gives one without a display).
namespace sprout {

constexpr int kBitsPerPixel = 8;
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
  // Set by queueOnlyWhatTheFrameActsOn, which keeps motion events out of
  // SDL's queue: the drain then takes the pointer from SDL's record of where
  // the last one put it.
  bool pointerFromRecord = false;
};

// Where the figure is shown: added to the figure's coordinates, it gives
// window pixels. The program with no document never moves it.
struct View {
  int x = 0;
  int y = 0;
};

// The most events one drain handles. Well above the 127 that SDL 1.2's
// queue holds, so that a batch that fits the queue is drained whole; a
// bound all the same, so that events arriving as fast as they are handled
// cannot hold the pass off for ever.
constexpr int kMaxEventsPerDrain = 1024;

// The drag rule's measure: whether the point (x, y) lies within 20 pixels
// of the square's corner (cornerX, cornerY), the differences held in single
// precision and their squares added in double, as the window has always
// measured it.
bool withinReach(int x, int y, int cornerX, int cornerY);

// What the drawing pass did for one command.
enum class Drawn { kNormal, kHighlight, kGrown };

// Initialises SDL and opens the 600x400 8-bit window. On failure writes one
// line to standard error, shuts SDL down and returns null. A subsystem other
// than video failing (no sound device, say) is not fatal.
//
// With SDL_VIDEODRIVER unset (or empty) only X11 is tried, and its failure
// is reported as no display: left to itself, SDL 1.2 would fall back to a
// text-mode driver that takes the terminal over. A driver the user names is
// used as named. So is an audio driver; with none named SDL's silent one
// starts, since the program plays no sound. (The browser's SDL layer has no
// drivers to choose from and always opens its canvas.)
//
// `resizable` (a document's window) adds SDL_RESIZABLE; the program with no
// document opens the window it always has.
SDL_Surface* openWindow(bool resizable = false);

// On the desktop, once the window is open: SDL 1.2's queue holds 127 events
// and drops whatever comes while it is full, so that a burst of motion, or
// of focus and crossing events, could push a release, a key press or a close
// request out of it. SDL is asked to queue only the events the frame acts
// on (key and button presses, button releases, quit requests); it still
// records where each motion event puts the pointer, and input is set to
// read the position from there. Not for the browser: its SDL layer has no
// SDL_EventState, and its queue no bound. `resizes` (a document's resizable
// window) queues the window's resize requests too.
void queueOnlyWhatTheFrameActsOn(Input& input, bool resizes = false);

Colours mapColours(const SDL_PixelFormat* format);

void handleEvent(const SDL_Event& event, Input& input, BranchWalker& roots);

// Handles the queued events, in queue order, until the queue is empty or
// 1024 have been handled; then, if input.pointerFromRecord, takes the
// pointer position from SDL's record (over any that a queued motion event
// gave: only SDL_PushEvent puts those in the queue then).
void drainEvents(Input& input, BranchWalker& roots);

// The same drain with another handler of each event (a document's keys).
template <typename Handle>
void drainEventsWith(Input& input, Handle&& handle) {
  SDL_Event event;
  for (int handled = 0;
       handled < kMaxEventsPerDrain && SDL_PollEvent(&event) != 0; ++handled) {
    handle(event);
  }
  if (input.pointerFromRecord) {
    // Where the last motion event that SDL saw put the pointer.
    SDL_GetMouseState(&input.px, &input.py);
  }
}

// Draws the square of the command that roots has just stepped, by the first
// rule that applies: hover, drag at the selection (which may grow the figure
// instead of drawing), normal. Through a view (the seed figure's is none),
// the square is drawn at the turtle's position moved by the view and
// hovered where it is drawn, while the drag measures and grows toward the
// pointer taken back into figure coordinates. Corners are compared and
// clipped in full precision: a square off the window is not filled, however
// far past 16-bit coordinates it lies.
Drawn drawCommand(SDL_Surface* screen, const Colours& colours,
                  const Input& input, BranchWalker& roots, View view = {});

// One walk of the whole figure, one square per command. Branches grown on the
// way are walked in the same pass.
void drawPass(SDL_Surface* screen, const Colours& colours, const Input& input,
              BranchWalker& roots, View view = {});

// Flip (showing the previous frame), clear, handle events, draw.
void runFrame(SDL_Surface* screen, const Colours& colours, Input& input,
              BranchWalker& roots);

}  // namespace sprout

#endif  // SPROUT_APP_FRAME_H
