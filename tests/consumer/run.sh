#!/usr/bin/env bash
# Installs a configured and built sprout tree into a temporary prefix, checks
# the layout there, then builds and runs the consumer against that prefix
# alone: as a CMake project (find_package), and with plain c++ and
# pkg-config. The version file must also refuse 0.1, whose API was global.
# Usage: tests/consumer/run.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: tests/consumer/run.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "consumer: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The layout; with the API reference when the build made one.
expected=(bin/lsystem bin/sprout include/sprout/grammar/LSystem.h
  lib/libsprout_grammar.a lib/cmake/sprout/sproutConfig.cmake
  lib/cmake/sprout/sproutConfigVersion.cmake lib/pkgconfig/sprout-grammar.pc
  share/man/man1/lsystem.1.gz share/man/man6/sprout.6.gz
  share/doc/sprout/copyright share/doc/sprout/changelog.gz)
if grep -q '^SPROUT_BUILD_DOCS:BOOL=ON$' "$build/CMakeCache.txt"; then
  expected+=(share/doc/sprout/html/index.html)
fi
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
extra=$(find "$prefix/include" -mindepth 1 -maxdepth 1 ! -name sprout -printf '%f ')
[ -z "$extra" ] || fail "include/ holds more than sprout/: $extra"

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$here" -B "$work/build" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer"
echo "consumer: the CMake package works"

version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/sprout-grammar.pc")
if cmake -S "$here" -B "$work/old" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$prefix" -DSPROUT_WANTED=0.1 >"$work/old.log" 2>&1; then
  fail "find_package(sprout 0.1) accepted version $version"
fi
grep -qF "sproutConfig.cmake, version: $version" "$work/old.log" ||
  fail "find_package(sprout 0.1) failed for another reason: $(cat "$work/old.log")"
echo "consumer: the version file refuses 0.1 (installed: $version)"

# Only the installed tree, none of the system's modules.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
read -r -a flags <<<"$(pkg-config --cflags --libs sprout-grammar)"
c++ -std=c++17 -o "$work/consumer-pc" "$here/main.cpp" "${flags[@]}"
"$work/consumer-pc"
echo "consumer: the pkg-config module works"
