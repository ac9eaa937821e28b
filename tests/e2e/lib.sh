# shellcheck shell=bash
# What the end-to-end tests add to a session of scripts/lib/session.sh: the
# checks at its start, and pictures of the figure to compare with. Sourced.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/session.sh"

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

# e2e_start COMMAND...: the session started, and a 600x400 window. With
# E2E_REQUIRE_LIB=PATH the program must have PATH mapped, so that a run on
# another SDL proves which one it ran on.
e2e_start() {
  sprout_session_start "$@"
  local size
  size=$(xs_window_size)
  [ "$size" = 600x400 ] || xs_fail "window is $size, not 600x400"
  if [ -n "${E2E_REQUIRE_LIB:-}" ]; then
    grep -qF "$E2E_REQUIRE_LIB" "/proc/$XS_APP_PID/maps" ||
      xs_fail "the program has not loaded $E2E_REQUIRE_LIB"
  fi
}

# e2e_now_ms: milliseconds on a clock that only goes forward (10 ms steps).
e2e_now_ms() {
  local uptime
  read -r uptime _ </proc/uptime
  printf '%s\n' "$((${uptime%.*} * 1000 + 10#${uptime#*.} * 10))"
}

# e2e_stop_app: stops the program (SIGSTOP) and waits until it is stopped:
# the signal takes effect a little later, and a program that still runs
# meanwhile would handle some of what is sent next on its own.
e2e_stop_app() {
  kill -STOP "$XS_APP_PID"
  local state
  for _ in $(seq 1 100); do
    # The state is the first field after the command name's ")".
    state=$(sed 's/.*) //' "/proc/$XS_APP_PID/stat" | cut -d' ' -f1)
    [ "$state" = T ] && return 0
    sleep 0.01
  done
  xs_fail "the program did not stop"
}

# e2e_still_shot FILE: after XS_SETTLE, shoots the window until two shots in
# a row are the same (10 s at most), so that the program has caught up with
# the input sent so far.
e2e_still_shot() {
  xs_settle
  xs_shot "$1"
  for _ in $(seq 1 50); do
    sleep 0.2
    xs_shot "$XS_DIR/still.png"
    [ "$(xs_diff "$XS_DIR/still.png" "$1")" = 0 ] && return 0
    mv "$XS_DIR/still.png" "$1"
  done
  xs_fail "the window kept changing for 10 s"
}

# e2e_expect_same SHOT WANTED WHAT: fails unless the two pictures are equal.
e2e_expect_same() {
  local diff
  diff=$(xs_diff "$1" "$2")
  [ "$diff" = 0 ] || xs_fail "$3: $diff pixels differ ($1 vs $2)"
}

# e2e_drag X Y [X Y]...: with the pointer on a square, presses the first
# button, moves to each point in turn, a fifth of a second apart, and
# releases, letting the window settle after the press, before the release
# and after it.
e2e_drag() {
  xdotool mousedown 1
  xs_settle
  while [ "$#" -ge 2 ]; do
    xs_move "$1" "$2"
    shift 2
    sleep 0.2
  done
  xs_settle
  xdotool mouseup 1
  xs_settle
}
