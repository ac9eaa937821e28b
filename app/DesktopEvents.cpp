// The desktop's side of the event queue (see queueOnlyWhatTheFrameActsOn in
// Frame.h). Built for the desktop only: the browser's SDL layer has neither
// SDL_EventState nor SDL 1.2's SDL_PeepEvents.

#include <array>
#include <cstddef>

#include "app/Frame.h"

namespace sprout {

void queueOnlyWhatTheFrameActsOn(Input& input, bool resizes) {
  const Uint32 actedOn =
      SDL_EVENTMASK(SDL_KEYDOWN) | SDL_EVENTMASK(SDL_MOUSEBUTTONDOWN) |
      SDL_EVENTMASK(SDL_MOUSEBUTTONUP) | SDL_EVENTMASK(SDL_QUIT) |
      (resizes ? SDL_EVENTMASK(SDL_VIDEORESIZE) : Uint32{0});
  // SDL 1.2 discards every queued event, of any type, whenever a type's
  // state changes: those the frame acts on are taken out first and put back
  // after, in their order. The motion among the others is in SDL's record
  // already.
  std::array<SDL_Event, 128> waiting{};
  SDL_PumpEvents();
  const int count = SDL_PeepEvents(
      waiting.data(), static_cast<int>(waiting.size()), SDL_GETEVENT, actedOn);
  for (int type = SDL_NOEVENT + 1; type < SDL_NUMEVENTS; ++type) {
    if (((Uint32{1} << type) & actedOn) == 0) {
      SDL_EventState(static_cast<Uint8>(type), SDL_IGNORE);
    }
  }
  for (int i = 0; i < count; ++i) {
    SDL_PushEvent(&waiting[static_cast<std::size_t>(i)]);
  }
  input.pointerFromRecord = true;
}

}  // namespace sprout
