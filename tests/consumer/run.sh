#!/usr/bin/env bash
# Installs a configured and built sprout tree into a temporary prefix, then
# builds and runs the consumer project against that prefix alone.
# Usage: tests/consumer/run.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: tests/consumer/run.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
if [[ ! -x $prefix/bin/lsystem ]]; then
  echo "consumer: $prefix/bin/lsystem was not installed" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$here" -B "$work/build" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer"
echo "consumer: installed package works"
