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

# e2e_expect_same SHOT WANTED WHAT: fails unless the two pictures are equal.
e2e_expect_same() {
  local diff
  diff=$(xs_diff "$1" "$2")
  [ "$diff" = 0 ] || xs_fail "$3: $diff pixels differ ($1 vs $2)"
}
