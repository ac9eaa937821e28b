# What the end-to-end tests share: the colours the 8-bit window shows on a
# 24-bit screen, the seed figure, and the start of a session. Sourced.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xsession.sh"

# The 3-3-2 palette's entries nearest to (102, 51, 0), red and black.
BROWN=109,36,0
RED=255,0,0
BLACK=0,0,0

# Corners of the idle seed figure's squares, after each "a" and the "]".
SEED_CORNERS=(300,120 300,140 300,160 312,175 325,190 325,210 325,230
  310,243 295,256 344,223 363,216 363,236 363,256 363,276)

# The square that stands apart from the rest, and a point inside it.
LONE=363,276
LONE_INSIDE=(366 279)

# e2e_figure FILE [CORNER]: draws the picture the window should show for the
# seed figure, with the square at CORNER red.
e2e_figure() {
  local file=$1 red=${2:-} draw=() corner x y
  for corner in "${SEED_CORNERS[@]}"; do
    x=${corner%,*} y=${corner#*,}
    draw+=(-draw "rectangle $x,$y $((x + 7)),$((y + 7))")
  done
  if [ -n "$red" ]; then
    x=${red%,*} y=${red#*,}
    draw+=(-fill "rgb($RED)" -draw "rectangle $x,$y $((x + 7)),$((y + 7))")
  fi
  /usr/bin/convert -size 600x400 "xc:rgb($BROWN)" -fill "rgb($BLACK)" \
    "${draw[@]}" "png:$file"
}

# e2e_start COMMAND...: a display of its own, the program on it (x11 video,
# silent audio), its window found with the figure drawn, and 600x400.
e2e_start() {
  xs_start_display
  xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@"
  xs_find_window sprout 15
  # The window starts black, so brown is the sign of a drawn frame.
  xs_wait_pixel 10 10 "$BROWN" 15 || xs_fail "no frame was ever shown"
  xs_wait_pixel 300 120 "$BLACK" 15 || xs_fail "the figure never appeared"
  local size
  size=$(xs_window_size)
  [ "$size" = 600x400 ] || xs_fail "window is $size, not 600x400"
  if [ -n "${E2E_REQUIRE_LIB:-}" ]; then
    grep -qF "$E2E_REQUIRE_LIB" "/proc/$XS_APP_PID/maps" ||
      xs_fail "the program has not loaded $E2E_REQUIRE_LIB"
  fi
}

# e2e_expect_same SHOT WANTED WHAT: fails unless the two pictures are equal.
e2e_expect_same() {
  local diff
  diff=$(xs_diff "$1" "$2")
  [ "$diff" = 0 ] || xs_fail "$3: $diff pixels differ ($1 vs $2)"
}

# e2e_quit_by_key: a key press with the pointer over the window ends the run with status 0.
e2e_quit_by_key() {
  xs_move 590 390
  xs_key q
  xs_wait_exit "$XS_APP_PID" 5 || xs_fail "still running 5 s after a key press"
  [ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS after a key press"
}
