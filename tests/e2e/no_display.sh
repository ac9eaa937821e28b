#!/usr/bin/env bash
# With no window system to reach, the program says so in one line on stderr,
# writes nothing else, and exits with status 1 within a second. Run as a user
# meets it: a terminal type set, standard input from /dev/null.
#   named        SDL_VIDEODRIVER=x11 and no DISPLAY
#   unset        neither SDL_VIDEODRIVER nor DISPLAY (nor SDL_AUDIODRIVER):
#                left to itself SDL 1.2 would draw in the terminal instead
#   unreachable  no SDL_VIDEODRIVER, and DISPLAY names a display with no
#                server
#   text         SDL_VIDEODRIVER=caca names a text-mode driver, which is
#                honoured: the program draws on standard output and runs
#                until SIGTERM ends it
# Usage: no_display.sh named|unset|unreachable|text COMMAND...
set -euo pipefail
source "$(dirname "$0")/lib.sh"

case=$1
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/no_display.XXXXXX")
pid=""
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT

fail() {
  printf 'FAIL: %s: %s\n--- stderr:\n' "$case" "$1" >&2
  cat "$dir/err" >&2
  exit 1
}

user=(env -u DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER TERM=xterm)
case $case in
  named) user+=(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy) ;;
  unset) ;;
  unreachable) user+=(DISPLAY=":$(xs_free_display 100)") ;;
  text) user+=(SDL_VIDEODRIVER=caca SDL_AUDIODRIVER=dummy) ;;
  *) fail "unknown case" ;;
esac

if [ "$case" = text ]; then
  "${user[@]}" "$@" >"$dir/out" 2>"$dir/err" </dev/null &
  pid=$!
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "ended within a second on the driver it was given"
  [ -s "$dir/out" ] || fail "drew nothing on standard output"
  # The terminal library then handles SIGTERM itself: it puts the terminal
  # back and exits with status 1, so the status says nothing here.
  kill -TERM "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "still running 5 s after SIGTERM"
  fi
  wait "$pid" || true
  pid=""
  exit 0
fi

started=$(e2e_now_ms)
status=0
"${user[@]}" timeout 10 "$@" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
took=$(($(e2e_now_ms) - started))

[ "$status" = 1 ] || fail "exit status $status, not 1"
[ "$took" -lt 1000 ] || fail "took $took ms to give up"
[ ! -s "$dir/out" ] || fail "wrote to stdout: $(head -c 200 "$dir/out" | od -An -c | head -n 3)"
lines=$(wc -l <"$dir/err")
[ "$lines" = 1 ] || fail "$lines lines on stderr, not 1"
# A complete line: the message ends with its newline.
[ "$(tail -c 1 "$dir/err" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "the message does not end with a newline"
grep -q '^sprout: cannot open the window: .' "$dir/err" ||
  fail "the message does not start with 'sprout: cannot open the window: '"
if [ "$case" != named ]; then
  # It says why and how to choose another driver.
  grep -q 'display' "$dir/err" || fail "the message does not mention the display"
  grep -q 'SDL_VIDEODRIVER' "$dir/err" || fail "the message does not say how to choose a driver"
fi
