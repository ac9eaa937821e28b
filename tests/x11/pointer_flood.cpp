// pointer_flood WINDOW SECONDS RATE X,Y [X,Y...]: moves the real pointer
// through the points (relative to WINDOW) in turn, RATE moves a second (0: as
// fast as the server takes them), for SECONDS seconds or until stopped by
// SIGTERM, SIGINT or the window going away. Each move is a warp of the core
// pointer, so the server sends the window an ordinary MotionNotify, as it
// would for a mouse that reports very often. Prints how many moves it made,
// and at what rate, once it is done.
//
// WINDOW is a decimal or 0x-prefixed id, as `xdotool search` prints it.
// Exit status: 0 done, 1 bad arguments or cannot open the display.

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int /*signal*/) { stopRequested = 1; }

// The window went away (its program ended): the flood is over.
int stopOnError(Display* /*display*/, XErrorEvent* /*error*/) {
  stopRequested = 1;
  return 0;
}

struct Point {
  int x;
  int y;
};

bool parsePoint(const char* text, Point& point) {
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != ',') {
    return false;
  }
  const char* rest = end + 1;
  const long y = std::strtol(rest, &end, 10);
  if (errno != 0 || end == rest || *end != '\0' || x < -30000 || x > 30000 ||
      y < -30000 || y > 30000) {
    return false;
  }
  point = Point{static_cast<int>(x), static_cast<int>(y)};
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: pointer_flood WINDOW SECONDS RATE X,Y [X,Y...]\n");
    return 1;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
    std::fprintf(stderr, "pointer_flood: not a window id: %s\n", argv[1]);
    return 1;
  }
  const double seconds = std::strtod(argv[2], &end);
  if (end == argv[2] || *end != '\0' || !(seconds > 0.0)) {
    std::fprintf(stderr, "pointer_flood: not a number of seconds: %s\n",
                 argv[2]);
    return 1;
  }
  const double rate = std::strtod(argv[3], &end);
  if (end == argv[3] || *end != '\0' || !(rate >= 0.0)) {
    std::fprintf(stderr, "pointer_flood: not a rate: %s\n", argv[3]);
    return 1;
  }
  std::vector<Point> points;
  for (int i = 4; i < argc; ++i) {
    Point point{};
    if (!parsePoint(argv[i], point)) {
      std::fprintf(stderr, "pointer_flood: not a point X,Y: %s\n", argv[i]);
      return 1;
    }
    points.push_back(point);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "pointer_flood: cannot open display %s\n",
                 XDisplayName(nullptr));
    return 1;
  }
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);
  XSetErrorHandler(stopOnError);

  const auto window = static_cast<Window>(id);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto limit = std::chrono::duration<double>(seconds);
  constexpr int kBatch = 500;
  long moves = 0;
  while (stopRequested == 0 && Clock::now() - start < limit) {
    // A round trip after every batch keeps the server's backlog of our
    // requests short, so that the moves arrive at the rate the server
    // handles them and the flood stops when we do.
    for (int i = 0; i < kBatch; ++i) {
      const Point& point =
          points[static_cast<std::size_t>(moves) % points.size()];
      XWarpPointer(display, None, window, 0, 0, 0, 0, point.x, point.y);
      ++moves;
    }
    XSync(display, False);
    if (rate > 0.0) {
      std::this_thread::sleep_until(
          start + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(static_cast<double>(moves) /
                                                    rate)));
    }
  }
  const double elapsed =
      std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%ld moves in %.2f s, %.0f a second\n", moves, elapsed,
              static_cast<double>(moves) / elapsed);
  XCloseDisplay(display);
  return 0;
}
