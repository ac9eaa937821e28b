#!/usr/bin/env bash
# A lines document in the real window: it shows what lsystem --turtle lines
# --png draws of the same word; the pointer near a line selects and marks
# its branch, a key rewrites it, a drag grows toward the pointer, undo takes
# the drag back; f fits the view and Home brings it back; a text whose
# !(w) and ! set its widths shows them as lsystem draws them. Anti-aliased
# edges may differ between the two drawings: a shot matches a picture when
# at most 1% of the figure's pixels differ by more than a fifth of full
# scale in a channel.
# Usage: lines.sh EXAMPLES_DIR LSYSTEM SPROUT
set -euo pipefail
source "$(dirname "$0")/lib.sh"

examples=${1:?usage: lines.sh EXAMPLES_DIR LSYSTEM SPROUT}
lsystem=${2:?usage: lines.sh EXAMPLES_DIR LSYSTEM SPROUT}
shift 2
WHITE=255,255,255
lines=(--turtle lines --angle 60 --heading 0 --step 12)

xs_start_display
doc=$XS_DIR/koch.txt
"$lsystem" --steps 2 --text "$examples/koch.txt" >"$doc"
word=$(tail -n 1 "$doc" | sed 's/.*}//')
# What key 1 makes of the last F, as lsystem makes it.
"$lsystem" --steps 1 --from $((${#word} - 1)) --text "$doc" >"$XS_DIR/rewritten"

# expect_picture SHOT DOCUMENT WHAT: the shot against lsystem's picture.
expect_picture() {
  "$lsystem" "${lines[@]}" --steps 0 --png "$XS_DIR/want.png" "$2"
  local differ drawn
  differ=$(compare -metric AE -fuzz 20% "$1" "$XS_DIR/want.png" null: 2>&1) || true
  differ=${differ%% *}
  drawn=$((240000 - $(xs_count "$XS_DIR/want.png" "$WHITE")))
  [ "$drawn" -gt 100 ] || xs_fail "$3: the picture is nearly empty"
  [ $((differ * 100)) -le "$drawn" ] ||
    xs_fail "$3: $differ of $drawn pixels differ ($1 vs $XS_DIR/want.png)"
}

xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" "${lines[@]}" "$doc"
xs_find_window sprout "$SPROUT_SESSION_TIMEOUT"
xs_wait_pixel 10 10 "$WHITE" "$SPROUT_SESSION_TIMEOUT" || xs_fail "no frame was ever shown"
xs_move 590 390
e2e_still_shot "$XS_DIR/idle.png"
expect_picture "$XS_DIR/idle.png" "$doc" "the opened document"

# f fits the curve, 108 pixels wide, to the window: drawn larger, it covers
# several times the pixels; a wheel step out and Home give the view it
# opened with back, and its picture.
drawn_in() { echo $((240000 - $(xs_count "$1" "$WHITE"))); }
xs_key f
e2e_still_shot "$XS_DIR/fitted.png"
[ "$(drawn_in "$XS_DIR/fitted.png")" -gt $((3 * $(drawn_in "$XS_DIR/idle.png"))) ] ||
  xs_fail "f did not draw the curve larger"
xdotool click 5
xs_key Home
e2e_still_shot "$XS_DIR/home.png"
expect_picture "$XS_DIR/home.png" "$doc" "back at the first view"

# The curve runs from (300.5, 200.5) right to (408.5, 200.5): its last line,
# the word's last F, lies 2 pixels above the pointer.
xs_move 402 202
xs_wait_pixel 402 200 "$YELLOW" 5 || xs_fail "the last line is not marked"
[ "$(xs_pixel "$XS_DIR/wait.png" 390 200)" != "$YELLOW" ] ||
  xs_fail "more than the selected branch is marked"

# Key 1 rewrites the last F into a Koch step, 36 pixels long, still marked.
xs_key 1
xs_wait_pixel 428 200 "$YELLOW" 5 || xs_fail "the rewrite is not shown marked"

# Drag from it down and left; the newest line ends within a step (12) of
# the pointer.
e2e_drag 470 260 520 330
xs_move 590 390
e2e_still_shot "$XS_DIR/grown.png"
near=$(($(xs_count "$XS_DIR/grown.png" "$WHITE" 508 318 26 26)))
[ "$near" -lt $((26 * 26)) ] || xs_fail "nothing grew near the drag's end"

# Undo takes the whole drag back: the rewritten word, saved, and its picture.
xs_key u
xs_key s
for _ in $(seq 1 50); do
  cmp -s "$doc" "$XS_DIR/rewritten" && break
  sleep 0.1
done
cmp "$doc" "$XS_DIR/rewritten" || xs_fail "the saved word is not the rewrite's"
e2e_still_shot "$XS_DIR/undone.png"
expect_picture "$XS_DIR/undone.png" "$doc" "after undo"
xs_key q
xs_wait_exit "$XS_APP_PID" 10 || xs_fail "q did not end the program"

# A text in the rule language whose !(w) and ! set its widths: the window
# draws them as lsystem does.
widths=$XS_DIR/widths.txt
printf 'axiom: !(7)F(40)[+(90)!(3)F(20)]-(90)F(30)!F(30)\nthinning: 0.5\n' >"$widths"
xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" "${lines[@]}" "$widths"
xs_find_window sprout "$SPROUT_SESSION_TIMEOUT"
xs_wait_pixel 10 10 "$WHITE" "$SPROUT_SESSION_TIMEOUT" || xs_fail "no frame of the widths"
xs_move 590 390
e2e_still_shot "$XS_DIR/widths.png"
expect_picture "$XS_DIR/widths.png" "$widths" "the widths of !(w) and !"
xs_key q
xs_wait_exit "$XS_APP_PID" 10 || xs_fail "q did not end the program"
