#!/usr/bin/env bash
# Ending the run: a key press, or the window's close request (the
# WM_DELETE_WINDOW message a window manager sends), ends it with status 0.
# Usage: quit.sh key|close WM_DELETE COMMAND...
set -euo pipefail
source "$(dirname "$0")/lib.sh"

how=$1 wm_delete=$2
shift 2

e2e_start "$@"
xs_settle
case $how in
  key)
    sprout_session_quit 5
    ;;
  close)
    "$wm_delete" "$XS_WINDOW" || xs_fail "wm_delete could not send the request"
    xs_wait_exit "$XS_APP_PID" 5 || xs_fail "still running 5 s after the close request"
    [ "$XS_STATUS" = 0 ] || xs_fail "exit status $XS_STATUS after the close request"
    ;;
  *)
    xs_fail "unknown way to quit: $how"
    ;;
esac
