#ifndef SPROUT_TESTS_SUPPORT_EVENTS_H
#define SPROUT_TESTS_SUPPORT_EVENTS_H

#include "SDL.h"

namespace sprout::testing {

// The events a user's pointer, buttons and keys produce, to push into SDL's
// queue.

inline SDL_Event motionEvent(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = static_cast<Uint16>(x);
  event.motion.y = static_cast<Uint16>(y);
  return event;
}

// SDL_MOUSEBUTTONDOWN or SDL_MOUSEBUTTONUP. The position is never examined.
inline SDL_Event buttonEvent(Uint8 type, Uint8 button) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.x = 1;
  event.button.y = 1;
  return event;
}

// A key pressed, with the modifiers held (none by default).
inline SDL_Event keyEvent(SDLKey sym, SDLMod mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}

// An event that carries nothing the program reads but its type.
inline SDL_Event typeEvent(Uint8 type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_EVENTS_H
