#!/usr/bin/env bash
# A press and a release that arrive in one batch, after a hover, start no
# drag: moving far away afterwards grows nothing, and the window shows the
# idle figure again.
# Usage: click.sh COMMAND...
set -euo pipefail
source "$(dirname "$0")/lib.sh"

e2e_start "$@"
xs_settle
xs_shot "$XS_DIR/idle.png"

xs_move "${LONE_INSIDE[@]}"
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 5 || xs_fail "hovered square is not red"
# One xdotool run sends both without a pause, and they usually land in one
# drain. Should a pass fall between them, the pointer is still inside the
# square, where hovering wins over the drag rule, so nothing may grow either
# way. (Clicking with the pointer away from the selected square would tell
# the batching apart, but under load a pass sometimes falls in between.)
xdotool mousedown 1 mouseup 1
xs_settle
xs_move 540 370
xs_settle
xs_shot "$XS_DIR/after.png"
e2e_expect_same "$XS_DIR/after.png" "$XS_DIR/idle.png" "figure after a click and a move"

sprout_session_quit 5
