#!/usr/bin/env bash
# A hang-up that the caller ignores (nohup) stays ignored: the window of a
# document with an unsaved change goes on as it was, and q then quits it as
# always, keeping the change. Without nohup the same signal quits, keeping
# it too (workbench.sh).
# Usage: nohup.sh SPROUT
set -euo pipefail
source "$(dirname "$0")/lib.sh"

sprout=${1:?usage: nohup.sh SPROUT}
xs_start_display
doc=$XS_DIR/doc.txt
printf 'A note.\n{a:aa;}a[a]a\n' >"$doc"

caption() { xprop -id "$XS_WINDOW" WM_NAME | sed 's/^[^"]*"//; s/"$//'; }
# wait_caption TEXT: the window's caption becomes TEXT within 5 s.
wait_caption() {
  for _ in $(seq 1 50); do
    [ "$(caption)" = "$1" ] && return 0
    sleep 0.1
  done
  xs_fail "caption '$(caption)', not '$1'"
}

xs_start_app nohup env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  XDG_STATE_HOME="$XS_DIR/state" "$sprout" "$doc"
xs_find_window sprout "$SPROUT_SESSION_TIMEOUT"
xs_wait_pixel 10 10 "$BROWN" "$SPROUT_SESSION_TIMEOUT" || xs_fail "no frame was ever shown"
xs_move 590 390
xs_key 1
wait_caption "*$doc - sprout"

kill -HUP "$XS_APP_PID"
sleep 1
kill -0 "$XS_APP_PID" 2>/dev/null || xs_fail "a hang-up under nohup ended sprout"
[ ! -e "$doc.recovery" ] || xs_fail "a hang-up under nohup quit sprout"
# SIGHUP is bit 0 of the mask of ignored signals.
grep -q '^SigIgn:.*[13579bdf]$' "/proc/$XS_APP_PID/status" ||
  xs_fail "SIGHUP is no longer ignored: $(grep SigIgn "/proc/$XS_APP_PID/status")"
# The window still takes keys: undo, and the change again.
xs_key u
wait_caption "$doc - sprout"
xs_key 1
wait_caption "*$doc - sprout"

xs_key q
xs_wait_exit "$XS_APP_PID" 5 || xs_fail "still running after q"
[ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS"
printf 'A note.\n{a:aa;}aa[aa]aa\n' | cmp -s - "$doc.recovery" ||
  xs_fail "the recovery file: $(cat "$doc.recovery")"
printf "sprout: the unsaved changes are kept in '%s'\n" "$doc.recovery" |
  cmp -s - "$XS_APP_ERR" || xs_fail "stderr: $(cat "$XS_APP_ERR")"
echo "nohup: a hang-up ignored, the window went on, q kept the change"
