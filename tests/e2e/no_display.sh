#!/usr/bin/env bash
# With the X11 video driver asked for and no display to reach, the program
# says so in one line on stderr, writes nothing else, and exits with status 1.
# Usage: no_display.sh COMMAND...
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/no_display.XXXXXX")
trap 'rm -rf "$dir"' EXIT

status=0
env -u DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 10 "$@" \
  >"$dir/out" 2>"$dir/err" </dev/null || status=$?

fail() {
  printf 'FAIL: %s\n--- stderr:\n' "$1" >&2
  cat "$dir/err" >&2
  exit 1
}
[ "$status" = 1 ] || fail "exit status $status, not 1"
[ ! -s "$dir/out" ] || fail "wrote to stdout: $(head -c 200 "$dir/out")"
lines=$(wc -l <"$dir/err")
[ "$lines" = 1 ] || fail "$lines lines on stderr, not 1"
# A complete line: the message ends with its newline.
[ "$(tail -c 1 "$dir/err" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "the message does not end with a newline"
grep -q '^sprout: cannot open the window: .' "$dir/err" ||
  fail "the message does not start with 'sprout: cannot open the window: '"
