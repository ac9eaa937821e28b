// wm_delete WINDOW: asks an X client to close its window the way a window
// manager does, with a WM_DELETE_WINDOW ClientMessage. The client sees a close
// request (SDL turns it into SDL_QUIT) and decides itself what to do; unlike
// `xdotool windowclose` or `windowkill`, nothing is destroyed or killed.
//
// WINDOW is a decimal or 0x-prefixed id, as `xdotool search` prints it.
// Exit status: 0 sent, 1 cannot open the display or bad id, 2 the window does
// not take part in WM_DELETE_WINDOW, 3 the server refused the request.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int lastError = 0;

int recordError(Display* /*display*/, XErrorEvent* error) {
  lastError = error->error_code;
  return 0;
}

bool listsProtocol(Display* display, Window window, Atom protocol) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) {
    return false;
  }
  bool found = false;
  for (int i = 0; i < count; ++i) {
    found = found || protocols[i] == protocol;
  }
  XFree(protocols);
  return found;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wm_delete WINDOW\n");
    return 1;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
    std::fprintf(stderr, "wm_delete: not a window id: %s\n", argv[1]);
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wm_delete: cannot open display %s\n",
                 XDisplayName(nullptr));
    return 1;
  }
  // Errors arrive asynchronously; catch them so that a vanished window gives
  // a status of ours instead of Xlib's default exit.
  XSetErrorHandler(recordError);

  const Window window = static_cast<Window>(id);
  const Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  if (!listsProtocol(display, window, deleteAtom)) {
    std::fprintf(stderr,
                 "wm_delete: window %s does not accept WM_DELETE_WINDOW\n",
                 argv[1]);
    XCloseDisplay(display);
    return 2;
  }

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocolsAtom;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteAtom);
  event.xclient.data.l[1] = CurrentTime;
  // No event mask: the message goes to the window's owner, as ICCCM asks.
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  const int status = lastError == 0 ? 0 : 3;
  if (status != 0) {
    std::fprintf(stderr,
                 "wm_delete: the server refused the message (error %d)\n",
                 lastError);
  }
  XCloseDisplay(display);
  return status;
}
