#!/usr/bin/env bash
# A document's view in the real window: zoomed in by keys, a square found
# where the zoom draws it is hovered, selected and rewritten by its key; the
# wheel zooms about the pointer and the square under it stays hovered; the
# window is resized and drawn to its new size; f fits; the saved word is
# what the keys made, whatever the view.
# Usage: view.sh EXAMPLES_DIR LSYSTEM SPROUT
set -euo pipefail
source "$(dirname "$0")/lib.sh"

examples=${1:?usage: view.sh EXAMPLES_DIR LSYSTEM SPROUT}
lsystem=${2:?usage: view.sh EXAMPLES_DIR LSYSTEM SPROUT}
shift 2

xs_start_display
doc=$XS_DIR/bush.txt
cp "$examples/bush.txt" "$doc"
xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" "$doc"
xs_find_window sprout "$SPROUT_SESSION_TIMEOUT"
xs_wait_pixel 303 83 "$BLACK" "$SPROUT_SESSION_TIMEOUT" ||
  xs_fail "the document's figure is not shown"

# Two steps in about the window's middle (300, 200): scale 1.5625, so the
# bush's step, its square at (300, 80) in the figure, covers 300 to 312
# across and 12 to 24 down; where it stood is empty ground now.
xs_move 590 390
xs_key plus
xs_key equal
xs_wait_pixel 306 18 "$BLACK" 5 || xs_fail "the zoomed step is not at (306, 18)"
xs_wait_pixel 303 83 "$BROWN" 5 || xs_fail "the unzoomed place still shows a square"

# Hovered where the zoom draws it, the step is selected: 1 rewrites its
# branch, the same word as at the home view.
xs_move 306 18
xs_wait_pixel 306 18 "$RED" 5 || xs_fail "the zoomed step is not hovered"
xs_key 1
xs_settle
xs_key s
for _ in $(seq 1 50); do
  cmp -s "$doc" "$examples/bush.txt" || break
  sleep 0.1
done
[ "$(tail -n 1 "$doc" | sed 's/.*}//')" = "$("$lsystem" --steps 1 "$examples/bush.txt")" ] ||
  xs_fail "the word rewritten at a zoomed view: $(tail -n 1 "$doc")"
# The selection holds the rewritten branch: drawn marked below the pointer.
# The rewrite grew the bush past the zoomed view's top: it was fitted, and
# f shows it just as it is.
xs_move 590 390
xs_settle
xs_shot "$XS_DIR/marked.png"
[ "$(xs_count "$XS_DIR/marked.png" "$YELLOW")" -gt 100 ] ||
  xs_fail "the selected branch is not drawn marked"
xs_key f
xs_settle
xs_shot "$XS_DIR/refitted.png"
[ "$(/usr/bin/convert "$XS_DIR/marked.png" -depth 8 rgb:- | md5sum)" = \
  "$(/usr/bin/convert "$XS_DIR/refitted.png" -depth 8 rgb:- | md5sum)" ] ||
  xs_fail "the rewrite that grew out of view did not fit the figure as f does"

# Home, then the wheel zooms about the pointer: the square under it stays
# there.
xs_key 0
xs_move 303 83
xs_wait_pixel 303 83 "$RED" 5 || xs_fail "the step is not hovered again"
xdotool click 4
xdotool click 4
xs_settle
xs_wait_pixel 303 83 "$RED" 5 || xs_fail "the wheel moved the square from under the pointer"
xs_shot "$XS_DIR/wheel.png"
[ "$(xs_count "$XS_DIR/wheel.png" "$RED")" -gt 144 ] ||
  xs_fail "the wheel did not zoom in: $(xs_count "$XS_DIR/wheel.png" "$RED") red pixels"

# The window takes a new size, and the frame fills it.
xdotool windowsize "$XS_WINDOW" 800 500
for _ in $(seq 1 50); do
  [ "$(xs_window_size)" = 800x500 ] && break
  sleep 0.1
done
[ "$(xs_window_size)" = 800x500 ] || xs_fail "the window is $(xs_window_size), not 800x500"
xs_wait_pixel 795 495 "$BROWN" 5 || xs_fail "the resized window is not drawn to its corner"

# f fits the whole figure in the window as it is now: squares near its
# middle, and none cut by its edges.
xs_move 799 499
xs_key f
xs_settle
xs_shot "$XS_DIR/fitted.png"
[ "$(xs_count "$XS_DIR/fitted.png" "$BLACK")" -gt 1000 ] || xs_fail "f shows no figure"
for edge in 800x1+0+0 800x1+0+499 1x500+0+0 1x500+799+0; do
  [ "$(/usr/bin/convert "$XS_DIR/fitted.png" -crop "$edge" +repage -depth 8 txt:- |
    grep -vc "#6D2400")" -le 1 ] || xs_fail "the fitted figure reaches the edge $edge"
done

xs_key q
xs_wait_exit "$XS_APP_PID" 5 || xs_fail "still running after q"
[ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS"
echo "view session: zoom keys, hover and rewrite zoomed, marked branch, wheel, resize, fit"
