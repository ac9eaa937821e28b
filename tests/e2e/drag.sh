#!/usr/bin/env bash
# Drag to grow, in the real window: hover a square, press, move away in
# steps, release. The chain of branches reaches the pointer; after the release
# moving the pointer grows nothing more.
# Usage: drag.sh COMMAND...
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Far down and right of the lone square, over no other square.
target=(540 370)
between=(450 322)

e2e_start "$@"
xs_settle
xs_shot "$XS_DIR/idle.png"
brown_before=$(xs_count "$XS_DIR/idle.png" "$BROWN")

xs_move "${LONE_INSIDE[@]}"
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 5 || xs_fail "hovered square is not red"
e2e_drag 400 300 460 330 "${target[@]}"
xs_shot "$XS_DIR/grown.png"

# The newest square's corner lies within 20 pixels of the pointer.
near=$(($(xs_count "$XS_DIR/grown.png" "$BLACK" $((target[0] - 20)) $((target[1] - 20)) 48 48) +
  $(xs_count "$XS_DIR/grown.png" "$RED" $((target[0] - 20)) $((target[1] - 20)) 48 48)))
[ "$near" -gt 0 ] || xs_fail "no square near the target ${target[*]}"

# Half-way, where the idle figure has nothing, the chain passes by.
box=($((between[0] - 20)) $((between[1] - 20)) 40 40)
[ "$(xs_count "$XS_DIR/idle.png" "$BROWN" "${box[@]}")" = 1600 ] ||
  xs_fail "the idle figure is not plain brown half-way"
[ "$(xs_count "$XS_DIR/grown.png" "$BLACK" "${box[@]}")" -gt 0 ] ||
  xs_fail "no square half-way to the target"

# The walk from the lone square is about 200 pixels: one new square per step
# of 20, no fewer than 8 whole squares, and none of them overlap.
brown_after=$(xs_count "$XS_DIR/grown.png" "$BROWN")
grown=$((brown_before - brown_after))
[ "$grown" -ge $((8 * 64)) ] || xs_fail "only $grown pixels turned from brown"

# The release ended the drag: hovering a square again and moving far over
# empty ground grows nothing.
xs_move "${LONE_INSIDE[@]}"
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 5 || xs_fail "hovered square is not red"
xs_move 60 380
xs_settle
xs_shot "$XS_DIR/after.png"
[ "$(xs_count "$XS_DIR/after.png" "$BROWN")" = "$brown_after" ] ||
  xs_fail "the figure changed after the release"

sprout_session_quit 5
