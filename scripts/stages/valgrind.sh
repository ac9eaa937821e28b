#!/usr/bin/env bash
# Valgrind memcheck over the debug build: the in-process frame and burst
# tests, a short long session, the frame fuzz target's corpus replay, the
# pictures' tests, and one session of the real sprout in Xvfb (hover, press,
# a long drag, release, key). Any memory error or definite leak fails the
# stage; the suppressions in tests/suppressions/valgrind.supp cover only SDL
# and system libraries.
#
#   SPROUT_VALGRIND_DRAGS  drags of the long session under memcheck (250)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh
source scripts/lib/session.sh

sprout_build debug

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
# The program's own start and its bursts; the long random session takes
# half a minute here and is left to the sanitizers.
in_process Burst_test "$build/app/Burst_test" --gtest_filter=-*.Matches*
SPROUT_LONG_SESSION_DRAGS=${SPROUT_VALGRIND_DRAGS:-250} \
  in_process LongSession_test "$build/app/LongSession_test"
# Its memory figures mean nothing under memcheck; the size does.
sed -n 's/^long session: \([^;]*\);.*/long session: \1/p' "$scratch/LongSession_test.out"

sprout_log "memcheck: documents and the workbench"
# The budgets' cases build histories and replays of hundreds of megabytes
# to reach their limits: under memcheck they took three minutes of its
# four, through the same code as the small cases, and they run under the
# sanitizers' stage at full size.
in_process Document_test "$build/document/Document_test" \
  --gtest_filter=-*ReplayBudget*:*WithinItsBudget*:*WithinTheHistorysBudget*:*LongSession*:*OriginsOfChangesLetGo*
in_process Workbench_test "$build/app/Workbench_test"
in_process DocumentPass_test "$build/app/DocumentPass_test"
in_process LineFigure_test "$build/app/LineFigure_test"
# A lines document's window, stroked by Cairo in bands, a thread each.
in_process window_lines_test "$build/tests/window_lines_test"

# libpng reports its errors by a long jump out of its own frames: the
# pictures' tests write PNGs and SVGs, fail on full devices and clean up.
sprout_log "memcheck: pictures, the lsystem command's drawing and the file room"
in_process picture_test "$build/picture/picture_test"
in_process lines_test "$build/lines/lines_test"
in_process line_segments_test "$build/lines/line_segments_test"
# Ten million lines counted before an SVG is refused take half a minute
# here and test no memory handling the others do not: left out.
# Likewise the pictures drawn on every thread and compared whole, by blocks
# against line by line: the blocks' own cases stay (lines_test).
in_process lsystem_test "$build/lsystem/lsystem_test" \
  --gtest_filter=-*TooManyLines*:*OneThreadOrMany*:*SvgByBlocks*:*PictureByBlocks*
in_process file_test "$build/file/file_test"

# The real program in a real window.
sprout_log "memcheck: sprout in Xvfb"
started=$SECONDS
# shellcheck disable=SC2034  # read by xs_settle
XS_SETTLE=1
# Memcheck slows start-up and every frame down many times over. Its log
# goes into the session's folder, so that a failure shows it and keeps it.
SPROUT_SESSION_TIMEOUT=60
XS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/valgrind-session.XXXXXX")
XS_LOG=$XS_DIR/memcheck.log
sprout_session_start "${memcheck[@]}" --log-file="$XS_LOG" "$build/app/sprout"
trap 'xs_cleanup; rm -rf "$scratch"' EXIT
xs_wait_pixel 363 276 "$BLACK" 30 || xs_fail "the seed figure never showed"
xs_shot "$XS_DIR/idle.png"
brown_before=$(xs_count "$XS_DIR/idle.png" "$BROWN")

xs_move "${LONE_INSIDE[@]}"
xs_wait_pixel "${LONE_INSIDE[@]}" "$RED" 30 || xs_fail "hovered square is not red"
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
  xs_fail "only $grown pixels turned from brown during the drag"

# Status 1 here is memcheck's: it found errors.
sprout_session_quit 60
printf 'sprout in Xvfb: %s, %d pixels grown (%d s)\n' \
  "$(grep -o 'ERROR SUMMARY: [0-9]* errors' "$XS_LOG")" \
  "$grown" $((SECONDS - started))
