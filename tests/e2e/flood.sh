#!/usr/bin/env bash
# A flood of pointer motion, 100,000 moves a second over the lone square:
# frames keep being drawn (the square turns red under the flooding pointer),
# memory stays bounded, and a close request (close) or SIGTERM (term) sent
# in the middle of it ends the program within a second, with status 0.
# Usage: flood.sh close|term WM_DELETE POINTER_FLOOD COMMAND...
#   E2E_FLOOD_MAX_GROWTH_KB  resident memory the flood may add (16384), or
#                            "none" to leave it unchecked
set -euo pipefail
source "$(dirname "$0")/lib.sh"

how=$1 wm_delete=$2 pointer_flood=$3
shift 3
max_growth_kb=${E2E_FLOOD_MAX_GROWTH_KB:-16384}

# resident_kb FIELD: VmRSS or VmHWM of the program, in kB.
resident_kb() {
  awk -v field="$1:" '$1 == field { print $2 }' "/proc/$XS_APP_PID/status"
}

e2e_start "$@"
flood_pid=""
trap '[ -z "$flood_pid" ] || kill "$flood_pid" 2>/dev/null || true; xs_cleanup' EXIT
xs_settle
before_kb=$(resident_kb VmRSS)

# Two points inside the square, so that every move changes the position.
"$pointer_flood" "$XS_WINDOW" 30 100000 365,278 368,281 >"$XS_DIR/flood.out" &
flood_pid=$!
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 5 ||
  xs_fail "no frame with the pointer on the square during the flood"
sleep 2
kill -0 "$flood_pid" 2>/dev/null || xs_fail "the flood ended early: $(cat "$XS_DIR/flood.out")"
peak_kb=$(resident_kb VmHWM)
if [ "$max_growth_kb" != none ] && [ $((peak_kb - before_kb)) -gt "$max_growth_kb" ]; then
  xs_fail "the flood grew the program from $before_kb kB to $peak_kb kB"
fi

sent_ms=$(e2e_now_ms)
case $how in
  close)
    "$wm_delete" "$XS_WINDOW" || xs_fail "wm_delete could not send the request"
    ;;
  term)
    kill -TERM "$XS_APP_PID"
    ;;
  *)
    xs_fail "unknown way to end: $how"
    ;;
esac
while kill -0 "$XS_APP_PID" 2>/dev/null && [ $(($(e2e_now_ms) - sent_ms)) -lt 5000 ]; do
  sleep 0.02
done
took_ms=$(($(e2e_now_ms) - sent_ms))
xs_wait_exit "$XS_APP_PID" 0 || xs_fail "still running $took_ms ms after the $how during the flood"
[ "$took_ms" -lt 1000 ] || xs_fail "the $how during the flood took $took_ms ms to end the program"
[ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS after the $how"
kill "$flood_pid" 2>/dev/null || true
wait "$flood_pid" 2>/dev/null || true
flood_pid=""
printf 'flood: %s; resident %d kB before, peak %d kB; ended %d ms after the %s\n' \
  "$(cat "$XS_DIR/flood.out")" "$before_kb" "$peak_kb" "$took_ms" "$how"
