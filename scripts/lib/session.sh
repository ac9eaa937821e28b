# shellcheck shell=bash disable=SC2034  # its variables are read by the sourcing scripts
# A run of the real sprout in a private Xvfb (see xsession.sh): the colours
# its 8-bit window shows on the 24-bit screen, the squares of the seed
# figure, and the start and the end of a run. Sourced, not run. scripts/run,
# the valgrind stage and the end-to-end tests (tests/e2e/lib.sh) all start
# their sessions here.

source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

# The 3-3-2 palette's entries nearest to (102, 51, 0), red and black; and
# the yellow of a document's selected branch, an entry of its own.
BROWN=109,36,0
RED=255,0,0
BLACK=0,0,0
YELLOW=255,255,0

# Corners of the idle seed figure's squares, after each "a" and the "]".
# shellcheck disable=SC2054  # each element is one X,Y pair
SEED_CORNERS=(300,120 300,140 300,160 312,175 325,190 325,210 325,230
  310,243 295,256 344,223 363,216 363,236 363,256 363,276)

# The square that stands apart from the rest, and a point inside it.
LONE=363,276
LONE_INSIDE=(366 279)

# Seconds the program gets to show its window, and then its first frame;
# a run under valgrind needs many times the default.
SPROUT_SESSION_TIMEOUT=${SPROUT_SESSION_TIMEOUT:-15}

# sprout_session_start COMMAND...: a display of its own, the program on it
# (x11 video, silent audio), its window found and the seed figure drawn.
sprout_session_start() {
  local timeout=$SPROUT_SESSION_TIMEOUT
  xs_start_display
  xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@"
  xs_find_window sprout "$timeout"
  # The window starts black, so brown is the sign of a drawn frame.
  xs_wait_pixel 10 10 "$BROWN" "$timeout" || xs_fail "no frame was ever shown"
  xs_wait_pixel 300 120 "$BLACK" "$timeout" || xs_fail "the figure never appeared"
}

# sprout_session_quit TIMEOUT: a key press with the pointer over the window,
# on no square, ends the run with status 0 within TIMEOUT seconds.
sprout_session_quit() {
  local timeout=$1
  xs_move 590 390
  xs_key q
  xs_wait_exit "$XS_APP_PID" "$timeout" ||
    xs_fail "still running $timeout s after a key press"
  [ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS after a key press"
}
