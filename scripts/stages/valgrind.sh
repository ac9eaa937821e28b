#!/usr/bin/env bash
# Valgrind memcheck over the debug build: the in-process frame tests, a short
# long session, the frame fuzz target's corpus replay, and one session of the
# real sprout in Xvfb (hover, press, a long drag, release, key). Any memory
# error or definite leak fails the stage; the suppressions in
# tests/suppressions/valgrind.supp cover only SDL and system libraries.
#
#   SPROUT_VALGRIND_DRAGS  drags of the long session under memcheck (250)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh
# The end-to-end tests' colours and seed squares; it sources xsession.sh.
source tests/e2e/lib.sh

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(sprout_jobs)"

build=build/debug
memcheck=(valgrind --tool=memcheck --error-exitcode=1 --leak-check=full
  --errors-for-leak-kinds=definite --show-leak-kinds=definite
  --num-callers=40 --suppressions="$PWD/tests/suppressions/valgrind.supp")

scratch=$(mktemp -d)
# xs_start_display sets an EXIT trap of its own; the one after it does both.
trap 'rm -rf "$scratch"' EXIT

# in_process NAME COMMAND...: one memcheck run on the dummy drivers; prints
# the log and fails the stage on any error.
in_process() {
  local name=$1 started=$SECONDS status=0
  shift
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "${memcheck[@]}" --log-file="$scratch/$name.memcheck" "$@" \
    >"$scratch/$name.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$scratch/$name.out" "$scratch/$name.memcheck"
    sprout_die "memcheck: $name failed with status $status"
  fi
  printf '%s: %s (%d s)\n' "$name" \
    "$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$scratch/$name.memcheck")" \
    $((SECONDS - started))
}

sprout_log "memcheck: in-process frame tests"
in_process app_test "$build/app/app_test"
in_process Frame_fuzz.corpus "$build/app/Frame_fuzz" app/fuzz_corpus
SPROUT_LONG_SESSION_DRAGS=${SPROUT_VALGRIND_DRAGS:-250} \
  in_process LongSession_test "$build/app/LongSession_test"
# Its memory figures mean nothing under memcheck; the size does.
sed -n 's/^long session: \([^;]*\);.*/long session: \1/p' "$scratch/LongSession_test.out"

# The real program in a real window.
sprout_log "memcheck: sprout in Xvfb"
started=$SECONDS
XS_SETTLE=1
xs_start_display
trap 'xs_cleanup; rm -rf "$scratch"' EXIT
xs_start_app env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  "${memcheck[@]}" --log-file="$XS_DIR/memcheck.log" "$build/app/sprout"
memcheck_failed() {
  cat "$XS_DIR/memcheck.log" >&2 || true
  xs_fail "$@"
}
# Memcheck slows start-up and every frame down many times over.
xs_find_window sprout 60
# The window starts black: the brown background shows the first frame drawn.
xs_wait_pixel 10 10 "$BROWN" 30 || memcheck_failed "the first frame never showed"
xs_wait_pixel 363 276 "$BLACK" 30 || memcheck_failed "the seed figure never showed"
xs_shot "$XS_DIR/idle.png"
brown_before=$(xs_count "$XS_DIR/idle.png" "$BROWN")

xs_move "${LONE_INSIDE[@]}"
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 30 || memcheck_failed "hovered square is not red"
xdotool mousedown 1
xs_settle
# Down, across and back up: branches on every leg, the figure still growing
# from the newest square.
for point in "420 330" "520 370" "560 250" "480 120" "300 40" "120 60" \
  "60 200" "140 360"; do
  # shellcheck disable=SC2086
  xs_move $point
  xs_settle
done
xdotool mouseup 1
xs_settle
xs_shot "$XS_DIR/grown.png"
grown=$((brown_before - $(xs_count "$XS_DIR/grown.png" "$BROWN")))
# The legs add up to about 1,900 pixels, some 90 steps of 20; squares of
# neighbouring steps may overlap, and a slow frame may skip a leg.
[ "$grown" -ge $((24 * 64)) ] ||
  memcheck_failed "only $grown pixels turned from brown during the drag"

xs_move 590 390
xs_key q
xs_wait_exit "$XS_APP_PID" 60 || memcheck_failed "still running 60 s after a key press"
[ "$XS_STATUS" = 0 ] || memcheck_failed "exit status $XS_STATUS (1: memcheck found errors)"
printf 'sprout in Xvfb: %s, %d pixels grown (%d s)\n' \
  "$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$XS_DIR/memcheck.log")" \
  "$grown" $((SECONDS - started))
