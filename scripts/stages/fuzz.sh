#!/usr/bin/env bash
# Every fuzz target, built with libFuzzer and the sanitizers (clang), runs for
# a bounded time from a scratch copy of its committed corpus; any finding
# (crash, failed check, sanitizer report, leak, timeout) fails the stage.
#
#   SPROUT_FUZZ_SECONDS  seconds per target (default 60)
#
# The targets run side by side, as many at a time as there are cores. New
# inputs stay in the scratch copy: the committed corpus changes only by hand,
# when a finding becomes a regression input.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/common.sh

seconds=${SPROUT_FUZZ_SECONDS:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  sprout_die "SPROUT_FUZZ_SECONDS must be a positive number of seconds"
fi

sprout_build fuzz

list=build/fuzz/fuzzers.txt
[ -s "$list" ] || sprout_die "$list is missing or empty: no fuzz targets"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run_target NAME BINARY CORPUS: one bounded run; its log goes to
# $scratch/NAME.log and its status to $scratch/NAME.status.
run_target() {
  local name=$1 binary=$2 corpus=$3
  local work="$scratch/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -R "$corpus/." "$work/corpus/"
  local status=0
  # -timeout: no single input takes more than a fraction of a second, so a
  # few seconds already means a hang. -rss_limit_mb leaves room for the
  # sanitizers' shadow memory and quarantine.
  "$binary" "$work/corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    >"$scratch/$name.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$name.status"
}

names=()
running=0
while IFS=$'\t' read -r name binary corpus; do
  [ -n "$name" ] || continue
  [ -x "$binary" ] || sprout_die "$name: $binary was not built"
  [ -d "$corpus" ] || sprout_die "$name: corpus $corpus is missing"
  sprout_log "fuzzing $name for $seconds s from $corpus"
  names+=("$name")
  run_target "$name" "$binary" "$corpus" </dev/null &
  running=$((running + 1))
  if [ "$running" -ge "$(sprout_jobs)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done <"$list"
wait
[ "${#names[@]}" -gt 0 ] || sprout_die "$list names no fuzz targets"

failed=0
for name in "${names[@]}"; do
  log="$scratch/$name.log"
  status=$(cat "$scratch/$name.status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    printf '%s: %s executions (%s/s), no findings\n' \
      "$name" "${runs:-?}" "${rate:-?}"
    continue
  fi
  failed=1
  printf '%s: FAILED with status %s after %s executions\n' \
    "$name" "$status" "${runs:-?}"
  tail -n 60 "$log"
  for artifact in "$scratch/$name/artifacts"/*; do
    [ -f "$artifact" ] || continue
    # The input itself, to be committed into the target's corpus.
    printf 'finding %s (base64):\n' "$(basename "$artifact")"
    base64 -w 0 "$artifact"
    printf '\n'
  done
done
[ "$failed" -eq 0 ] || sprout_die "fuzzing found problems (above)"
