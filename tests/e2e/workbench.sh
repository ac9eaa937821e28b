#!/usr/bin/env bash
# A rule text edited in the real window: open a copy of an example, hover,
# rewrite the selected branch, drag, prune, undo, save; redo and quit with
# the change unsaved. Each save is read back byte for byte: the file's lines
# above the word stay as they were, and each word is what the key made of
# the one before.
# Usage: workbench.sh EXAMPLES_DIR LSYSTEM SPROUT
set -euo pipefail
source "$(dirname "$0")/lib.sh"

examples=${1:?usage: workbench.sh EXAMPLES_DIR LSYSTEM SPROUT}
lsystem=${2:?usage: workbench.sh EXAMPLES_DIR LSYSTEM SPROUT}
shift 2

xs_start_display
doc=$XS_DIR/bush.txt
cp "$examples/bush.txt" "$doc"
chmod 640 "$doc"
# Everything up to and including the last "}": kept byte for byte.
head_of() { sed -n '1,/}/p' "$1" | head -c -1 | sed 's/}[^}]*$/}/'; }
head_of "$doc" >"$XS_DIR/head"
word_of() { tail -n 1 "$1" | sed 's/.*}//'; }

# saved_word: presses s and waits for the document to change on disk;
# prints the saved word.
last_saved=$XS_DIR/last_saved
cp "$doc" "$last_saved"
saved_word() {
  xs_key s
  for _ in $(seq 1 50); do
    cmp -s "$doc" "$last_saved" || break
    sleep 0.1
  done
  cmp -s "$doc" "$last_saved" && xs_fail "s saved nothing"
  cp "$doc" "$last_saved"
  head_of "$doc" | cmp -s - "$XS_DIR/head" ||
    xs_fail "the saved file's lines above the word changed"
  [ "$(tail -c 1 "$doc" | od -An -c | tr -d ' ')" = '\n' ] ||
    xs_fail "the saved file lost its final line end"
  word_of "$doc"
}

caption() { xprop -id "$XS_WINDOW" WM_NAME | sed 's/^[^"]*"//; s/"$//'; }

xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" "$doc"
xs_find_window sprout "$SPROUT_SESSION_TIMEOUT"
xs_wait_pixel 10 10 "$BROWN" "$SPROUT_SESSION_TIMEOUT" || xs_fail "no frame was ever shown"
if [ -n "${E2E_REQUIRE_LIB:-}" ]; then
  grep -qF "$E2E_REQUIRE_LIB" "/proc/$XS_APP_PID/maps" ||
    xs_fail "the program has not loaded $E2E_REQUIRE_LIB"
fi
# The bush's word turns the turtle up and takes one step: one square at
# (300, 80) above the turns' at (300, 100).
xs_wait_pixel 303 83 "$BLACK" 5 || xs_fail "the document's figure is not shown"
[ "$(caption)" = "$doc - sprout" ] || xs_fail "caption '$(caption)'"

# Hover the step, rewrite its branch (to the end of the word) with set 1.
xs_move 303 83
xs_wait_pixel 303 83 "$RED" 5 || xs_fail "the hovered square is not red"
xs_key 1
# The selection stays on the rewritten branch, whose squares are drawn
# marked: the new one too.
xs_wait_pixel 303 63 "$YELLOW" 5 || xs_fail "the rewrite shows no new square"
[ "$(caption)" = "*$doc - sprout" ] || xs_fail "unsaved caption '$(caption)'"
w1=$(saved_word)
[ "$w1" = "$("$lsystem" --steps 1 "$examples/bush.txt")" ] ||
  xs_fail "rewritten word '$w1'"
# The caption shows what the save said, until the next change.
[ "$(caption)" = "$doc - sprout: saved '$doc'" ] || xs_fail "saved caption '$(caption)'"
[ "$(stat -c %a "$doc")" = 640 ] || xs_fail "saving changed the file's mode"

# Drag from the step's square out to the lower right, over empty ground.
xs_move 303 83
xs_wait_pixel 303 83 "$RED" 5 || xs_fail "the step is not hovered again"
e2e_drag 380 160 450 260 520 340
w2=$(saved_word)
# Taking out every grown branch, innermost first, gives the word back.
stripped=$w2
while [[ $stripped =~ \[r[-+]*a\] ]]; do
  stripped=${stripped//"${BASH_REMATCH[0]}"/}
done
[ "$stripped" = "$w1" ] || xs_fail "the drag changed more than it grew: '$w2'"
[ "${#w2}" -gt $((${#w1} + 20)) ] || xs_fail "the drag grew little: '$w2'"

# Prune from the tip of the grown chain: the square nearest the drag's end,
# the one square of the chain that no later command covers.
xs_move 590 390
xs_settle
xs_shot "$XS_DIR/grown.png"
read -r tip_x tip_y < <(/usr/bin/convert "$XS_DIR/grown.png" -crop 60x60+490+310 \
  +repage -depth 8 txt:- | awk -F'[,: ]+' '/#000000/ {
    x = $1 + 490; y = $2 + 310; d = (x - 520) ^ 2 + (y - 340) ^ 2
    px[NR] = x; py[NR] = y
    if (best == "" || d < best) { best = d; bx = x; by = y } }
  END { cx = bx; cy = by
    for (i in px) if ((px[i] - bx) ^ 2 < 64 && (py[i] - by) ^ 2 < 64) {
      if (px[i] < cx) cx = px[i]; if (py[i] < cy) cy = py[i] }
    print cx, cy }')
[ -n "${tip_y:-}" ] || xs_fail "no square near the drag's end"
xs_move $((tip_x + 3)) $((tip_y + 3))
xs_wait_pixel $((tip_x + 3)) $((tip_y + 3)) "$RED" 5 ||
  xs_fail "the chain's tip at $tip_x,$tip_y is not hovered"
xs_key x
xs_settle
w3=$(saved_word)
[ "${#w3}" -lt "${#w2}" ] || xs_fail "the prune erased nothing: '$w3'"
cut=0
while [ "${w3:cut:1}" = "${w2:cut:1}" ]; do cut=$((cut + 1)); done
[ "${w2:0:cut}${w2:cut+${#w2}-${#w3}}" = "$w3" ] ||
  xs_fail "the prune did not erase one run of the word"
xs_move 590 390
xs_key u
xs_settle
w4=$(saved_word)
[ "$w4" = "$w2" ] || xs_fail "undo gave '$w4', not the word before the prune"
# The saved file, byte for byte.
{ cat "$XS_DIR/head"; printf '%s\n' "$w2"; } | cmp - "$doc" ||
  xs_fail "the saved file is not the head and the word"

# Redo, unsaved: quitting keeps it beside the document and says where.
xs_key shift+u
xs_settle
[ "$(caption)" = "*$doc - sprout" ] || xs_fail "caption after redo '$(caption)'"
xs_key q
xs_wait_exit "$XS_APP_PID" 5 || xs_fail "still running after q"
[ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS"
{ cat "$XS_DIR/head"; printf '%s\n' "$w3"; } | cmp - "$doc.recovery" ||
  xs_fail "the recovery file does not hold the redone prune"
{ cat "$XS_DIR/head"; printf '%s\n' "$w2"; } | cmp - "$doc" ||
  xs_fail "quitting changed the saved file"
grep -qxF "sprout: the unsaved changes are kept in '$doc.recovery'" "$XS_APP_ERR" ||
  xs_fail "stderr: $(cat "$XS_APP_ERR")"

# Opened again, the document tells of its recovery file; a change, then the
# terminal closing (SIGHUP): the change is kept in a new recovery file, and
# the first one stays as it was.
cp "$doc.recovery" "$XS_DIR/first.recovery"
xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  XDG_STATE_HOME="$XS_DIR/state" "$@" "$doc"
xs_find_window sprout "$SPROUT_SESSION_TIMEOUT"
xs_wait_pixel 303 83 "$BLACK" 5 || xs_fail "the reopened document is not shown"
grep -qxF "sprout: '$doc.recovery' holds unsaved changes of an earlier run: sprout --output '$doc' '$doc.recovery' opens them" "$XS_APP_ERR" ||
  xs_fail "opening says nothing of the recovery file: $(cat "$XS_APP_ERR")"
xs_move 590 390
xs_key 1
xs_settle
[ "$(caption)" = "*$doc - sprout" ] || xs_fail "caption after the rewrite '$(caption)'"
kill -HUP "$XS_APP_PID"
xs_wait_exit "$XS_APP_PID" 5 || xs_fail "still running after SIGHUP"
[ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS after SIGHUP"
cmp -s "$doc.recovery" "$XS_DIR/first.recovery" ||
  xs_fail "SIGHUP wrote over the earlier recovery file"
{ cat "$XS_DIR/head"; printf '%s\n' "$("$lsystem" "$doc")"; } |
  cmp -s - "$doc.recovery.2" || xs_fail "the recovery file after SIGHUP: $(cat "$doc.recovery.2")"
grep -qxF "sprout: the unsaved changes are kept in '$doc.recovery.2'" "$XS_APP_ERR" ||
  xs_fail "stderr after SIGHUP: $(cat "$XS_APP_ERR")"
echo "workbench session: rewrite, drag, prune, undo, save, redo, recovery, SIGHUP"
