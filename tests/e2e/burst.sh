#!/usr/bin/env bash
# A burst behind a stopped program: while it is stopped (SIGSTOP) the pointer
# makes 1,500 moves in one xdotool command, crossing the window's edge now
# and then, and one more input follows; then the program continues. SDL's
# queue holds 127 events, yet the one that came last still counts:
#   release  hover a square, press, move a little, stop, burst, release,
#            continue: the drag has ended, so moving the pointer afterwards
#            grows nothing, and nothing is selected;
#   key      stop, burst, key press, continue: the program ends, status 0;
#   close    stop, burst, close request, continue: the same.
# Usage: burst.sh release|key|close WM_DELETE COMMAND...
set -euo pipefail
source "$(dirname "$0")/lib.sh"

last=$1 wm_delete=$2
shift 2

# burst_moves: 1,500 moves over the empty ground right of and below the
# lone square, all 20 pixels or more from its corner, every fifth one out of
# the window; the last one is inside, where a key press reaches the window.
burst_moves() {
  local i args=()
  for i in $(seq 0 1499); do
    if [ $((i % 5)) = 0 ]; then
      args+=(mousemove --window "$XS_WINDOW" 650 $((100 + i % 200)))
    else
      args+=(mousemove --window "$XS_WINDOW" $((385 + i * 37 % 200)) $((290 + i * 53 % 100)))
    fi
  done
  xdotool "${args[@]}"
}

e2e_start "$@"
xs_settle
xs_shot "$XS_DIR/idle.png"

case $last in
  release)
    xs_move "${LONE_INSIDE[@]}"
    xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 5 || xs_fail "hovered square is not red"
    xdotool mousedown 1
    xs_settle
    # Off the square but within 20 pixels of its corner: nothing grows yet.
    xs_move 375 285
    xs_settle
    e2e_stop_app
    burst_moves
    xdotool mouseup 1
    ;;
  key)
    e2e_stop_app
    burst_moves
    xs_key q
    ;;
  close)
    e2e_stop_app
    burst_moves
    "$wm_delete" "$XS_WINDOW" || xs_fail "wm_delete could not send the request"
    ;;
  *)
    xs_fail "unknown last input: $last"
    ;;
esac
kill -CONT "$XS_APP_PID"

case $last in
  release)
    # The figure may have grown toward the burst, the button being down
    # then, if the program read the burst in more than one batch; once the
    # release is read nothing grows any more, and nothing is selected.
    e2e_still_shot "$XS_DIR/released.png"
    xs_move 60 380
    e2e_still_shot "$XS_DIR/after.png"
    e2e_expect_same "$XS_DIR/after.png" "$XS_DIR/released.png" \
      "figure after the release and a move away"
    [ "$(xs_count "$XS_DIR/after.png" "$RED")" = 0 ] ||
      xs_fail "a square is still selected after the release"
    sprout_session_quit 5
    ;;
  *)
    xs_wait_exit "$XS_APP_PID" 5 || xs_fail "still running 5 s after the $last behind a burst"
    [ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS after the $last"
    ;;
esac
